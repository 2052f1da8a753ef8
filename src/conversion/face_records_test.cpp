// The OFF, X3D and 3MF readers hand the conversion one record per mesh with facet colours; the
// colour cells must be those of one flat-coloured record per triangle, the same triangles in the
// same order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/color_cells.hpp"
#include "importers/mesh/off_loader.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/three_mf_test_files.hpp"
#include "importers/mesh/x3d_loader.hpp"
#include "importers/mesh/mesh_number_text.hpp"

namespace Tessaria::ModelExportService {
namespace {

// Every triangle of the records as a record of its own, with the colour it has in them.
std::vector<TriangleSoup> oneRecordPerTriangle(const std::vector<TriangleSoup>& records) {
  std::vector<TriangleSoup> out;
  for (const TestingSupport::ReadTriangle& triangle : TestingSupport::trianglesOf(records)) {
    out.push_back(polygonSoup({triangle.corners.begin(), triangle.corners.end()}, triangle.color));
  }
  return out;
}

// Faces of several colours, a concave one among them, and a run of faces of one colour.
const std::string coloredOFF =
    "COFF 7 5 0\n"
    "0 0 0 255 0 0\n4 0 0 0 255 0\n4 4 0 0 0 255\n0 4 0\n2 2 3\n2 1 0\n3 5 1 255 255 0\n"
    "4 0 1 2 3\n3 0 1 4 0.2 0.4 0.6\n3 1 2 4 0.2 0.4 0.6\n5 0 5 1 6 4 1 1 1\n3 3 0 4\n";

const std::string coloredX3D =
    "<X3D><Scene><Shape><Appearance><Material diffuseColor=\"0.3 0.3 0.3\"/></Appearance>"
    "<IndexedFaceSet colorPerVertex=\"false\" colorIndex=\"0 1 1 0\" "
    "coordIndex=\"0 1 2 3 -1 0 1 4 -1 1 2 4 -1 0 4 5 1 -1\">"
    "<Coordinate point=\"0 0 0 4 0 0 4 4 0 0 4 0 2 2 3 2 1 0\"/>"
    "<Color color=\"1 0 0 0 0.5 1\"/></IndexedFaceSet></Shape>"
    "<Transform translation=\"5 0 0\"><Shape><IndexedFaceSet coordIndex=\"0 1 2 -1 0 2 3\">"
    "<Coordinate point=\"0 0 0 1 0 1 1 1 2 0 1 0\"/><Color color=\"1 1 0 0 1 1 1 0 1 0 0 0\"/>"
    "</IndexedFaceSet></Shape></Transform></Scene></X3D>";

std::string coloredThreeMF() {
  const std::string resources =
      "<basematerials id=\"5\"><base name=\"red\" displaycolor=\"#FF0000\"/>"
      "<base name=\"blue\" displaycolor=\"#0000FF\"/></basematerials>"
      "<object id=\"1\" type=\"model\" pid=\"5\" pindex=\"0\"><mesh><vertices>"
      "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"4\" y=\"0\" z=\"0\"/>"
      "<vertex x=\"4\" y=\"4\" z=\"0\"/><vertex x=\"2\" y=\"2\" z=\"3\"/></vertices><triangles>"
      "<triangle v1=\"0\" v2=\"1\" v3=\"3\"/><triangle v1=\"1\" v2=\"2\" v3=\"3\" pid=\"5\" "
      "p1=\"1\"/><triangle v1=\"2\" v2=\"0\" v3=\"3\"/><triangle v1=\"0\" v2=\"2\" v3=\"1\" "
      "p1=\"1\"/></triangles></mesh></object>"
      "<object id=\"2\" type=\"model\"><components><component objectid=\"1\"/>"
      "<component objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 3 0 1\"/></components></object>";
  return TestingSupport::package(
      TestingSupport::modelPart(resources, "<item objectid=\"2\"/>"));
}

TEST(FaceRecordsTest, ColourCellsMatchThoseOfOneRecordPerTriangle) {
  TestingSupport::ScratchFolder folder;
  const struct {
    const char* name;
    std::vector<TriangleSoup> records;
  } cases[] = {
      {"OFF", OFFLoader::parsePrimitives(coloredOFF, false)},
      {"X3D", X3DLoader::parsePrimitives(coloredX3D)},
      {"3MF", ThreeMFLoader::loadPrimitives(folder.write("colored.3mf", coloredThreeMF()))},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.records.empty()) << c.name;
    EXPECT_EQ(c.records.front().coloring, SoupColoring::facet) << c.name;
    const std::vector<TriangleSoup> split = oneRecordPerTriangle(c.records);
    ASSERT_GT(split.size(), c.records.size()) << c.name;
    for (const std::int64_t size : {5, 16, 33}) {
      const std::vector<SampledCell> cells = averagedCells(c.records, size, nullptr);
      EXPECT_FALSE(cells.empty()) << c.name;
      EXPECT_EQ(cells, averagedCells(split, size, nullptr)) << c.name << " at size " << size;
    }
  }
}

}  // namespace
}  // namespace Tessaria::ModelExportService
