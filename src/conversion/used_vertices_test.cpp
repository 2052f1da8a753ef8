// Models are sized and placed by the corners of the triangles they use: a vertex no triangle names
// (far away, huge or infinite) changes nothing, a triangle with a corner that is not finite is
// passed over, and a model left without a usable triangle fails as a corrupt file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_test_support.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;

using Kind = InputSource::Kind;

// The process id and the test's name are part of the folder name, so tests running at the same
// time in separate processes don't write over each other's files.
struct Scratch : TestingSupport::NamedScratchFolder {
  Scratch()
      : NamedScratchFolder(std::string("used-") + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
};

// Runs the whole conversion on one file with a fixed palette and size, so two results can be
// compared as effects of the input alone.
BlockGrid convert(Kind kind, const std::filesystem::path& file) {
  ConversionConfig config;
  config.input = {kind, file};
  config.options.baseBlockID = "stone";
  config.options.paletteBlockIDs = {"stone", "red_wool", "lime_wool", "blue_wool", "white_wool"};
  config.targetMaxEdgeBlocks = 16;
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  return buildGrid(config, paletteBlockIDs(config, &catalog),
                   TestingSupport::conversionServices());
}

// The corners of the fixtures' pyramid, and its six triangles.
const std::vector<std::string> pyramidCorners{"0 0 0", "4 0 0", "4 0 -4", "0 0 -4", "2 3 -2"};
// The first four triangles join each base edge to the tip, corner 4; the last two close the base.
const std::vector<int> pyramidTriangles{0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 2, 1, 0, 3, 2};

using Corners = std::vector<std::string>;
using Triangles = std::vector<int>;

// Corners are written as the given text, so "inf" or "1e10" goes into the file unchanged. OBJ
// counts vertices from 1, hence the + 1: triangle 0 1 4 becomes "f 1 2 5".
std::filesystem::path objFile(const Scratch& scratch, const std::string& name,
                              const Corners& corners, const Triangles& triangles) {
  std::string text;
  for (const std::string& corner : corners) text += "v " + corner + "\n";
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    text += "f " + std::to_string(triangles[t] + 1) + " " + std::to_string(triangles[t + 1] + 1) +
            " " + std::to_string(triangles[t + 2] + 1) + "\n";
  }
  return scratch.write(name + ".obj", text);
}

// PLY indices count from 0, so they go out as they are, each row led by its corner count of 3. The
// header's counts must match the rows that follow, which is why the face count is the index count
// / 3.
std::filesystem::path plyFile(const Scratch& scratch, const std::string& name,
                              const Corners& corners, const Triangles& triangles) {
  std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(corners.size()) +
                     "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                     std::to_string(triangles.size() / 3) +
                     "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const std::string& corner : corners) text += corner + "\n";
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    text += "3 " + std::to_string(triangles[t]) + " " + std::to_string(triangles[t + 1]) + " " +
            std::to_string(triangles[t + 2]) + "\n";
  }
  return scratch.write(name + ".ply", text);
}

// glTF keeps positions as binary floats, so the corner texts are parsed first; std::stof accepts
// inf and nan as well as 1e10.
std::filesystem::path gltfFile(const Scratch& scratch, const std::string& name,
                               const Corners& corners, const Triangles& triangles) {
  TestingSupport::Builder b;
  std::vector<float> values;
  for (const std::string& corner : corners) {
    std::size_t at = 0;
    for (int axis = 0; axis < 3; ++axis) {
      std::size_t used = 0;
      values.push_back(std::stof(corner.substr(at), &used));
      // stof reports how many characters it read, leading space included: in "4 0 -4" the steps
      // are 1, 2 and 3, so each parse begins where the last one ended.
      at += used;
    }
  }
  const int position = b.floats(values, 3, "VEC3");
  const int index = b.indices({triangles.begin(), triangles.end()});
  b.node({{"mesh", b.mesh({{"attributes", {{"POSITION", position}}}, {"indices", index}})}});
  b.scene({0});
  scratch.write(name + ".bin", b.binBytes());
  return scratch.write(name + ".gltf", b.gltf(name + ".bin"));
}

struct Format {
  Kind kind;
  const char* name;
  std::filesystem::path (*write)(const Scratch&, const std::string&, const Corners&,
                                 const Triangles&);
};

const std::vector<Format> formats{
    {Kind::obj, "obj", objFile}, {Kind::ply, "ply", plyFile}, {Kind::gltf, "gltf", gltfFile}};

BlockGrid convertWritten(const Scratch& scratch, const Format& format, const std::string& name,
                         const Corners& corners, const Triangles& triangles) {
  return convert(format.kind, format.write(scratch, name, corners, triangles));
}

TEST(UsedVertices, AStrayVertexNoTriangleUsesChangesNothing) {
  Scratch scratch;
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    const BlockGrid plain =
        convertWritten(scratch, format, "plain", pyramidCorners, pyramidTriangles);
    // A plain result with hardly any blocks would let the comparisons below pass without showing
    // anything.
    ASSERT_GT(plain.blocks.size(), 100u);
    // Were the first stray counted, the longest side would grow from 4 to 1000 and the pyramid
    // would shrink 250 times; the last one pulls along y, which would disturb the model's height
    // range instead.
    for (const std::string stray : {"1000 0 0", "1e10 0 0", "inf 0 0", "0 -1e30 0"}) {
      SCOPED_TRACE(stray);
      Corners corners = pyramidCorners;
      corners.push_back(stray);
      EXPECT_EQ(convertWritten(scratch, format, "stray", corners, pyramidTriangles).blocks,
                plain.blocks);
    }
  }
}

TEST(UsedVertices, TrianglesWithACornerThatIsNotFiniteArePassedOver) {
  Scratch scratch;
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    const BlockGrid plain =
        convertWritten(scratch, format, "plain", pyramidCorners, pyramidTriangles);
    // A seventh triangle reaching an infinite corner.
    Corners corners = pyramidCorners;
    corners.push_back("0 inf 0");
    Triangles triangles = pyramidTriangles;
    // Index 5 is the corner just added after the pyramid's 0 to 4. Corners 0 and 1 already belong
    // to the base, so passing over this triangle takes nothing from the box.
    triangles.insert(triangles.end(), {0, 1, 5});
    EXPECT_EQ(convertWritten(scratch, format, "reaching", corners, triangles).blocks, plain.blocks);
  }
}

TEST(UsedVertices, AModelWithoutAFiniteTriangleIsCorrupt) {
  Scratch scratch;
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    for (const char* value : {"inf", "nan"}) {
      const std::string v(value);
      // Each of the first three corners is broken on one axis and the fourth on all three, so
      // neither triangle has a usable corner and every axis is tried.
      const Corners corners{v + " 0 0", "0 " + v + " 0", "0 0 " + v, v + " " + v + " " + v};
      EXPECT_THROW(convertWritten(scratch, format, "broken", corners, {0, 1, 2, 1, 2, 3}),
                   CorruptFileError)
          << value;
    }
  }
}

}  // namespace
}  // namespace Tessaria
