#include "importers/mesh/x3d_loader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/mesh/importers_test_support.hpp"

namespace Tessaria {
namespace {

std::string scene(const std::string& shapes) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.2//EN\" "
         "\"x3d-3.2.dtd\">\n<X3D><Scene>" +
         shapes + "</Scene></X3D>";
}

std::string faceSet(const std::string& attributes, const std::string& points,
                    const std::string& inner = "") {
  return "<IndexedFaceSet " + attributes + "><Coordinate point=\"" + points + "\"/>" + inner +
         "</IndexedFaceSet>";
}

const std::string red = "<Appearance><Material diffuseColor=\"1 0 0\"/></Appearance>";
const std::string quad = "0 0 0 1 0 0 1 1 0 0 1 0";

std::vector<GLBLoader::PrimitiveSoup> read(const std::string& text) {
  return X3DLoader::parsePrimitives(text);
}

std::string failure(const std::string& text) {
  try {
    X3DLoader::parsePrimitives(text);
    return "ok";
  } catch (const X3DLoader::X3DLoaderError& error) {
    return error.key();
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "limit";
  }
}

TEST(X3DLoaderTest, AQuadInARedShapeBecomesOneRecord) {
  for (const std::string prefix : {"", "x3d:"}) {
    const std::string shape = "<" + prefix + "Shape>" + red +
                              faceSet("coordIndex=\"0 1 2 3 -1\"", quad) + "</" + prefix + "Shape>";
    const auto records = read(scene("<Group>" + shape + "</Group>"));
    ASSERT_EQ(records.size(), 1u) << prefix;
    EXPECT_EQ(records[0].positions.size(), 4u);
    EXPECT_EQ(records[0].positions[2], (Vec3f{1, 1, 0}));
    EXPECT_EQ(records[0].indices, (std::vector<std::uint32_t>{3, 0, 1, 1, 2, 3}));
    EXPECT_EQ(records[0].baseColor, (ColorRGBA{1, 0, 0, 1}));
  }
}

TEST(X3DLoaderTest, CutsPolygonsAndDropsTheUnusableOnes) {
  const auto count = [](const std::string& coordIndex, const std::string& points) {
    return TestingSupport::trianglesOf(
               read(scene("<Shape>" + faceSet("coordIndex=\"" + coordIndex + "\"", points) +
                          "</Shape>")))
        .size();
  };
  const std::string six = "0 0 0 1 0 0 0 1 0 0 0 1 1 1 0 1 0 1";
  EXPECT_EQ(count("0 1 2", six), 1u);
  EXPECT_EQ(count("0 1 2 -1 -1 3 4 5", six), 2u);
  EXPECT_EQ(count("0 1 6 -1 3 4 5", six), 1u);
  EXPECT_EQ(count("0 1 -2 -1 3 4 5 -1 0 1", six), 1u);
  EXPECT_EQ(count("0 1 2", "0 0 0, 1 0 0, 0 1 0"), 1u);
  // Index tokens beyond the digit fast path: signs, long digit runs, values past 32 bits (which
  // name no point, whatever their low bits) and words that are no integers.
  EXPECT_EQ(count("+0 -0 2", six), 1u);
  EXPECT_EQ(count("0000000000 0000000001 2", six), 1u);
  EXPECT_EQ(count("0 1 4294967298 -1 3 4 5", six), 1u);
  EXPECT_EQ(count("0 1 -4294967295 -1 3 4 5", six), 1u);
  EXPECT_EQ(count("0 1 99999999999999999999 -1 3 4 5", six), 1u);
  EXPECT_EQ(count("0 1 2x -1 3 4 5", six), 1u);
  // Seven numbers give two points.
  EXPECT_EQ(
      failure(scene("<Shape>" + faceSet("coordIndex=\"0 1 2\"", "0 0 0 1 0 0 7") + "</Shape>")),
      "x3d.noTriangles");
}

TEST(X3DLoaderTest, ReadsPointsWrittenInAnyFloatForm) {
  // Short decimals and the forms read the general way, in one list; a word that is no number is
  // skipped.
  const auto records = read(scene(
      "<Shape>" +
      faceSet("coordIndex=\"0 1 2\"", "1e0 -0 0.5 -.5 12345678 2. 0x10 1.5.2 3 .25,-1.0\t1234567") +
      "</Shape>"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions,
            (std::vector<Vec3f>{{1, -0.0f, 0.5f}, {-0.5f, 12345678, 2}, {16, 3, 0.25f}}));
  EXPECT_TRUE(std::signbit(records[0].positions[0].y));
}

TEST(X3DLoaderTest, ConcaveFacesKeepTheirNotch) {
  // An L of area 3 whose notch is the square (1, 1)-(2, 2); a fan from the first corner covers it.
  const auto records = read(scene(
      "<Shape>" + faceSet("coordIndex=\"0 1 2 3 4 5 -1\"", "0 0 0 2 0 0 2 1 0 1 1 0 1 2 0 0 2 0") +
      "</Shape>"));
  ASSERT_EQ(records.size(), 1u);
  const auto& p = records[0].positions;
  const auto& indices = records[0].indices;
  ASSERT_EQ(indices.size(), 12u);
  float area = 0;
  for (std::size_t t = 0; t < indices.size(); t += 3) {
    const Vec3f &a = p[indices[t]], &b = p[indices[t + 1]], &c = p[indices[t + 2]];
    area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    EXPECT_FALSE((a.x + b.x + c.x) / 3 > 1 && (a.y + b.y + c.y) / 3 > 1)
        << "a triangle covers the notch";
  }
  EXPECT_FLOAT_EQ(area, 3.0f);
}

TEST(X3DLoaderTest, ChoosesMaterialVertexAndPolygonColours) {
  const auto colors = [](const std::string& shape) {
    std::vector<ColorRGBA> out;
    for (const auto& triangle :
         TestingSupport::trianglesOf(read(scene("<Shape>" + shape + "</Shape>")))) {
      out.push_back(triangle.color);
    }
    return out;
  };
  const std::string tris = "0 0 0 1 0 0 0 1 0";
  EXPECT_EQ(colors("<Material diffuseColor=\"2 0.5 -1\"/>" + faceSet("coordIndex=\"0 1 2\"", tris)),
            (std::vector<ColorRGBA>{{1, 0.5f, 0, 1}}));
  EXPECT_EQ(colors("<Material/>" + faceSet("coordIndex=\"0 1 2\"", tris)),
            (std::vector<ColorRGBA>{defaultImportColor}));
  // Per vertex: the mean of the corners that have a colour.
  EXPECT_EQ(colors(faceSet("coordIndex=\"0 1 2\"", tris, "<Color color=\"1 0 0 0 0 1\"/>")),
            (std::vector<ColorRGBA>{{0.5f, 0, 0.5f, 1}}));
  // Per polygon, any case of "false": colorIndex first, then the polygon's number.
  const std::string three = "coordIndex=\"0 1 2 -1 0 1 2 -1 0 1 2\" colorPerVertex=\"FALSE\"";
  EXPECT_EQ(
      colors(red + faceSet(three + " colorIndex=\"1 0\"", tris, "<Color color=\"0 1 0 0 0 1\"/>")),
      (std::vector<ColorRGBA>{{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}}));
  EXPECT_EQ(colors(faceSet(three + " colorIndex=\"1 0\"", tris,
                           "<Color color=\"0 1 0 0 0 1 1 1 1\"/>"))[2],
            (ColorRGBA{1, 1, 1, 1}));
}

TEST(X3DLoaderTest, RefusesBrokenDocumentsAndScenesWithoutFaceSets) {
  EXPECT_EQ(failure("<X3D><Scene>"), "x3d.invalidXML");
  EXPECT_EQ(failure(""), "x3d.invalidXML");
  EXPECT_EQ(failure("<!DOCTYPE X3D [<!ENTITY big \"0 1 2\">]><X3D/>"), "x3d.invalidXML");
  EXPECT_EQ(failure(scene("<Shape><Box size=\"1 1 1\"/></Shape>")), "x3d.noTriangles");
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<Group>";
  EXPECT_EQ(failure("<X3D>" + deep + "</X3D>"), "limit");
  // One list read again for every use of its Shape runs into the number budget.
  std::string indices;
  for (int i = 0; i < 100'000; ++i) indices += "9 9 9 -1 ";
  std::string uses;
  for (int i = 0; i < 200; ++i) uses += "<Shape USE=\"s\"/>";
  EXPECT_EQ(failure(scene("<Shape DEF=\"s\">" + faceSet("coordIndex=\"" + indices + "\"", quad) +
                          "</Shape>" + uses)),
            "limit");
  // Groups that each use the one before twice would be walked 2^40 times: the walk has a budget.
  std::string doubling =
      "<Group DEF=\"g0\"><Shape>" + faceSet("coordIndex=\"0 1 2\"", quad) + "</Shape></Group>";
  for (int i = 1; i <= 40; ++i) {
    const std::string before = std::string("g").append(std::to_string(i - 1));
    doubling += "<Group DEF=\"g" + std::to_string(i) + "\"><Group USE=\"" + before +
                "\"/><Group USE=\"" + before + "\"/></Group>";
  }
  EXPECT_EQ(failure(scene(doubling)), "limit");
  // A node that uses what holds it, or what comes later, or a node of another kind, stands for
  // nothing.
  EXPECT_EQ(failure(scene("<Group DEF=\"a\"><Group USE=\"a\"/></Group>")), "x3d.noTriangles");
  const auto records = read(
      scene("<Shape>" + faceSet("coordIndex=\"0 1 2\"", quad) +
            "</Shape><Shape><IndexedFaceSet coordIndex=\"0 1 2\"><Coordinate USE=\"later\"/>"
            "</IndexedFaceSet></Shape><Shape><IndexedFaceSet coordIndex=\"0 1 2\"><Coordinate "
            "USE=\"other\"/></IndexedFaceSet></Shape><Group DEF=\"other\"/><Shape><IndexedFaceSet "
            "coordIndex=\"0 1 2\"><Coordinate DEF=\"later\" point=\"" +
            quad + "\"/></IndexedFaceSet></Shape>"));
  EXPECT_EQ(records.size(), 2u);
}

// One triangle whose first corner is `point`, inside `around` (an opening tag and its end).
std::vector<GLBLoader::PrimitiveSoup> triangleIn(const std::string& open, const std::string& close,
                                                 const std::string& point) {
  return read(scene(open + "<Shape>" + faceSet("coordIndex=\"0 1 2\"", point + " 9 0 0 0 9 0") +
                    "</Shape>" + close));
}

TEST(X3DLoaderTest, AppliesTransformsAroundShapes) {
  const struct {
    const char* attributes;
    const char* point;
    Vec3f expected;
  } cases[] = {
      {"translation=\"5 6 7\"", "1 1 1", {6, 7, 8}},
      {"rotation=\"0 0 1 1.5707963\"", "1 0 0", {0, 1, 0}},
      {"rotation=\"0 0 2 1.5707963\"", "1 0 0", {0, 1, 0}},
      {"rotation=\"0 0 0 1\"", "1 2 3", {1, 2, 3}},
      {"scale=\"2 3 4\"", "1 1 1", {2, 3, 4}},
      {"scale=\"2 3 4\" center=\"1 1 1\"", "2 2 2", {3, 4, 5}},
      {"rotation=\"0 0 1 3.1415927\" center=\"1 0 0\"", "2 0 0", {0, 0, 0}},
      // Scaled along the diagonal: (1, 1) doubles, (1, -1) stays.
      {"scale=\"2 1 1\" scaleOrientation=\"0 0 1 0.78539816\"", "1 1 0", {2, 2, 0}},
      {"scale=\"2 1 1\" scaleOrientation=\"0 0 1 0.78539816\"", "1 -1 0", {1, -1, 0}},
      {"translation=\"1 0 0\" scale=\"2 2 2\" rotation=\"0 1 0 1.5707963\"", "1 0 0", {1, 0, -2}},
  };
  for (const auto& c : cases) {
    const auto records =
        triangleIn(std::string("<Transform ") + c.attributes + ">", "</Transform>", c.point);
    ASSERT_EQ(records.size(), 1u) << c.attributes;
    const Vec3f& p = records[0].positions[0];
    EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.attributes;
    EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.attributes;
    EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.attributes;
  }
  // Nested transforms apply the inner one first.
  const auto nested =
      triangleIn("<Transform translation=\"1 0 0\"><Group><Transform scale=\"2 2 2\">",
                 "</Transform></Group></Transform>", "1 1 1");
  EXPECT_EQ(nested.at(0).positions[0], (Vec3f{3, 2, 2}));
}

TEST(X3DLoaderTest, ResolvesTheUsesOfNodesItReads) {
  // The way a common modeller writes shapes: every one after the first uses the first one's
  // coordinates and appearance.
  const std::string first =
      "<Shape><Appearance DEF=\"look\"><Material diffuseColor=\"1 0 0\"/>"
      "</Appearance><IndexedFaceSet coordIndex=\"0 1 2 3\"><Coordinate "
      "DEF=\"points\" point=\"" +
      quad + "\"/></IndexedFaceSet></Shape>";
  const std::string second =
      "<Shape><Appearance USE=\"look\"/><IndexedFaceSet coordIndex=\"0 1 2\">"
      "<Coordinate USE=\"points\"/></IndexedFaceSet></Shape>";
  const auto records = read(scene(first + second));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].positions, (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
  EXPECT_EQ(records[1].baseColor, (ColorRGBA{1, 0, 0, 1}));

  // Shapes that share one large Coordinate node read its points once: 40 readings of its
  // 600,000 numbers would pass the number budget.
  std::string many;
  for (int i = 0; i < 200'000; ++i) many += "0 0 0 ";
  std::string sharing =
      "<Shape><IndexedFaceSet coordIndex=\"0 1 2\"><Coordinate DEF=\"big\" "
      "point=\"" +
      many + "1 0 0 0 1 0\"/></IndexedFaceSet></Shape>";
  for (int i = 0; i < 40; ++i) {
    sharing +=
        "<Shape><IndexedFaceSet coordIndex=\"200000 200001 0\"><Coordinate USE=\"big\"/>"
        "</IndexedFaceSet></Shape>";
  }
  EXPECT_EQ(read(scene(sharing)).size(), 41u);

  // A used Shape and a used Group, each under a transform of their own.
  const auto moved =
      read(scene("<Shape DEF=\"s\">" + red + faceSet("coordIndex=\"0 1 2\"", quad) +
                 "</Shape><Transform translation=\"10 0 0\"><Shape USE=\"s\"/>"
                 "</Transform><Group DEF=\"g\"><Shape USE=\"s\"/></Group>"
                 "<Transform translation=\"0 10 0\"><Group USE=\"g\"/></Transform>"));
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[1].positions[1], (Vec3f{11, 0, 0}));
  EXPECT_EQ(moved[1].baseColor, (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ(moved[2].positions[1], (Vec3f{1, 0, 0}));
  EXPECT_EQ(moved[3].positions[1], (Vec3f{1, 10, 0}));

  // A used material and colours.
  const auto colored = read(scene(
      "<Shape><Appearance><Material DEF=\"m\" diffuseColor=\"0 1 0\"/></Appearance>" +
      faceSet("coordIndex=\"0 1 2\"", quad, "<Color DEF=\"c\" color=\"0 0 1 0 0 1 0 0 1\"/>") +
      "</Shape><Shape><Appearance><Material USE=\"m\"/></Appearance>" +
      faceSet("coordIndex=\"0 1 2\"", quad) + "</Shape><Shape>" +
      faceSet("coordIndex=\"0 1 2\"", quad, "<Color USE=\"c\"/>") + "</Shape>"));
  ASSERT_EQ(colored.size(), 3u);
  EXPECT_EQ(colored[0].baseColor, (ColorRGBA{0, 0, 1, 1}));
  EXPECT_EQ(colored[1].baseColor, (ColorRGBA{0, 1, 0, 1}));
  EXPECT_EQ(colored[2].baseColor, (ColorRGBA{0, 0, 1, 1}));
}

TEST(X3DLoaderTest, ReadsColorRGBAAsColoursWithAlpha) {
  const std::string tris = "0 0 0 1 0 0 0 1 0";
  const auto perVertex = read(scene(
      "<Shape>" +
      faceSet("coordIndex=\"0 1 2\"", tris, "<ColorRGBA color=\"1 0 0 1 1 0 0 0.5 1 0 0 0\"/>") +
      "</Shape>"));
  ASSERT_EQ(perVertex.size(), 1u);
  EXPECT_EQ(perVertex[0].baseColor, (ColorRGBA{1, 0, 0, 0.5f}));
  const auto perPolygon =
      read(scene("<Shape>" +
                 faceSet("coordIndex=\"0 1 2 -1 0 1 2\" colorPerVertex=\"false\"", tris,
                         "<ColorRGBA color=\"0 1 0 0.25 0 0 1 0.75\"/><Color color=\"1 1 1\"/>") +
                 "</Shape>"));
  // The face set's polygons in one record, with facet colours.
  ASSERT_EQ(perPolygon.size(), 1u);
  EXPECT_EQ(perPolygon[0].coloring, SoupColoring::facet);
  EXPECT_EQ(perPolygon[0].triangleColors,
            (std::vector<ColorRGBA>{{0, 1, 0, 0.25f}, {0, 0, 1, 0.75f}}));
}

TEST(X3DLoaderTest, FlattensTwoTrianglesAndRefusesOversizedFiles) {
  TestingSupport::ScratchFolder folder;
  const auto file = folder.write(
      "two.x3d",
      scene("<Shape>" + faceSet("coordIndex=\"0 1 2 -1 1 3 2\"", "0 0 0 1 0 0 0 1 0 1 1 0") +
            "</Shape>"));
  const SurfaceVoxelizer::TriangleSoup soup = X3DLoader::loadTriangleSoup(file);
  EXPECT_EQ(soup.positions.size(), 6u);
  EXPECT_EQ(soup.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  // A text above 32 MiB is read (this one is no XML); one above the model files' cap is refused
  // before it is read.
  const auto large = folder.path() / "large.x3d";
  { std::ofstream(large) << "<X3D>"; }
  std::filesystem::resize_file(large, 33 * 1024 * 1024);
  EXPECT_THROW(X3DLoader::loadPrimitives(large), X3DLoader::X3DLoaderError);
  std::filesystem::resize_file(large, X3DLoader::maxFileBytes + 1);
  EXPECT_THROW(X3DLoader::loadPrimitives(large), ModelFileError);
}


// Lists of several MiB are read in parts on the conversion's workers: the points and corners are
// those of the whole list in order (tokens that are no number skipped, commas and line ends
// between them), on one worker and on several alike.
TEST(X3DLoaderTest, LongListsReadInPartsAsAWhole) {
  std::string points;
  std::vector<Vec3f> read3;
  std::uint32_t state = 11;
  char number[32];
  for (int p = 0; points.size() < 4'600'000; ++p) {
    float xyz[3];
    for (float& value : xyz) {
      state = state * 1664525u + 1013904223u;
      std::snprintf(number, sizeof number, (state & 1) ? "%.9g" : "%.4e",
                    (static_cast<double>(state >> 8) / (1 << 24) - 0.5) * 4);
      value = std::strtof(number, nullptr);
      points += number;
      points += (state & 6) == 0 ? "\n" : " ";
    }
    points += p % 5 == 0 ? ", " : p % 1001 == 0 ? "nonsense " : "";
    read3.push_back({xyz[0], xyz[1], xyz[2]});
  }
  const auto count = static_cast<std::uint32_t>(read3.size());
  std::string corners;
  std::vector<Vec3f> expected;
  for (std::uint32_t t = 0; corners.size() < 4'600'000; ++t) {
    const std::uint32_t a = (t * 7) % count, b = (t * 13 + 1) % count, c = (t * 29 + 2) % count;
    if (a == b || b == c || a == c) continue;
    corners += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " -1 ";
    expected.insert(expected.end(), {read3[a], read3[b], read3[c]});
  }
  const std::string text = scene("<Shape>" + faceSet("coordIndex=\"" + corners + "\"", points) +
                                 "</Shape>");
  TaskRunner runner(4);
  for (const std::size_t workers : {1u, 5u}) {
    const ConversionWorkerScope scope(workers, &runner);
    const auto records = read(text);
    ASSERT_EQ(records.size(), 1u) << workers;
    ASSERT_EQ(records[0].positions.size(), expected.size()) << workers;
    EXPECT_TRUE(records[0].positions == expected) << workers;
  }
}

}  // namespace
}  // namespace Tessaria
