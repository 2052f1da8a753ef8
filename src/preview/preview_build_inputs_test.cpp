/*
 * Pins the preview's small pure functions to literal expected results: key texts, cell sets,
 * triangle positions, boxes and size estimates. The helpers build inputs in memory: fileMode fills
 * a mode with a kind and a path, and binarySTL writes its records through putF32 and putU32. Table
 * tests run their rows through a single loop, with a case's path, text or size added to many
 * failure messages. The plate test alone changes the state of the running task, so its cancelled
 * calls stand at its end.
 */
#include "preview/preview_build_inputs.hpp"

#include <gtest/gtest.h>

#include "core/model_statistics.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using Kind = PreviewModeKind;

PreviewMode fileMode(Kind kind, const std::string& path) {
  PreviewMode mode;
  mode.kind = kind;
  mode.url = path;
  return mode;
}

// Shifts the low byte out first whatever the host's byte order, because binary STL is
// little-endian: 1 becomes the bytes 01 00 00 00.
void putU32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Takes the float's bit pattern, not its numeric value, so 1.0f is written as 0x3F800000. Going
// through putU32 gives both kinds of number the same byte order.
void putF32(std::string& bytes, float value) { putU32(bytes, std::bit_cast<std::uint32_t>(value)); }

// A binary file of the given triangles (normal first, then three corners).
std::string binarySTL(const std::vector<std::array<Vec3f, 4>>& facets, std::uint32_t count) {
  // The 80 bytes are filler. With the 4-byte count after them, the first facet starts at byte 84.
  std::string bytes(80, 'h');
  // The count is written as given and not taken from facets.size(), so that a test can declare
  // more facets than the bytes hold.
  putU32(bytes, count);
  for (const auto& facet : facets) {
    for (const Vec3f& v : facet) {
      putF32(bytes, v.x);
      putF32(bytes, v.y);
      putF32(bytes, v.z);
    }
    // Two attribute bytes complete the 50-byte record: four vectors of 12 bytes plus 2. The
    // explicit length matters, since a plain "\0\0" literal would be read as an empty C string and
    // add nothing.
    bytes += std::string(2, '\0');
  }
  return bytes;
}

// Colours appear in keys as the decimal form of their bits: 0.5f is 0x3F000000, or 1056964608,
// 1.0f is 0x3F800000, or 1065353216, and 0 is 0.
TEST(PreviewBuildInputs, BaseGridKeysNameFileSizeAndPaletteAndOnlyTheSTLBase) {
  const PaletteColorOption grey{"minecraft:stone", {0.5f, 0.5f, 0.5f, 1}};
  const PaletteColorOption red{"red_wool[x=1]", {1, 0, 0, 1}};
  struct Case {
    PreviewMode mode;
    std::int64_t size;
    std::vector<PaletteColorOption> options;
    std::optional<std::string> base;
    std::optional<std::string> key;
  };
  // The rows separate the STL rules from the others. An STL without a base block gets
  // minecraft:stone, and still has a key when the option list is empty. The 3mf row is given a
  // base block that must not show in its key, and its options keep the order red, grey as listed.
  const std::vector<Case> cases = {
      {fileMode(Kind::glbVoxels, "/tmp/m.glb"), 64, {grey}, std::nullopt,
       "glb:/tmp/m.glb|64|minecraft:stone:1056964608:1056964608:1056964608:1065353216"},
      {fileMode(Kind::stlVoxels, "/tmp/m.stl"), 32, {}, std::nullopt,
       "stl:/tmp/m.stl|base:minecraft:stone|32|"},
      {fileMode(Kind::stlVoxels, "/tmp/m.stl"), 2, {grey}, "minecraft:dirt",
       "stl:/tmp/m.stl|base:minecraft:dirt|2|minecraft:stone:1056964608:1056964608:1056964608:"
       "1065353216"},
      {fileMode(Kind::threeMFVoxels, "/a b.3mf"), 5, {red, grey}, "minecraft:dirt",
       "3mf:/a b.3mf|5|red_wool[x=1]:1065353216:0:0:1065353216|minecraft:stone:1056964608:"
       "1056964608:1056964608:1065353216"},
      {fileMode(Kind::objVoxels, "/tmp/m.obj"), 64, {}, std::nullopt, std::nullopt},
      {fileMode(Kind::stl, "/tmp/m.stl"), 64, {grey}, std::nullopt, std::nullopt},
      {fileMode(Kind::fixedGrid, ""), 64, {grey}, std::nullopt, std::nullopt},
      {fileMode(Kind::syntheticPlate, ""), 64, {grey}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(baseGridCacheKey(c.mode, c.size, c.options, c.base), c.key) << c.mode.url;
  }
}

TEST(PreviewBuildInputs, ThePlateIsASquareOfAtMostAMillionCells) {
  const ConversionRasterBudget budget;
  // 1,024 × 1,024 is exactly 1,048,576, so the limit itself must still be accepted.
  const BlockWorld big = makeSyntheticPlateWorld(1'024, budget);
  EXPECT_EQ(big.solid.size(), 1'048'576u);
  EXPECT_EQ(big.bounds.min, (V3i{0, 0, 0}));
  EXPECT_EQ(big.bounds.max, (V3i{1023, 0, 1023}));
  // Sizes below 1 are raised to 1, so 0 and −3 give the same single cell as 1.
  for (const std::int64_t size : {0, -3, 1}) {
    const BlockWorld single = makeSyntheticPlateWorld(size, budget);
    ASSERT_EQ(single.solid.size(), 1u) << size;
    EXPECT_TRUE(single.solid.contains({0, 0, 0}));
  }
  // 1,025² is 1,050,625, the first square over the limit. The square of 3,037,000,500 no longer
  // fits in a signed 64-bit integer, so the size has to be refused without relying on that
  // product.
  for (const std::int64_t size : {std::int64_t{1'025}, std::int64_t{3'037'000'500},
                                  std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_THROW(makeSyntheticPlateWorld(size, budget), ConversionRasterBudget::Exceeded) << size;
  }
  // A budget that has already tripped stops even a plate of four cells.
  ConversionRasterBudget tripped;
  tripped.exceeded = true;
  EXPECT_THROW(makeSyntheticPlateWorld(2, tripped), ConversionRasterBudget::Exceeded);

  std::stop_source stop;
  stop.request_stop();
  // The scope lasts to the end of the test, so whatever needs a running task has to come before
  // it. The big plate was built earlier and has cells, which means the empty mesh below can only
  // come from the cancellation.
  const CancellationScope scope(stop.get_token());
  EXPECT_THROW(makeSyntheticPlateWorld(4, budget), CancellationError);
  EXPECT_TRUE(meshBlockWorld(big, true, 1).positions.empty());
}

TEST(PreviewBuildInputs, ACellSetMeshesIntoMergedFaces) {
  const BlockWorld plate = makeSyntheticPlateWorld(3, ConversionRasterBudget{});
  // At scale 2 the far edge of the three cells lies at x = 3 × 2 = 6.
  const MeshData mesh = meshBlockWorld(plate, true, 2);
  ASSERT_FALSE(mesh.positions.empty());
  float maxX = 0;
  for (const Vec3f& p : mesh.positions) maxX = std::max(maxX, p.x);
  EXPECT_FLOAT_EQ(maxX, 6);
  // The merged top of the 3 × 3 plate is a single quad.
  std::size_t topIndices = 0;
  // The key's "|py" ending picks out the top faces. One quad is two triangles, hence 6 indices;
  // nine separate squares would give 54.
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text().ends_with("|py")) topIndices += submesh.indices.size();
  }
  EXPECT_EQ(topIndices, 6u);
}

TEST(PreviewBuildInputs, BinarySTLNeedsItsExactLengthAndTurnsLikeTheConversion) {
  const std::array<Vec3f, 4> facet{Vec3f{0, 0, 1}, Vec3f{1, 2, 3}, Vec3f{4, 5, 6},
                                   Vec3f{7, 8, 9}};
  const auto one = readBinarySTLPreviewMesh(binarySTL({facet}, 1));
  ASSERT_TRUE(one);
  ASSERT_EQ(one->positions.size(), 3u);
  // (x, y, z) in the file is (x, z, −y) in the preview, as in the converted grid.
  EXPECT_EQ(one->positions[0], (Vec3f{1, 3, -2}));
  EXPECT_EQ(one->normals[2], (Vec3f{0, 1, -0.0f}));
  ASSERT_EQ(one->submeshes.size(), 1u);
  EXPECT_EQ(one->submeshes[0].materialKey.text(), "default");
  EXPECT_EQ(one->submeshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));

  // A count of 0 is a valid file: the result is present but empty, unlike the missing result of a
  // wrong length.
  const auto empty = readBinarySTLPreviewMesh(binarySTL({}, 0));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->positions.empty());
  EXPECT_TRUE(empty->submeshes.empty());

  // Wrong lengths: one byte more, cut short, under the header, the largest count, and a count
  // whose length wraps to 84 in 32 bits.
  const std::string longer = binarySTL({facet}, 1) + "x";
  // A one-facet file has 134 bytes. Cutting it at 120 leaves the normal and two corners, 84 + 36
  // bytes, with the third corner gone.
  const std::string truncated = binarySTL({facet}, 1).substr(0, 120);
  const std::string hostileCount = binarySTL({}, 0xFFFFFFFFu);
  // 50 × 2^31 is 0 modulo 2^32.
  const std::string wrapping = binarySTL({}, 0x80000000u);
  for (const std::string* bytes : {&longer, &truncated, &hostileCount, &wrapping}) {
    EXPECT_FALSE(readBinarySTLPreviewMesh(*bytes)) << bytes->size();
  }
  // With 83 bytes the count itself is one byte short.
  EXPECT_FALSE(readBinarySTLPreviewMesh(std::string(83, '\0')));
}

TEST(PreviewBuildInputs, ASCIISTLReadsFacetsAndVerticesLineByLine) {
  struct Case {
    std::string text;
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
  };
  // Vertices that no facet line precedes get the normal (0, 1, 0). The turn also explains the
  // infinity in the second row: a y of −inf is negated into z. In the row with Unicode separators,
  // the fourth vertex starts a triangle that is never completed, so it leaves no position.
  const std::vector<Case> cases = {
      // Upper case keywords, CR line ends, tabs.
      {"solid x\rFACET NORMAL 0 0 1\r\tVERTEX 1 2 3\rvertex 4 5 6\rvertex 7 8 9\rendfacet",
       {{1, 3, -2}, {4, 6, -5}, {7, 9, -8}},
       {{0, 1, -0.0f}, {0, 1, -0.0f}, {0, 1, -0.0f}}},
      // A three-word vertex line is ignored; a word that is no number counts as 0.
      {"vertex 1 2\nvertex 1 2 x\nvertex 0 0 0\nvertex 0x1p1 -inf +1e1",
       {{1, 0, -2}, {0, 0, -0.0f}, {2, 10, std::numeric_limits<float>::infinity()}},
       {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
      // The fourth vertex of a facet is dropped by the next facet line; the normal of the
      // second facet holds for its own triangle only.
      {"facet normal 1 0 0\nvertex 1 0 0\nvertex 2 0 0\nvertex 3 0 0\nvertex 4 0 0\n"
       "facet normal 0 1 0\nvertex 5 0 0\nvertex 6 0 0\nvertex 7 0 0\v",
       {{1, 0, -0.0f}, {2, 0, -0.0f}, {3, 0, -0.0f}, {5, 0, -0.0f}, {6, 0, -0.0f},
        {7, 0, -0.0f}},
       {{1, 0, -0.0f}, {1, 0, -0.0f}, {1, 0, -0.0f}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
      // Unicode line separators; numbers with trailing characters count as 0.
      {"vertex 1 1 1\u2028vertex 2 2 2\u0085vertex 3 3 3f\u2029vertex 9 9 9",
       {{1, 1, -1}, {2, 2, -2}, {3, 0, -3}},
       {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
      {"", {}, {}},
      {"solid nothing\n\xff\xfe garbage\n", {}, {}},
  };
  for (const auto& c : cases) {
    const MeshData mesh = readASCIISTLPreviewMesh(c.text);
    EXPECT_EQ(mesh.positions, c.positions) << c.text;
    EXPECT_EQ(mesh.normals, c.normals) << c.text;
    EXPECT_EQ(mesh.submeshes.size(), c.positions.empty() ? 0u : 1u) << c.text;
  }
}

TEST(PreviewBuildInputs, FittingCentresTheMeshWithItsLongestSideAtTheSize) {
  MeshData mesh;
  mesh.positions = {{0, 0, 0}, {10, 20, 5}};
  // The longest side is 20, so the scale is 64 / 20 = 3.2. The corner (10, 20, 5) lies (5, 10,
  // 2.5) from the centre and lands on (16, 32, 8).
  const MeshData fitted = fitSTLPreviewMesh(mesh, 64, {0, 0, 0}, {10, 20, 5});
  EXPECT_EQ(fitted.positions[1], (Vec3f{16, 32, 8}));
  EXPECT_EQ(fitted.positions[0], (Vec3f{-16, -32, -8}));
  MeshData point;
  // Two equal points have no extent to divide by, so the mesh must come back unmoved, not even
  // centred.
  point.positions = {{3, 3, 3}, {3, 3, 3}};
  EXPECT_EQ(fitSTLPreviewMesh(point, 64, {3, 3, 3}, {3, 3, 3}).positions, point.positions);
  EXPECT_TRUE(fitSTLPreviewMesh({}, 64, {}, {}).positions.empty());
}

TEST(PreviewBuildInputs, StatisticsAndGridBoxesOfSizes) {
  AABBInt box;
  box.min = {0, 0, 0};
  box.max = {9, 4, 2};
  // Box corners are inclusive, so a side is max − min + 1. The y side of 5 comes before the x side
  // of 10 in the result.
  EXPECT_EQ(ModelStatistics::of(100, box), (ModelStatistics{100, 5, 10, 3}));
  EXPECT_EQ(ModelStatistics::of(7, std::nullopt), (ModelStatistics{7, 0, 0, 0}));
  EXPECT_EQ(ModelStatistics::of(7, AABBInt::empty()), (ModelStatistics{7, 0, 0, 0}));

  // 2.2 rounds up to 3 blocks and 0.5 to 1, so the highest coordinates are 2 and 0.
  const AABBInt small = gridBoundsOfSize({2.2f, 3, 0.5f});
  EXPECT_EQ(small.min, (V3i{0, 0, 0}));
  EXPECT_EQ(small.max, (V3i{2, 2, 0}));
  EXPECT_TRUE(gridBoundsOfSize({1, 0, 5}).isEmpty());
}

TEST(PreviewBuildInputs, TheSizeEstimateOfAnSTLModelAndItsRecommendedSize) {
  using Info = SurfaceVoxelizer::QuickInfo;
  struct Case {
    Info info;
    std::int64_t size;
    bool present;
    std::optional<std::array<std::int64_t, 3>> extents;
    std::optional<std::int64_t> recommended;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // In the first row the scale is 64 / 20 = 3.2, giving sides of 32, 64 and 16 blocks and highest
  // coordinates one less. Its recommended size is 20 / 5 = 4. The second row differs only in the
  // flag, which withholds the recommendation. The flat row gives 0.065536 / 0.000001 = 65,536, and
  // an infinite side gives neither value.
  const std::vector<Case> cases = {
      {{{0, 0, 0}, {10, 20, 5}, 12}, 64, false, std::array<std::int64_t, 3>{31, 63, 15}, 4},
      {{{0, 0, 0}, {10, 20, 5}, 12}, 64, true, std::array<std::int64_t, 3>{31, 63, 15},
       std::nullopt},
      // A flat model: its thinnest side counts as 0.000001.
      {{{0, 0, 0}, {0.065536f, 0.01f, 0}, 2}, 64, false, std::array<std::int64_t, 3>{63, 9, 0},
       65'536},
      {{{0, 0, 0}, {inf, 1, 1}, 2}, 64, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const STLSizeEstimate estimate = estimateSTLSize(c.info, c.size, c.present);
    EXPECT_EQ(estimate.extents, c.extents);
    EXPECT_EQ(estimate.recommendedSize, c.recommended);
  }
  EXPECT_FALSE(estimateSTLSize(std::nullopt, 64, false).extents);
}

TEST(PreviewBuildInputs, SizeScreensPreviewTheFileVoxelModeOfTheirSource) {
  const InputSource obj{InputSource::Kind::obj, "/m.obj"};
  EXPECT_EQ(previewModeFor(obj).kind, Kind::objVoxels);
  EXPECT_EQ(previewModeFor({InputSource::Kind::mcfunction, "/f"}).kind, Kind::minecraftFunction);
  EXPECT_EQ(fileVoxelFormat(Kind::threeMFVoxels), InputSource::Kind::threeMF);
  // The stl kind shows the file's own triangles, so it does not count as a voxel kind although it
  // has a file.
  EXPECT_FALSE(usesFileVoxels(Kind::stl));
  EXPECT_FALSE(usesFileVoxels(Kind::syntheticPlate));
}

}  // namespace
}  // namespace Tessaria
