/*
 * Tests the AMF reader on documents assembled from string helpers that nest like the format:
 * triangle goes into a volume, the volume into object, which supplies three shared vertices, and
 * object into document, which supplies the root. A test thus spells out little more than the part
 * it varies. onlyColor and failure reduce a parse to one colour or one error case for the tables
 * of cases. The tests go from soup order, colours and number reading to skipped parts, refusals
 * and budgets, and end with files on disk.
 */
#include "importers/mesh/amf_loader.hpp"

#include <gtest/gtest.h>

#include "importers/mesh/importers_test_support.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using namespace AMFLoader;

// channels is raw markup, so a test can leave out channels or fill them with text that is no
// number.
std::string color(const std::string& channels) { return "<color>" + channels + "</color>"; }

// A triangle over vertices 0, 1, 2 (or the given indices), with optional inner markup.
std::string triangle(const std::string& inner = "", const std::string& attributes = "",
                     const std::string& v1 = "0", const std::string& v2 = "1",
                     const std::string& v3 = "2") {
  // attributes follows the tag name directly and must bring its own leading space.
  return "<triangle" + attributes + "><v1>" + v1 + "</v1><v2>" + v2 + "</v2><v3>" + v3 + "</v3>" +
         inner + "</triangle>";
}

// Indices 0 to 2 are valid and 3 is the first beyond the end. The three points differ, so a
// swapped corner shows in the positions.
const std::string vertices =
    "<vertices>"
    "<vertex><coordinates><x>0</x><y>0</y><z>0</z></coordinates></vertex>"
    "<vertex><coordinates><x>1</x><y>0</y><z>0</z></coordinates></vertex>"
    "<vertex><coordinates><x>0</x><y>1</y><z>0.5</z></coordinates></vertex>"
    "</vertices>";

// inner lands between the object tag and its mesh, the place for an object's own colour; volumes
// must hold complete volume elements.
std::string object(const std::string& volumes, const std::string& inner = "",
                   const std::string& attributes = "") {
  return "<object" + attributes + ">" + inner + "<mesh>" + vertices + volumes + "</mesh></object>";
}

// The surrounding root is needed: the reader records objects only below the root element.
std::string document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<amf unit=\"millimeter\">" + body + "</amf>";
}

// Must stay above materials, which is built from it: constants at namespace scope are initialised
// from top to bottom within a file.
const std::string red = color("<r>1</r><g>0</g><b>0</b>");
// Id 1 is red and id 2 blue. No other id exists, so "9" can stand for a reference that leads
// nowhere.
const std::string materials = "<material id=\"1\">" + red + "</material><material id=\"2\">" +
                              color("<r>0</r><g>0</g><b>1</b>") + "</material>";

ColorRGBA onlyColor(const std::string& xml) {
  const std::vector<GLBLoader::PrimitiveSoup> soups = parsePrimitives(xml);
  EXPECT_EQ(soups.size(), 1u);
  // EXPECT_EQ lets the function run on, so an empty result has to be caught before soups[0] is
  // read.
  return soups.empty() ? ColorRGBA{} : soups[0].baseColor;
}

// None means the parse succeeded. Other exceptions, ResourceLimit among them, are not caught and
// fail the test that meets them.
std::optional<AMFLoaderError::Case> failure(const std::string& xml) {
  try {
    parsePrimitives(xml);
    return std::nullopt;
  } catch (const AMFLoaderError& error) {
    return error.errorCase();
  }
}

TEST(AMFLoaderTest, HandsOverOneSoupPerTriangleInDocumentOrder) {
  // The second object names its corners as 2, 1, 0, which shows that corners keep the order of the
  // triangle and are not sorted.
  const std::string xml =
      document(object("<volume>" + triangle() + "</volume>") +
               object("<volume>" + triangle("", "", "2", "1", "0") + "</volume>"));
  const std::vector<GLBLoader::PrimitiveSoup> soups = parsePrimitives(xml);
  ASSERT_EQ(soups.size(), 2u);
  EXPECT_EQ(soups[0].positions, (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}}));
  EXPECT_EQ(soups[1].positions, (std::vector<Vec3f>{{0, 1, 0.5f}, {1, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(soups[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(soups[0].baseColor, defaultColor);
  EXPECT_EQ(soups[0].baseColorFactor, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(soups[0].alphaMode, GLBLoader::AlphaMode::legacy);
  EXPECT_EQ(soups[0].alphaCutoff, 0.5f);
  EXPECT_FALSE(soups[0].vertexColors || soups[0].texcoords || soups[0].baseColorTexture ||
               soups[0].specularGlossiness);

  const SurfaceVoxelizer::TriangleSoup joined = joinedTriangleSoup(soups);
  EXPECT_EQ(joined.positions.size(), 6u);
  // The second soup's own indices 0, 1, 2 are shifted by the three positions in front of them.
  EXPECT_EQ(joined.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(joined.triangleColors);
}

TEST(AMFLoaderTest, ResolvesColoursFromTriangleToVolumeToObject) {
  const std::string blue = color("<r>0</r><g>0</g><b>1</b>");
  // Each body holds one triangle, as onlyColor expects. In the "9" case the unknown materialid
  // hides material 1, so the object's blue comes through. In "clamped", r 1.5 becomes 1, g -0.2
  // becomes 0 and the missing b takes 0.82. In "not a number", nan is read as a number and clamped
  // to 1, whereas the alpha text "x" is unreadable and takes the default 1.
  const struct {
    const char* name;
    std::string body;
    ColorRGBA expected;
  } cases[] = {
      {"own colour beats volume colour and material",
       object("<volume materialid=\"2\">" + blue + triangle(red) + "</volume>"),
       {1, 0, 0, 1}},
      {"volume material",
       object("<volume materialid=\"1\">" + triangle() + "</volume>"),
       {1, 0, 0, 1}},
      {"triangle material",
       object("<volume materialid=\"1\">" + triangle("", " materialid=\"2\"") + "</volume>"),
       {0, 0, 1, 1}},
      {"materialid naming nothing hides material",
       object("<volume materialid=\"9\" material=\"1\">" + triangle() + "</volume>", blue),
       {0, 0, 1, 1}},
      {"material attribute alone",
       object("<volume material=\"1\">" + triangle() + "</volume>"),
       {1, 0, 0, 1}},
      {"object material",
       object("<volume>" + triangle() + "</volume>", "", " materialid=\"2\""),
       {0, 0, 1, 1}},
      {"clamped",
       object("<volume>" + triangle(color("<r>1.5</r><g>-0.2</g>")) + "</volume>"),
       {1, 0, 0.82f, 1}},
      {"empty colour", object("<volume>" + triangle(color("")) + "</volume>"), defaultColor},
      {"not a number",
       object("<volume>" + triangle(color("<r>nan</r><a>x</a>")) + "</volume>"),
       {1, 0.82f, 0.82f, 1}},
  };
  // The materials stand in front of every body, so the cases refer to them by id alone.
  for (const auto& c : cases) {
    EXPECT_EQ(onlyColor(document(materials + c.body)), c.expected) << c.name;
  }
}

TEST(AMFLoaderTest, ReadsPrefixedNamesAndValuesAsThePlatformReadsThem) {
  // The first vertex mixes notations: 1e1 is 10, +2 is 2, and -0x1p1 is hexadecimal, minus 1 times
  // 2 to the power 1, so -2. The second corner "1 0" is cut at the space and means vertex 1.
  const std::string prefixed =
      "<amf:amf xmlns:amf=\"urn:x\"><amf:object><amf:mesh><amf:vertices>"
      "<amf:vertex><amf:coordinates><amf:x> 1e1 </amf:x><amf:y>+2</amf:y><amf:z>-0x1p1</amf:z>"
      "</amf:coordinates></amf:vertex>"
      "<amf:vertex><amf:coordinates><amf:x>0</amf:x><amf:y>0</amf:y><amf:z>0</amf:z>"
      "</amf:coordinates></amf:vertex>"
      "</amf:vertices><amf:volume><amf:triangle><amf:v1>\n 0 \n</amf:v1><amf:v2>1 0</amf:v2>"
      "<amf:v3>0</amf:v3></amf:triangle></amf:volume></amf:mesh></amf:object></amf:amf>";
  const std::vector<GLBLoader::PrimitiveSoup> soups = parsePrimitives(prefixed);
  ASSERT_EQ(soups.size(), 1u);
  EXPECT_EQ(soups[0].positions[0], (Vec3f{10, 2, -2}));
  EXPECT_EQ(soups[0].positions[1], (Vec3f{0, 0, 0}));

  EXPECT_EQ(localName("amf:object"), "object");
  EXPECT_EQ(localName("a:b:c"), "c");
  EXPECT_EQ(localName("object"), "object");
  // No piece between the colons has any text, so the name comes back unchanged.
  EXPECT_EQ(localName(":"), ":");
  EXPECT_EQ(localName("a::"), "a");
}

TEST(AMFLoaderTest, SkipsWhatIsIncompleteAndFailsWithoutTriangles) {
  // Incomplete triangles and vertices are skipped; the other vertices keep their indices.
  const std::string incomplete =
      "<object><mesh><vertices>"
      "<vertex><coordinates><x>0</x><y>0</y></coordinates></vertex>"
      "<vertex><coordinates><x>1</x><y>0</y><z>0</z></coordinates></vertex>"
      "<vertex><coordinates><x>0</x><y>1</y><z>0</z></coordinates></vertex>"
      "<vertex><coordinates><x>1</x><y>1</y><z>0</z></coordinates></vertex>"
      "</vertices><volume>" +
      triangle() + triangle("", "", "1", "2", "3") + triangle("", "", "1", "2", "4") +
      triangle("", "", "1", "2.0", "3") + triangle("", "", "1", "-1", "3") +
      "</volume></mesh></object>";
  // Of the five triangles one is left. The first uses vertex 0, which lacks z; the third names
  // index 4 with four vertices present; the last two have "2.0" and "-1" as an index. The second,
  // 1, 2, 3, is accepted, and its positions show that vertex 0 kept its place: had it been
  // dropped, index 3 would be out of range.
  const std::vector<GLBLoader::PrimitiveSoup> soups = parsePrimitives(document(incomplete));
  ASSERT_EQ(soups.size(), 1u);
  EXPECT_EQ(soups[0].positions, (std::vector<Vec3f>{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));

  // Only the first mesh of an object counts; objects without a mesh or positions give nothing.
  const std::string twoMeshes = "<object><mesh>" + vertices + "</mesh><mesh>" + vertices +
                                "<volume>" + triangle() + "</volume></mesh></object>";
  // The first three fail in the XML itself, the others parse but yield no triangle. "root is the
  // object" lacks the surrounding root, and in "second mesh" the volume sits in the mesh that is
  // not read.
  const struct {
    const char* name;
    std::string xml;
    AMFLoaderError::Case expected;
  } cases[] = {
      {"not xml", "this is not xml", AMFLoaderError::Case::invalidXML},
      {"empty", "", AMFLoaderError::Case::invalidXML},
      {"unclosed", "<amf><object>", AMFLoaderError::Case::invalidXML},
      {"no objects", document(materials), AMFLoaderError::Case::noTrianglesFound},
      {"root is the object", object("<volume>" + triangle() + "</volume>"),
       AMFLoaderError::Case::noTrianglesFound},
      {"index equals the count",
       document(object("<volume>" + triangle("", "", "0", "1", "3") + "</volume>")),
       AMFLoaderError::Case::noTrianglesFound},
      {"second mesh", document(twoMeshes), AMFLoaderError::Case::noTrianglesFound},
      {"no mesh", document("<object>" + red + "</object>"), AMFLoaderError::Case::noTrianglesFound},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.xml), c.expected) << c.name;
  // Each case has its own message key; comparing both texts shows that the two are not mixed up.
  EXPECT_EQ(localizedText(AMFLoaderError(AMFLoaderError::Case::invalidXML), "de"),
            "AMF-Datei konnte nicht gelesen werden.");
  EXPECT_EQ(localizedText(AMFLoaderError(AMFLoaderError::Case::noTrianglesFound), "de"),
            "AMF enthält keine polygonale Mesh-Geometrie.");
}

TEST(AMFLoaderTest, RefusesEntityDeclarationsAndKeepsItsBudgets) {
  // Expanded, b would be ten times the ten letters of a. The parse already ends at the declaration
  // of a, before the reference in the body is reached.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE amf [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><amf>&b;</amf>";
  EXPECT_EQ(failure(laughs), AMFLoaderError::Case::invalidXML);
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE amf [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<amf>&x;</amf>";
  EXPECT_EQ(failure(external), AMFLoaderError::Case::invalidXML);
  // Parameter entities are reported to the same declaration handler, so this stops at the
  // declaration too, ahead of the reference that follows it.
  const std::string parameter =
      "<?xml version=\"1.0\"?><!DOCTYPE amf [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]>"
      "<amf/>";
  EXPECT_EQ(failure(parameter), AMFLoaderError::Case::invalidXML);
  // CDATA contributes nothing, so the index is missing.
  EXPECT_EQ(failure(document(object("<volume><triangle><v1><![CDATA[0]]></v1><v2>1</v2><v3>2</v3>"
                                    "</triangle></volume>"))),
            AMFLoaderError::Case::noTrianglesFound);

  std::string deep;
  // Opens maxDepth + 1 elements, one more than allowed. They are never closed, but the budget is
  // reported rather than the broken XML because parseTree looks at overLimit first.
  for (std::size_t i = 0; i <= maxDepth; ++i) deep += "<a>";
  EXPECT_THROW(parsePrimitives(deep), GLTFPackageResources::ResourceLimit);
}

TEST(AMFLoaderTest, LoadsFilesAndJoinsTheirTriangles) {
  const TestingSupport::ScratchFolder scratch;
  const auto file =
      scratch.write("m.amf", document(object("<volume>" + triangle() + triangle() + "</volume>")));
  EXPECT_EQ(loadPrimitives(file).size(), 2u);
  EXPECT_EQ(loadTriangleSoup(file).indices.size(), 6u);
  // A file that cannot be read is reported by ModelFileError, not as an AMF error.
  EXPECT_THROW(loadPrimitives(scratch.path() / "missing.amf"), ModelFileError);
}

}  // namespace
}  // namespace Tessaria
