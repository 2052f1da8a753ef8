#include "importers/mesh/x3d_loader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "importers/mesh/importers_test_support.hpp"

namespace tessaria {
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

TEST(X3DLoaderTest, AQuadInARedShapeBecomesOneFanRecord) {
  for (const std::string prefix : {"", "x3d:"}) {
    const std::string shape = "<" + prefix + "Shape>" + red +
                              faceSet("coordIndex=\"0 1 2 3 -1\"", quad) + "</" + prefix + "Shape>";
    const auto records = read(scene("<Transform translation=\"5 5 5\">" + shape + "</Transform>"));
    ASSERT_EQ(records.size(), 1u) << prefix;
    EXPECT_EQ(records[0].positions.size(), 4u);
    // Transforms do not move the coordinates.
    EXPECT_EQ(records[0].positions[2], (Vec3f{1, 1, 0}));
    EXPECT_EQ(records[0].indices, (std::vector<std::int64_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(records[0].baseColor, (ColorRGBA{1, 0, 0, 1}));
  }
}

TEST(X3DLoaderTest, CutsPolygonsAndDropsTheUnusableOnes) {
  const auto count = [](const std::string& coordIndex, const std::string& points) {
    return read(
               scene("<Shape>" + faceSet("coordIndex=\"" + coordIndex + "\"", points) + "</Shape>"))
        .size();
  };
  const std::string six = "0 0 0 1 0 0 0 1 0 0 0 1 1 1 0 1 0 1";
  EXPECT_EQ(count("0 1 2", six), 1u);
  EXPECT_EQ(count("0 1 2 -1 -1 3 4 5", six), 2u);
  EXPECT_EQ(count("0 1 6 -1 3 4 5", six), 1u);
  EXPECT_EQ(count("0 1 -2 -1 3 4 5 -1 0 1", six), 1u);
  EXPECT_EQ(count("0 1 2", "0 0 0, 1 0 0, 0 1 0"), 1u);
  // Seven numbers give two points.
  EXPECT_EQ(
      failure(scene("<Shape>" + faceSet("coordIndex=\"0 1 2\"", "0 0 0 1 0 0 7") + "</Shape>")),
      "x3d.noTriangles");
}

TEST(X3DLoaderTest, ChoosesMaterialVertexAndPolygonColours) {
  const auto colors = [](const std::string& shape) {
    std::vector<ColorRGBA> out;
    for (const auto& record : read(scene("<Shape>" + shape + "</Shape>"))) {
      out.push_back(record.baseColor);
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
  // One list read again for every Shape around it runs into the number budget.
  std::string shapes;
  std::string ends;
  for (int i = 0; i < 200; ++i) {
    shapes += "<Shape>";
    ends += "</Shape>";
  }
  std::string indices;
  for (int i = 0; i < 100'000; ++i) indices += "9 9 9 -1 ";
  EXPECT_EQ(failure(scene(shapes + faceSet("coordIndex=\"" + indices + "\"", quad) + ends)),
            "limit");
}

TEST(X3DLoaderTest, FlattensTwoTrianglesAndRefusesOversizedFiles) {
  importers_test::ScratchFolder folder;
  const auto file = folder.write(
      "two.x3d",
      scene("<Shape>" + faceSet("coordIndex=\"0 1 2 -1 1 3 2\"", "0 0 0 1 0 0 0 1 0 1 1 0") +
            "</Shape>"));
  const SurfaceVoxelizer::TriangleSoup soup = X3DLoader::loadTriangleSoup(file);
  EXPECT_EQ(soup.positions.size(), 6u);
  EXPECT_EQ(soup.indices, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  const auto large = folder.path() / "large.x3d";
  { std::ofstream(large) << "<X3D>"; }
  std::filesystem::resize_file(large, 33 * 1024 * 1024);
  EXPECT_THROW(X3DLoader::loadPrimitives(large), GLTFPackageResources::ResourceLimit);
}

}  // namespace
}  // namespace tessaria
