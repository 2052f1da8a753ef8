/*
 * Checks the 3MF reader on packages built in memory as strings, written to a scratch folder and
 * loaded from there, because loadPrimitives takes a path. A load is folded into one short text, so
 * a table row can expect a triangle count, an error key or a limit in the same way. One test
 * leaves the package out and compares two readings of a part's bytes, with and without the run
 * scanner, through a text form of the result. Several helpers edit generated XML by searching for
 * literal text, so they depend on the exact spelling the shared test files write.
 */
#include "importers/mesh/three_mf_loader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>

#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/three_mf_resolution.hpp"
#include "importers/mesh/three_mf_test_files.hpp"

namespace Tessaria {
namespace {

using TestingSupport::modelPart;
using TestingSupport::package;
using TestingSupport::ScratchFolder;
using TestingSupport::triangleObject;
using TestingSupport::ZipEntry;

// Loads through a real file; the result is built before the folder goes out of scope at the
// return. Loader exceptions pass through to the caller.
std::vector<GLBLoader::PrimitiveSoup> read(const std::string& archive) {
  ScratchFolder folder;
  return ThreeMFLoader::loadPrimitives(folder.write("model.3mf", archive));
}

// Gives "ok " and the number of triangles over all records, the key of a loader error, or "limit".
// InvalidArchive is not caught here, so a test that expects a damaged ZIP has to catch it itself;
// an exception of another type fails the test that called.
std::string outcome(const std::string& archive) {
  try {
    return "ok " + std::to_string(TestingSupport::trianglesOf(read(archive)).size());
  } catch (const ThreeMFLoader::ThreeMFLoaderError& error) {
    // The keys do not share one prefix: some begin with "3mf.", others with "convert.3mf", so the
    // tables spell them out in full.
    return error.key();
  } catch (const BoundedImportZIP::ArchiveLimit&) {
    return "limit";
  }
}

// A package whose root part holds these resources and build items; the attributes go to modelPart
// as its third argument, which the extension tests use for "requiredextensions" and namespace
// declarations.
std::string single(const std::string& resources, const std::string& build,
                   const std::string& attributes = "") {
  return package(modelPart(resources, build, attributes));
}

TEST(ThreeMFLoaderTest, ReadsComponentsTransformsAndBaseMaterials) {
  // The assembly places one two-triangle mesh twice, which gives the four triangles: 0 and 1 come
  // from the first copy, 2 and 3 from the scaled one.
  const auto records = read(TestingSupport::assemblyPackage());
  const auto triangles = TestingSupport::trianglesOf(records);
  ASSERT_EQ(triangles.size(), 4u);
  const ColorRGBA red{1, 0, 0, 1};
  const ColorRGBA blue{0, 0, 1, 1};
  // The first copy is moved by the item's (10, 0, 0) alone: the corner (1, 0, 0) becomes (11, 0,
  // 0). In the scaled copy below the same corner becomes (2, 0, 0), then (2, 0, 5), then (12, 0,
  // 5), which holds only if the component's transform is applied before the item's.
  EXPECT_EQ(triangles[0].corners, (std::array<Vec3f, 3>{{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}}));
  EXPECT_EQ(triangles[0].color, red);
  EXPECT_EQ(triangles[1].color, blue);
  // The scaled copy: scale 2, moved by (0, 0, 5), then the item's (10, 0, 0).
  EXPECT_EQ(triangles[2].corners, (std::array<Vec3f, 3>{{{10, 0, 5}, {12, 0, 5}, {10, 2, 5}}}));
  // The second triangle is blue in both copies: the colour belongs to the mesh's triangle and does
  // not change with the placement.
  EXPECT_EQ(triangles[3].color, blue);
  // A record per placed mesh, its triangles' corners one after another.
  ASSERT_EQ(records.size(), 2u);
  // Two triangles give six indices. Corners are not shared, so the indices simply count up within
  // the record.
  EXPECT_EQ(records[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(records[0].coloring, SoupColoring::facet);

  ScratchFolder folder;
  const auto soup =
      ThreeMFLoader::loadTriangleSoup(folder.write("a.3mf", TestingSupport::assemblyPackage()));
  // The bare soup joins both records: 4 triangles with 3 corners of their own make 12 positions,
  // and the index still equals the corner's place.
  EXPECT_EQ(soup.positions.size(), 12u);
  EXPECT_EQ(soup.indices[5], 5);
}

TEST(ThreeMFLoaderTest, NormalisesPartPaths) {
  // The checks run on the decoded pieces, so "%2E%2E" is refused like ".." and "%2F" like a slash
  // inside a name. "100%.model" does not decode and is kept as written. A trailing slash and the
  // empty path both leave an empty piece, which is refused, while a single leading slash makes no
  // difference to the result.
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"3D/3dmodel.model", "/3D/3dmodel.model"},
      {"/3D/3dmodel.model", "/3D/3dmodel.model"},
      {"3D/my%20part.model", "/3D/my part.model"},
      {"3D/100%.model", "/3D/100%.model"},
      {"3D//a.model", "invalid"},
      {"3D/../a.model", "invalid"},
      {"3D/%2E%2E/a.model", "invalid"},
      {"3D/a%2Fb.model", "invalid"},
      {"3D\\a.model", "invalid"},
      {"3D/", "invalid"},
      {"", "invalid"},
      {"./a.model", "invalid"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = ThreeMFLoader::normalizePartPath(c.path);
    } catch (const ThreeMFLoader::ThreeMFLoaderError& error) {
      // A loader error of another case becomes "other", which no row expects, so the wrong kind of
      // refusal fails the row too.
      got = error.errorCase() == ThreeMFLoader::ThreeMFLoaderError::Case::invalidPackage ? "invalid"
                                                                                         : "other";
    }
    EXPECT_EQ(got, c.expected) << c.path;
  }
}

TEST(ThreeMFLoaderTest, FindsTheRootPartAndRefusesDamagedPackages) {
  const std::string model = modelPart(triangleObject(1), "<item objectid=\"1\"/>");
  using TestingSupport::zipArchive;
  // Entry names are compared after normalising, so "3D/a.model" and "/3D/a.model" count as one
  // path given twice, and a bad name refuses the package even when nothing refers to it. A sole
  // model part, its extension in any letter case, is taken as the root when there is no
  // relationships entry; a relationships part that does not parse does not fall back to it. The
  // relationship is chosen by its type, not its place, hence the thumbnail put first.
  const struct {
    std::string name;
    std::string archive;
    std::string expected;
  } cases[] = {
      {"relationship without a slash",
       zipArchive({{"_rels/.rels", TestingSupport::relationships("3D/3dmodel.model")},
                   {"3D/3dmodel.model", model}}),
       "ok 1"},
      {"the same path twice", zipArchive({{"3D/a.model", model}, {"/3D/a.model", model}}),
       "3mf.invalidPackage"},
      {"a dot-dot entry nobody uses",
       zipArchive({{"_rels/.rels", TestingSupport::relationships()},
                   {"3D/3dmodel.model", model},
                   {"3D/../x.txt", "x"}}),
       "3mf.invalidPackage"},
      {"no relationships, one model", zipArchive({{"3D/A.MODEL", model}, {"readme.txt", "x"}}),
       "ok 1"},
      {"no relationships, two models", zipArchive({{"a.model", model}, {"b.model", model}}),
       "3mf.missingModelPart"},
      {"broken relationships",
       zipArchive({{"_rels/.rels", "<Relationships"}, {"3D/3dmodel.model", model}}),
       "3mf.missingModelPart"},
      {"relationship to a missing part",
       zipArchive({{"_rels/.rels", TestingSupport::relationships("/3D/other.model")},
                   {"3D/3dmodel.model", model}}),
       "3mf.missingModelPart"},
      {"thumbnail first",
       zipArchive({{"_rels/.rels",
                    "<Relationships><Relationship Target=\"/t.png\" Type=\"x/thumbnail\"/>"
                    "<Relationship Target=\"/3D/m.model\" Type=\"y/3dmodel\"/></Relationships>"},
                   {"3D/m.model", model}}),
       "ok 1"},
      {"not XML", package("<model"), "3mf.invalidModelXML"},
      {"entity", package("<!DOCTYPE model [<!ENTITY e \"x\">]><model/>"), "3mf.invalidModelXML"},
      {"not a ZIP", "PK not really", "zip"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = outcome(c.archive);
    } catch (const BoundedImportZIP::InvalidArchive&) {
      // The text "PK not really" fails in the ZIP reader, before there is a part to parse, and
      // that exception is not a ThreeMFLoaderError.
      got = "zip";
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ThreeMFLoaderTest, ChecksRequiredExtensionsAndDropsForeignElements) {
  const std::string object = triangleObject(1);
  const std::string item = "<item objectid=\"1\"/>";
  // The attribute lists prefixes, and what counts is the namespace a prefix stands for: "p" is
  // accepted, "m" is refused because it is bound to another namespace than the production one, and
  // "q" because it is not accepted without a declaration either. The last row requires nothing;
  // its foreign element among the vertices is dropped and the triangle still finds vertices 0 to
  // 2.
  const struct {
    std::string attributes;
    std::string resources;
    std::string expected;
  } cases[] = {
      {" requiredextensions=\"p\"", object, "ok 1"},
      {" requiredextensions=\"\"", object, "ok 1"},
      {" xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\" "
       "requiredextensions=\"m\"",
       object, "convert.3mfRequiredExtension"},
      {" requiredextensions=\"q\"", object, "convert.3mfRequiredExtension"},
      {" xmlns:m=\"urn:other\"",
       "<object id=\"1\"><mesh><vertices><m:extra/><vertex x=\"0\" y=\"0\" z=\"0\"/>"
       "<vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices>"
       "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>",
       "ok 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(single(c.resources, item, c.attributes)), c.expected) << c.attributes;
  }
}

TEST(ThreeMFLoaderTest, ResolvesObjectsWithTheirLimitsAndFaults) {
  // Object 1 is a triangle, each further object k has object k - 1 as its one component, and the
  // item names the last. The nesting depth is therefore the length: 512 equals maxObjectDepth and
  // passes, 513 is the first to exceed it.
  const auto chain = [](int length) {
    std::string resources = triangleObject(1);
    for (int id = 2; id <= length; ++id) {
      resources += "<object id=\"" + std::to_string(id) + "\"><components><component objectid=\"" +
                   std::to_string(id - 1) + "\"/></components></object>";
    }
    return single(resources, "<item objectid=\"" + std::to_string(length) + "\"/>");
  };
  // A one-triangle object of another type.
  const auto typed = [](int id, const std::string& type) {
    // The 7 is the length of "model" with its two quotes. If triangleObject stopped writing the
    // type that way, find would give npos and replace would throw std::out_of_range.
    std::string object = triangleObject(id);
    return object.replace(object.find("\"model\""), 7, "\"" + type + "\"");
  };
  // A fourth vertex at 3e38, which a scale of 4 sends beyond the float range.
  const auto withFarVertex = [](std::string object) {
    // The new vertex goes last in the list and so has index 3, after the triangle's own 0 to 2.
    // 3e38 still fits a float, whose largest value is about 3.4e38, but 4 times it, 1.2e39, does
    // not.
    return object.insert(object.find("</vertices>"), "<vertex x=\"3e38\" y=\"0\" z=\"0\"/>");
  };
  // Without build items the objects themselves are emitted, one of type "support" included. A
  // cycle is reported as invalid XML and not as the depth limit, while using one object twice is
  // no cycle. An empty triangle list refuses the file even in object 2, which the item does not
  // use. The overflow rows differ in one index: vertex 3 matters only once a triangle refers to
  // it. A path that cannot be normalised is a fault of the package, one that normalises but names
  // no part is a missing reference.
  const struct {
    std::string name;
    std::string archive;
    std::string expected;
  } cases[] = {
      {"512 nested objects", chain(512), "ok 1"},
      {"513 nested objects", chain(513), "limit"},
      {"a cycle",
       single("<object id=\"1\"><components><component objectid=\"2\"/></components></object>"
              "<object id=\"2\"><components><component objectid=\"1\"/></components></object>",
              "<item objectid=\"1\"/>"),
       "3mf.invalidModelXML"},
      {"one object used twice",
       single(triangleObject(1) +
                  "<object id=\"2\"><components><component objectid=\"1\"/>"
                  "<component objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 5 0 0\"/></components>"
                  "</object>",
              "<item objectid=\"2\"/>"),
       "ok 2"},
      {"no build items", single(triangleObject(1) + typed(2, "support"), ""), "ok 2"},
      {"nothing at all", single("", ""), "3mf.noTriangles"},
      {"an item naming an other", single(typed(1, "other"), "<item objectid=\"1\"/>"),
       "convert.3mfMissingReference"},
      {"an item naming nothing", single(triangleObject(1), "<item objectid=\"9\"/>"),
       "convert.3mfMissingReference"},
      {"an empty object", single("<object id=\"1\"/>", "<item objectid=\"1\"/>"),
       "convert.3mfMissingReference"},
      {"triangles without a triangle",
       single(triangleObject(1) + triangleObject(2, "", ""), "<item objectid=\"1\"/>"),
       "3mf.noTriangles"},
      {"eleven numbers",
       single(triangleObject(1), "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 0 0\"/>"),
       "3mf.invalidModelXML"},
      {"nan in a transform",
       single(triangleObject(1), "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 0 0 nan\"/>"),
       "3mf.invalidModelXML"},
      {"an unused vertex that the transform sends beyond the float range",
       single(withFarVertex(triangleObject(1, "",
                                           "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/><triangle "
                                           "v1=\"2\" v2=\"1\" v3=\"0\"/>")),
              "<item objectid=\"1\" transform=\"4 0 0 0 4 0 0 0 4 0 0 0\"/>"),
       "ok 2"},
      {"a used vertex that the transform sends beyond the float range",
       single(withFarVertex(triangleObject(1, "",
                                           "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/><triangle "
                                           "v1=\"0\" v2=\"1\" v3=\"3\"/>")),
              "<item objectid=\"1\" transform=\"4 0 0 0 4 0 0 0 4 0 0 0\"/>"),
       "3mf.invalidModelXML"},
      {"v3 out of range",
       single(triangleObject(1, "", "<triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"),
              "<item objectid=\"1\"/>"),
       "3mf.invalidModelXML"},
      {"a repeated id", single(triangleObject(1) + triangleObject(1), ""), "3mf.invalidModelXML"},
      {"an item path without a slash",
       single(triangleObject(1), "<item objectid=\"1\" p:path=\"3D/3dmodel.model\"/>"),
       "convert.3mfMissingReference"},
      {"an item path that is not a part",
       single(triangleObject(1), "<item objectid=\"1\" p:path=\"/3D/other.model\"/>"),
       "convert.3mfMissingReference"},
      {"an item path that does not normalise",
       single(triangleObject(1), "<item objectid=\"1\" p:path=\"/3D/../x.model\"/>"),
       "3mf.invalidPackage"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.archive), c.expected) << c.name;
}

// Vertices and triangles are read as the parser streams them; what a mesh uses is still the first
// "vertices" and "triangles" of its first "mesh", wherever they stand, and nothing else.
TEST(ThreeMFLoaderTest, ReadsMeshListsWhereverTheyStand) {
  // Deliberately not in the plainest form: the second vertex has a child element and the third
  // lists its attributes in another order. Both must still count, or index 2 of the triangle would
  // lie beyond the list.
  const std::string vertices =
      "<vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"><a/>"
      "</vertex><vertex z=\"0\" y=\"1\" x=\"0\"/></vertices>";
  const std::string triangles = "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles>";
  // Wraps the mesh text in object 1 and builds it once, so a row's result depends on that text
  // alone.
  const auto object = [](const std::string& mesh) {
    return single("<object id=\"1\" type=\"model\">" + mesh + "</object>",
                  "<item objectid=\"1\"/>");
  };
  // The rows are made so that a wrong choice shows. The foreign "vertices" holds one vertex, too
  // few for the triangle if it were taken as the first list. The prefixed "c:vertex" is the third
  // vertex, so dropping it would put index 2 out of range. The foreign triangle has index 9, which
  // would fail if it were read. A "p:z" attribute is not "z", so that vertex lacks a coordinate.
  const struct {
    std::string name;
    std::string archive;
    std::string expected;
  } cases[] = {
      {"triangles before vertices", object("<mesh>" + triangles + vertices + "</mesh>"), "ok 1"},
      {"a damaged second vertex list",
       object("<mesh>" + vertices + triangles + "<vertices><vertex x=\"a\"/></vertices></mesh>"),
       "ok 1"},
      {"a damaged second mesh",
       object("<mesh>" + vertices + triangles + "</mesh><mesh><vertices><vertex/></vertices>" +
              triangles + "</mesh>"),
       "ok 1"},
      {"a vertex without z",
       object("<mesh><vertices><vertex x=\"0\" y=\"0\"/></vertices>" + triangles + "</mesh>"),
       "3mf.invalidModelXML"},
      {"a negative index",
       object("<mesh>" + vertices +
              "<triangles><triangle v1=\"-1\" v2=\"1\" v3=\"2\"/>"
              "</triangles></mesh>"),
       "3mf.invalidModelXML"},
      {"an index beyond the vertices",
       object("<mesh>" + vertices +
              "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"
              "</triangles></mesh>"),
       "3mf.invalidModelXML"},
      {"a prefixed coordinate",
       object("<mesh><vertices><vertex x=\"0\" y=\"0\" p:z=\"0\"/></vertices>" + triangles +
              "</mesh>"),
       "3mf.invalidModelXML"},
      {"vertices of a foreign namespace",
       object("<mesh><q:vertices xmlns:q=\"urn:other\"><vertex x=\"0\" y=\"0\" z=\"0\"/>"
              "</q:vertices>" +
              vertices + triangles + "</mesh>"),
       "ok 1"},
      {"a vertex of the document's namespace under a prefix",
       object("<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" "
              "z=\"0\"/><c:vertex xmlns:c=\"" +
              TestingSupport::coreNamespace + "\" x=\"0\" y=\"1\" z=\"0\"/></vertices>" +
              triangles + "</mesh>"),
       "ok 1"},
      {"a triangle of a foreign namespace",
       object("<mesh>" + vertices +
              "<triangles><q:triangle xmlns:q=\"urn:other\" v1=\"0\" v2=\"1\" v3=\"9\"/>"
              "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh>"),
       "ok 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.archive), c.expected) << c.name;

  // A long list (given room from its first triangles' length) followed by a long tail.
  std::string long_ = "<mesh>" + vertices + "<triangles>";
  for (int i = 0; i < 500; ++i) long_ += "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>";
  long_ += "</triangles></mesh>";
  // The tail holds no triangles, so the count has to stay at 500 however many bytes follow the
  // list.
  const std::string tail = "<metadata name=\"n\">" + std::string(100'000, 'x') + "</metadata>";
  EXPECT_EQ(outcome(object(long_ + tail)), "ok 500");

  // Streamed elements count against the part's element budget like kept ones.
  std::string many = "<mesh><vertices>";
  // These vertices alone reach the budget of 4,194,304, and the elements around them go past it.
  // They have no coordinates, so a reader that did not count them would report invalid XML in
  // place of the limit.
  for (std::size_t i = 0; i < ThreeMFLoader::maxPartElements; ++i) many += "<vertex/>";
  EXPECT_EQ(outcome(object(many + "</vertices>" + triangles + "</mesh>")), "limit");
}

// A model part's tree and lists as text, or its error: bit patterns of the coordinates, every
// triangle field, each list's completeness, every node's name.
std::string partTreeText(const std::string& text, bool scanRuns) {
  // Calls parsePartTree directly, without a package; scanRuns chooses whether the run scanner may
  // take over from expat.
  try {
    const ThreeMFLoader::PartTree part = ThreeMFLoader::parsePartTree(text, scanRuns);
    // The count and names of the nodes come first, since the lists below are keyed by node number:
    // a node kept in one reading and dropped in the other would shift these keys.
    std::string out = std::to_string(part.tree.size()) + " nodes:";
    for (std::uint32_t node = 0; node < part.tree.size(); ++node) {
      (out += ' ') += part.tree.name(node);
    }
    // An absent value prints as "-", so it cannot be confused with a property ID or index of 0.
    const auto optional = [](const std::optional<std::int64_t>& value) {
      return value ? std::to_string(*value) : std::string("-");
    };
    // Copied into a std::map so that the lists are printed in the order of their nodes, whatever
    // order the part's own container gives; otherwise equal readings could differ as text.
    for (const auto& [node, list] : std::map(part.vertices.begin(), part.vertices.end())) {
      ((out += "\nvertices ") += std::to_string(node)) += list.complete ? ":" : " incomplete:";
      for (const Vec3f& p : list.points) {
        // Bit patterns are stricter than comparing floats: -0 prints as 2147483648 and 0 as 0,
        // although the two compare equal, and a NaN matches a NaN of the same bits, although it is
        // not equal to itself.
        for (const float c : {p.x, p.y, p.z})
          (out += ' ') += std::to_string(std::bit_cast<std::uint32_t>(c));
      }
    }
    for (const auto& [node, list] : std::map(part.triangles.begin(), part.triangles.end())) {
      ((out += "\ntriangles ") += std::to_string(node)) += list.complete ? ":" : " incomplete:";
      for (const ThreeMFLoader::Triangle& t : list.triangles) {
        out += " (" + std::to_string(t.v1) + " " + std::to_string(t.v2) + " " +
               std::to_string(t.v3) + " " + optional(t.propertyID) + " " + optional(t.p1) + ")";
      }
    }
    return out;
  } catch (const ThreeMFLoader::ThreeMFLoaderError& error) {
    // The leading "error" is what the scanner test looks for to tell a part that fails from one
    // that is read; "limit" does not count as such a failure.
    return std::string("error ") + error.key();
  } catch (const BoundedImportZIP::ArchiveLimit&) {
    return "limit";
  }
}

// The scanner that reads plain runs of vertices and triangles in expat's place gives what expat
// gives, on runs it reads and on those it hands back (whose bytes expat then reads whole).
TEST(ThreeMFLoaderTest, ScannedMeshRunsMatchTheParsersRead) {
  const std::string core = TestingSupport::coreNamespace;
  // Only the contents of the two lists vary; the declaration, default namespace and surrounding
  // elements stay the same, so a difference between the readings comes from the runs.
  const auto part = [&](const std::string& vertices, const std::string& triangles) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xmlns=\"" +
           core + "\"><resources><object id=\"1\"><mesh><vertices>" + vertices +
           "</vertices><triangles>" + triangles +
           "</triangles></mesh></object></resources><build/></model>";
  };
  const std::string three =
      "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1.5\" y=\"-2\" z=\".25\"/>"
      "<vertex x=\"0\" y=\"1\" z=\"3\"/>";
  const std::string one = "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>";
  // 2,000 elements nested in one another and then closed again, placed straight after plain
  // vertices, so the reading passes from a run to deep nesting inside the same list.
  std::string nested;
  for (int i = 0; i < 2000; ++i) nested += "<a>";
  for (int i = 0; i < 2000; ++i) nested += "</a>";
  // `fails` says whether the part gives an error at this stage, which here means XML that is not
  // well formed: a repeated attribute, a bare "<" in a value, a cut-off tag. A missing attribute
  // or an index out of range is no failure in parsePartTree, though a load refuses it. The long
  // indices lie around the 64-bit limit: 9223372036854775807 is the largest that fits, and the
  // next number does not.
  const struct {
    std::string name;
    std::string text;
    bool fails;
  } cases[] = {
      {"plain", part(three, one + "<triangle v1=\"2\" v2=\"1\" v3=\"0\" pid=\"4\" p1=\"1\"/>"),
       false},
      {"white space between and inside",
       part(" \n" + three + "\t", "\n <triangle  v1 = \"0\"\tv2=\"1\"\nv3=\"2\" />\n"), false},
      {"CRLF", part("\r\n<vertex\r\nx=\"0\" y=\"0\" z=\"0\"\r\n/>\r\n", "\r\n" + one + "\r\n"),
       false},
      {"single quotes", part("<vertex x='1' y=\"2\" z='3'/>", "<triangle v1='0' v2='0' v3='0'/>"),
       false},
      {"a comment inside triangles", part(three, one + "<!-- -->" + one), false},
      {"CDATA inside vertices", part(three + "<![CDATA[<vertex/>]]>", one), false},
      {"a processing instruction", part(three, "<?pi x?>" + one), false},
      {"text between elements", part(three + "words", one), false},
      {"a character reference in a number", part("<vertex x=\"1&#46;5\" y=\"0\" z=\"0\"/>", one),
       false},
      {"an entity in a number", part("<vertex x=\"1&lt;5\" y=\"0\" z=\"0\"/>", one), false},
      {"exponent and other number forms",
       part("<vertex x=\"1e3\" y=\"-2.5E-2\" z=\"0x10\"/><vertex x=\"+1\" y=\"1.\" z=\"-0\"/>"
            "<vertex x=\"12345678.9\" y=\"1e-50\" z=\"3.4028235e38\"/>",
            "<triangle v1=\"+0\" v2=\"00\" v3=\"1\"/>"),
       false},
      {"infinite and nan coordinates",
       part("<vertex x=\"1e40\" y=\"0\" z=\"0\"/><vertex x=\"nan\" y=\"0\" z=\"0\"/>", one), false},
      {"numbers with spaces or tabs",
       part("<vertex x=\" 1\" y=\"0 \" z=\"0\"/><vertex x=\"1\t\" y=\"0\" z=\"0\"/>", one), false},
      {"an index beyond the vertices and negative ones",
       part(three, "<triangle v1=\"0\" v2=\"1\" v3=\"3\"/><triangle v1=\"-1\" v2=\"1\" v3=\"2\"/>"),
       false},
      {"indices of 18 and 19 digits and one beyond 64 bits",
       part(three,
            "<triangle v1=\"999999999999999999\" v2=\"9223372036854775807\" v3=\"2\" "
            "pid=\"000000000000000001\"/><triangle v1=\"9223372036854775808\" v2=\"1\" v3=\"2\"/>"
            "<triangle v1=\"99999999999999999999\" v2=\"1\" v3=\"2\"/>"),
       false},
      {"missing, unknown, p2 and p3 attributes",
       part(
           "<vertex x=\"0\" y=\"0\"/><vertex x=\"0\" y=\"0\" z=\"0\" w=\"1\"/>",
           "<triangle v1=\"0\" v2=\"0\" v3=\"0\" p2=\"1\" p3=\"2\"/><triangle v1=\"0\" v2=\"0\"/>"),
       false},
      {"a prefixed coordinate", part("<vertex x=\"0\" y=\"0\" p:z=\"0\" xmlns:p=\"urn:p\"/>", one),
       false},
      {"prefixed elements of the document's namespace",
       part("<c:vertex xmlns:c=\"" + core + "\" x=\"0\" y=\"0\" z=\"0\"/>" + three, one), false},
      {"a prefixed document",
       "<m:model xmlns:m=\"" + core +
           "\"><m:resources><m:object id=\"1\"><m:mesh><m:vertices><m:vertex x=\"0\" y=\"0\" "
           "z=\"0\"/></m:vertices><m:triangles><m:triangle v1=\"0\" v2=\"0\" v3=\"0\"/>"
           "</m:triangles></m:mesh></m:object></m:resources></m:model>",
       false},
      {"a document without a namespace",
       "<model><resources><object id=\"1\"><mesh><vertices>" + three + "</vertices><triangles>" +
           one + "</triangles></mesh></object></resources></model>",
       false},
      {"lists in another default namespace",
       "<model xmlns=\"" + core + "\"><mesh><vertices xmlns=\"urn:other\">" + three +
           "</vertices><triangles xmlns=\"" + core + "\">" + one + "</triangles></mesh></model>",
       false},
      {"a vertex that declares a namespace",
       part("<vertex xmlns=\"urn:other\" x=\"0\" y=\"0\" z=\"0\"/>" + three, one), false},
      {"empty and closed-up lists",
       "<model xmlns=\"" + core +
           "\"><mesh><vertices/><triangles></triangles></mesh>"
           "<mesh><vertices >" +
           three + "</vertices ><triangles\n>" + one + "</triangles\n></mesh></model>",
       false},
      {"a vertex with content or a child",
       part(
           "<vertex x=\"0\" y=\"0\" z=\"0\"></vertex><vertex x=\"1\" y=\"0\" z=\"0\"><a/></vertex>",
           one),
       false},
      {"another element and a triangle among the vertices",
       part(three + "<metadata/>" + one, one + "<vertex x=\"0\" y=\"0\" z=\"0\"/>"), false},
      {"a name that starts like vertex", part("<vertexx x=\"0\" y=\"0\" z=\"0\"/>" + three, one),
       false},
      {"nested lists", part("<vertices>" + three + "</vertices>", one), false},
      {"deeply nested elements in a list", part(three + nested, one), false},
      {"non-ASCII in a value", part("<vertex x=\"0\xC3\xA9\" y=\"0\" z=\"0\"/>", one), false},
      {"a repeated attribute", part("<vertex x=\"0\" x=\"1\" y=\"0\" z=\"0\"/>", one), true},
      {"attributes without space between", part("<vertex x=\"0\"y=\"0\" z=\"0\"/>", one), true},
      {"a less-than sign in a value", part("<vertex x=\"<\" y=\"0\" z=\"0\"/>", one), true},
      {"a control byte in a value", part("<vertex x=\"\x01\" y=\"0\" z=\"0\"/>", one), true},
      {"a mismatched closing tag",
       "<model xmlns=\"" + core + "\"><mesh><vertices>" + three + "</triangles></mesh></model>",
       true},
      {"truncated in the middle of a vertex",
       part(three, one).substr(0, part(three, one).find("1.5") + 2), true},
      {"truncated after a vertex", part(three, one).substr(0, part(three, one).find("</vertices>")),
       true},
      {"truncated in a start tag", "<model xmlns=\"" + core + "\"><vertices", true},
  };
  for (const auto& c : cases) {
    // Expat's reading is the reference. The check of `fails` is needed as well, because two
    // readings that were wrong in the same way would still be equal.
    const std::string expat = partTreeText(c.text, false);
    EXPECT_EQ(partTreeText(c.text, true), expat) << c.name;
    EXPECT_EQ(expat.starts_with("error"), c.fails) << c.name << ": " << expat;
  }
}

TEST(ThreeMFLoaderTest, ConvertsUnitsAcrossParts) {
  // The root part has no objects of its own; its item names object 7 in the other part, so the
  // mesh has to cross from one unit to the other. The 10 is the length of "millimeter", whose
  // first occurrence is replaced.
  const auto crossPart = [](const std::string& rootUnit, const std::string& partUnit) {
    std::string other = modelPart(triangleObject(7), "");
    other.replace(other.find("millimeter"), 10, partUnit);
    std::string root = modelPart("", "<item objectid=\"7\" p:path=\"/3D/other.model\"/>");
    root.replace(root.find("millimeter"), 10, rootUnit);
    return package(root, {ZipEntry("3D/other.model", other)});
  };
  const auto records = read(crossPart("millimeter", "centimeter"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions[1], (Vec3f{10, 0, 0}));
  EXPECT_FLOAT_EQ(read(crossPart("meter", "millimeter"))[0].positions[1].x, 0.001f);
  // Unit names are matched with their letter case. The unknown name is an error here because a
  // scale between the two parts is needed; without a crossing it is not looked up.
  EXPECT_EQ(outcome(crossPart("millimeter", "Millimeter")), "3mf.invalidModelXML");
  // A unit outside the table that is never crossed is accepted.
  std::string plain = modelPart(triangleObject(1), "<item objectid=\"1\"/>");
  plain.replace(plain.find("millimeter"), 10, "parsec");
  EXPECT_EQ(outcome(package(plain)), "ok 1");
  // Components of a part that is not the root may not name another part.
  std::string nested = modelPart(
      triangleObject(1) +
          "<object id=\"7\"><components><component objectid=\"1\" p:path=\"/3D/3dmodel.model\"/>"
          "</components></object>",
      "");
  // The root's item may name the other part, but there the component of object 7 names a part
  // again. That is refused although the path is a real part and holds a model.
  EXPECT_EQ(outcome(package(modelPart("", "<item objectid=\"7\" p:path=\"/3D/other.model\"/>"),
                            {ZipEntry("3D/other.model", nested)})),
            "convert.3mfMissingReference");
}

TEST(ThreeMFLoaderTest, ReadsDisplayColoursTransformsAndTriangleColours) {
  // The alpha digits 80 are 128, so 128/255; without them alpha is 1. White space around the value
  // and lower-case digits are accepted, while the three-digit form and a missing "#" give the
  // default colour, not an error.
  const struct {
    std::optional<std::string> text;
    ColorRGBA expected;
  } colours[] = {
      {"#FF000080", {1, 0, 0, 128.0f / 255}}, {" #00ff00 ", {0, 1, 0, 1}},
      {"#F00", defaultImportColor},           {"00FF00", defaultImportColor},
      {"#GG0000", defaultImportColor},        {std::nullopt, defaultImportColor},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(ThreeMFLoader::displayColor(c.text), c.expected) << c.text.value_or("none");
  }
  const auto transform = ThreeMFLoader::parseTransform("1 0 0 0 1 0 0 0 1 10 20 30");
  ASSERT_TRUE(transform);
  // The twelve numbers fill three columns of each of the four rows, so the tenth, the x of the
  // translation, is at index 12 of the 16. Thirteen numbers are refused just as eleven are.
  EXPECT_EQ((*transform)[12], 10);
  EXPECT_FALSE(ThreeMFLoader::parseTransform("1 0 0 0 1 0 0 0 1 0 0 0 0"));

  // Group 5 has a single colour, at index 0, so any other index lies outside it.
  const std::string groups =
      "<basematerials id=\"5\"><base displaycolor=\"#FF0000\"/></basematerials>";
  // The mesh has one triangle, so the first record's base colour is that triangle's colour.
  const auto colourOf = [&](const std::string& objectAttributes, const std::string& triangle) {
    return read(single(groups + triangleObject(1, objectAttributes, triangle),
                       "<item objectid=\"1\"/>"))[0]
        .baseColor;
  };
  // The triangle's pid of 9 has no p1 with it and names no group, so the object's pid 5 and pindex
  // 0 decide: red. In the rows below, p1 = 3 is beyond the one colour, and an object pid without
  // pindex chooses none; both give the default colour and no error.
  EXPECT_EQ(colourOf(" pid=\"5\" pindex=\"0\"", "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"9\"/>"),
            (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ(colourOf("", "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" p1=\"3\"/>"),
            defaultImportColor);
  EXPECT_EQ(colourOf(" pid=\"5\"", "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>"), defaultImportColor);
  // 1e40 is beyond the largest float, about 3.4e38, so the load fails on the coordinate itself,
  // with no transform involved. The 5 is the length of x="1" with its quotes.
  EXPECT_EQ(
      outcome(single(triangleObject(1).replace(triangleObject(1).find("x=\"1\""), 5, "x=\"1e40\""),
                     "<item objectid=\"1\"/>")),
      "3mf.invalidModelXML");
}

}  // namespace
}  // namespace Tessaria
