#include "meshing/core/greedy_mesher.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <stop_token>
#include <thread>
#include <tuple>

#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/meshing_test_support.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"

namespace Tessaria {
namespace {

using GreedyMesher::Strategy;
using TestingSupport::keysOf;
using TestingSupport::sameMesh;

AABBInt box(V3i min, V3i max) {
  AABBInt result;
  result.min = min;
  result.max = max;
  return result;
}

CellMap<std::uint32_t> cellsOf(std::initializer_list<std::pair<V3i, std::uint32_t>> entries) {
  CellMap<std::uint32_t> cells;
  for (const auto& [cell, material] : entries) cells.insertOrAssign(cell, material);
  return cells;
}

std::size_t quadCount(const MeshData& mesh) { return mesh.positions.size() / 4; }

std::size_t indexCount(const MeshData& mesh) {
  std::size_t count = 0;
  for (const auto& submesh : mesh.submeshes) count += submesh.indices.size();
  return count;
}

class GreedyStrategies : public ::testing::TestWithParam<Strategy> {};

INSTANTIATE_TEST_SUITE_P(BothPaths, GreedyStrategies,
                         ::testing::Values(Strategy::volume, Strategy::sortedFaces));

TEST_P(GreedyStrategies, OneCellGivesSixQuadsInAxisOrder) {
  const auto cells = cellsOf({{{0, 0, 0}, 5}});
  const MeshData mesh = GreedyMesher::meshCells(cells, box({0, 0, 0}, {0, 0, 0}), 1, GetParam());
  EXPECT_EQ(quadCount(mesh), 6U);
  EXPECT_EQ(mesh.positions.size(), 24U);
  EXPECT_EQ(mesh.normals.size(), 24U);
  EXPECT_EQ(mesh.uvs.size(), 24U);
  EXPECT_EQ(indexCount(mesh), 36U);
  EXPECT_EQ(keysOf(mesh),
            (std::vector<std::string>{"5|nx", "5|px", "5|ny", "5|py", "5|nz", "5|pz"}));
  EXPECT_EQ(mesh.submeshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

// The corner order and texture frame of each face of one cell at (1, 2, 3), scale 2.
TEST_P(GreedyStrategies, FacesWindOutwardWithTheirTextureFrames) {
  const auto cells = cellsOf({{{1, 2, 3}, 1}});
  const MeshData mesh = GreedyMesher::meshCells(cells, box({1, 2, 3}, {1, 2, 3}), 2, GetParam());
  ASSERT_EQ(mesh.positions.size(), 24U);
  struct Expected {
    std::string key;
    std::array<Vec3f, 4> positions;
    Vec3f normal;
    std::array<Vec2f, 4> uvs;
  };
  const std::vector<Expected> expected{
      {"1|nx",
       {{{2, 4, 6}, {2, 4, 8}, {2, 6, 8}, {2, 6, 6}}},
       {-1, 0, 0},
       {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
      {"1|px",
       {{{4, 4, 6}, {4, 6, 6}, {4, 6, 8}, {4, 4, 8}}},
       {1, 0, 0},
       {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
      {"1|ny",
       {{{2, 4, 6}, {4, 4, 6}, {4, 4, 8}, {2, 4, 8}}},
       {0, -1, 0},
       {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
      {"1|py",
       {{{2, 6, 6}, {2, 6, 8}, {4, 6, 8}, {4, 6, 6}}},
       {0, 1, 0},
       {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}}},
      {"1|nz",
       {{{2, 4, 6}, {2, 6, 6}, {4, 6, 6}, {4, 4, 6}}},
       {0, 0, -1},
       {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
      {"1|pz",
       {{{2, 4, 8}, {4, 4, 8}, {4, 6, 8}, {2, 6, 8}}},
       {0, 0, 1},
       {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
  };
  for (std::size_t q = 0; q < expected.size(); ++q) {
    SCOPED_TRACE(expected[q].key);
    EXPECT_EQ(mesh.submeshes[q].materialKey.text(), expected[q].key);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(mesh.positions[q * 4 + i], expected[q].positions[i]);
      EXPECT_EQ(mesh.normals[q * 4 + i], expected[q].normal);
      EXPECT_EQ(mesh.uvs[q * 4 + i], expected[q].uvs[i]);
    }
    // Counter-clockwise seen from outside: the corners' cross product points along the normal.
    EXPECT_EQ(Meshing::unitNormal(mesh.positions[q * 4], mesh.positions[q * 4 + 1],
                                  mesh.positions[q * 4 + 2]),
              expected[q].normal);
  }
}

struct MergeCase {
  const char* name;
  std::vector<std::pair<V3i, std::uint32_t>> cells;
  std::size_t quads;
  std::vector<std::string> keys;
};

TEST_P(GreedyStrategies, MergesRunsOfOneMaterialOnly) {
  std::vector<std::pair<V3i, std::uint32_t>> slab;
  for (std::int64_t x = 0; x < 3; ++x) {
    for (std::int64_t z = 0; z < 3; ++z) slab.push_back({{x, 0, z}, 2});
  }
  const std::vector<MergeCase> cases{
      {"two cells along x", {{{0, 0, 0}, 1}, {{1, 0, 0}, 1}}, 6, {}},
      // The face between different materials is hidden; their other faces do not merge.
      {"two materials",
       {{{0, 0, 0}, 1}, {{1, 0, 0}, 2}},
       10,
       {"1|nx", "2|px", "1|ny", "2|ny", "1|py", "2|py", "1|nz", "2|nz", "1|pz", "2|pz"}},
      {"3 × 3 slab", slab, 6, {"2|nx", "2|px", "2|ny", "2|py", "2|nz", "2|pz"}},
      // A gap in u ends the rectangle; the faces beyond start their own.
      {"gap", {{{0, 0, 0}, 1}, {{2, 0, 0}, 1}}, 12, {}},
      // A different material inside a run stops it: the top row is 1, 3, 1.
      {"interrupted run", {{{0, 0, 0}, 1}, {{1, 0, 0}, 3}, {{2, 0, 0}, 1}}, 14, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellMap<std::uint32_t> cells;
    AABBInt bounds;
    for (const auto& [cell, material] : c.cells) {
      cells.insertOrAssign(cell, material);
      bounds.include(cell);
    }
    const MeshData mesh = GreedyMesher::meshCells(cells, bounds, 1, GetParam());
    EXPECT_EQ(quadCount(mesh), c.quads);
    if (!c.keys.empty()) {
      EXPECT_EQ(keysOf(mesh), c.keys);
    }
  }
}

TEST_P(GreedyStrategies, SlabSidesAreSingleRectangles) {
  CellMap<std::uint32_t> cells;
  for (std::int64_t x = 0; x < 3; ++x) {
    for (std::int64_t z = 0; z < 3; ++z) cells.insertOrAssign({x, 0, z}, 2U);
  }
  const MeshData mesh = GreedyMesher::meshCells(cells, box({0, 0, 0}, {2, 0, 2}), 1, GetParam());
  ASSERT_EQ(quadCount(mesh), 6U);
  // The top (y faces: u = z, v = x) spans 3 × 3 with uvs counting cells.
  const std::size_t top = 3;  // nx, px, ny, py, ...
  EXPECT_EQ(mesh.submeshes[top].materialKey.text(), "2|py");
  EXPECT_EQ(mesh.positions[top * 4], (Vec3f{0, 1, 0}));
  EXPECT_EQ(mesh.positions[top * 4 + 2], (Vec3f{3, 1, 3}));
  EXPECT_EQ(mesh.uvs[top * 4 + 2], (Vec2f{3, 0}));
  EXPECT_EQ(mesh.uvs[top * 4 + 3], (Vec2f{3, 3}));
  // The west side (x faces: u = y, v = z) is 1 high and 3 deep.
  EXPECT_EQ(mesh.positions[2], (Vec3f{0, 1, 3}));
}

TEST_P(GreedyStrategies, BoundsOccupancyAndMaterialsDecideWhatIsDrawn) {
  const Strategy strategy = GetParam();
  const auto identity = [](const V3i& cell, std::uint32_t material) {
    return std::pair{cell, material};
  };
  // A cell on the edge of the bounds shows its outward face, though the occupancy holds a filled
  // cell beyond it.
  {
    const auto cells = cellsOf({{{0, 0, 0}, 1}});
    const auto occupancy = cellsOf({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}});
    const MeshData mesh =
        GreedyMesher::meshCells(cells, identity, box({0, 0, 0}, {0, 0, 0}), occupancy, 1, strategy);
    EXPECT_EQ(quadCount(mesh), 6U);
  }
  // Inside the bounds the same occupied neighbour hides the face, whatever its material.
  {
    const auto cells = cellsOf({{{0, 0, 0}, 1}});
    const auto occupancy = cellsOf({{{0, 0, 0}, 1}, {{1, 0, 0}, 7}});
    const MeshData mesh =
        GreedyMesher::meshCells(cells, identity, box({0, 0, 0}, {1, 0, 0}), occupancy, 1, strategy);
    EXPECT_EQ(quadCount(mesh), 5U);
  }
  // A neighbour whose value is 0 counts as empty; cells outside the bounds give nothing.
  {
    const auto cells = cellsOf({{{0, 0, 0}, 1}, {{1, 0, 0}, 0}, {{5, 0, 0}, 1}});
    const MeshData mesh = GreedyMesher::meshCells(cells, box({0, 0, 0}, {1, 0, 0}), 1, strategy);
    EXPECT_EQ(quadCount(mesh), 6U);
  }
  // A transform that gives material 0 draws nothing; one that moves cells draws them moved.
  {
    const auto cells = cellsOf({{{0, 0, 0}, 1}, {{1, 0, 0}, 2}});
    const MeshData mesh = GreedyMesher::meshCells(
        cells,
        [](const V3i& cell, std::uint32_t material) {
          return std::pair{V3i{cell.x, cell.y + 1, cell.z}, material == 2 ? 0U : material};
        },
        box({0, 0, 0}, {1, 1, 0}), cellsOf({{{0, 1, 0}, 1}}), 1, strategy);
    EXPECT_EQ(quadCount(mesh), 6U);
    EXPECT_EQ(mesh.positions[0].y, 1);
  }
}

TEST_P(GreedyStrategies, RefusedInputsGiveEmptyMeshes) {
  const auto cells = cellsOf({{{0, 0, 0}, 1}});
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::pair<const char*, AABBInt>> boxes{
      {"max below min", box({0, 0, 0}, {0, -1, 0})},
      {"canonical empty", AABBInt::empty()},
      {"max at the largest integer", box({0, 0, 0}, {0, 0, largest})},
  };
  for (const auto& [name, bounds] : boxes) {
    SCOPED_TRACE(name);
    const MeshData mesh = GreedyMesher::meshCells(cells, bounds, 1, GetParam());
    EXPECT_TRUE(mesh.positions.empty() && mesh.submeshes.empty());
  }
  EXPECT_TRUE(
      GreedyMesher::meshCells({}, box({0, 0, 0}, {0, 0, 0}), 1, GetParam()).positions.empty());
}

TEST_P(GreedyStrategies, ScalesThatAreNotPositiveNumbersActAsOne) {
  const auto cells = cellsOf({{{1, 1, 1}, 1}});
  const MeshData reference = GreedyMesher::meshCells(cells, box({1, 1, 1}, {1, 1, 1}), 1);
  for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
    EXPECT_TRUE(sameMesh(
        GreedyMesher::meshCells(cells, box({1, 1, 1}, {1, 1, 1}), scale, GetParam()), reference));
  }
}

TEST_P(GreedyStrategies, QuadsBeyondFloatRangeAreLeftOut) {
  constexpr std::int64_t far = std::int64_t{1} << 40;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  // A cell at the smallest integer on each axis has no neighbour below it to look at.
  for (const V3i cell : {V3i{far, 0, 0}, V3i{lowest, 0, 0}, V3i{0, lowest, 0}, V3i{0, 0, lowest},
                         V3i{lowest, lowest, lowest}}) {
    SCOPED_TRACE(::testing::Message() << cell.x << " " << cell.y << " " << cell.z);
    const MeshData mesh = GreedyMesher::meshCells(cellsOf({{cell, 1}}), box(cell, cell),
                                                  std::numeric_limits<float>::max(), GetParam());
    EXPECT_TRUE(mesh.positions.empty());
  }
  // A scale at which the far cell's corners overflow and the near cell's do not: only the near
  // cell's six quads are drawn, also by the volume, whose quads skip their own checks when the
  // whole box is finite.
  const float scale = 1.2e38f;
  const auto cells = cellsOf({{{0, 0, 0}, 1}, {{3, 0, 0}, 2}});
  const AABBInt bounds = box({0, 0, 0}, {3, 0, 0});
  const MeshData mesh = GreedyMesher::meshCells(cells, bounds, scale, GetParam());
  EXPECT_EQ(keysOf(mesh),
            (std::vector<std::string>{"1|nx", "1|px", "1|ny", "1|py", "1|nz", "1|pz"}));
  auto volume = GreedyMesher::MaterialVolume::covering(bounds);
  volume.materials[volume.indexOf(0, 0, 0)] = 1;
  volume.materials[volume.indexOf(3, 0, 0)] = 2;
  EXPECT_TRUE(sameMesh(GreedyMesher::meshVolume(volume, scale), mesh));
}

TEST_P(GreedyStrategies, CancellationBeforeOrDuringTheCallGivesAnEmptyMesh) {
  CellMap<std::uint32_t> cells;
  for (std::int64_t i = 0; i < 3000; ++i) cells.insertOrAssign({i * 2, 0, 0}, 1U);
  AABBInt bounds = box({0, 0, 0}, {6000, 0, 0});
  {
    std::stop_source source;
    source.request_stop();
    const CancellationScope scope(source.get_token());
    EXPECT_TRUE(GreedyMesher::meshCells(cells, bounds, 1, GetParam()).positions.empty());
  }
  {
    std::stop_source source;
    const CancellationScope scope(source.get_token());
    int calls = 0;
    const MeshData mesh = GreedyMesher::meshCells(
        cells,
        [&](const V3i& cell, std::uint32_t material) {
          if (++calls == 5) source.request_stop();
          return std::pair{cell, material};
        },
        bounds, cells, 1, GetParam());
    EXPECT_TRUE(mesh.positions.empty() && mesh.submeshes.empty());
  }
}

TEST_P(GreedyStrategies, CellSetsUseMaterialOne) {
  const CellSet cells{{0, 0, 0}, {0, 1, 0}};
  const MeshData mesh = GreedyMesher::meshCellSet(cells, box({0, 0, 0}, {0, 1, 0}), 1, GetParam());
  EXPECT_EQ(quadCount(mesh), 6U);
  EXPECT_EQ(keysOf(mesh),
            (std::vector<std::string>{"1|nx", "1|px", "1|ny", "1|py", "1|nz", "1|pz"}));
  const MeshData moved = GreedyMesher::meshCellSet(
      cells,
      [](const V3i& cell) {
        return std::pair{cell, std::uint32_t{4}};
      },
      box({0, 0, 0}, {0, 1, 0}), CellSet{}, 1, GetParam());
  // Without occupancy every face shows, the shared one from both sides.
  EXPECT_EQ(quadCount(moved), 8U);
  EXPECT_EQ(moved.submeshes.front().materialKey.text(), "4|nx");
}

TEST(GreedyMesher, MaterialsAreThirtyTwoBitsWide) {
  const auto cells = cellsOf({{{0, 0, 0}, 4'000'000'000U}, {{1, 0, 0}, 70'000}});
  const MeshData mesh = GreedyMesher::meshCells(cells, box({0, 0, 0}, {1, 0, 0}), 1);
  EXPECT_EQ(mesh.submeshes.front().materialKey.text(), "4000000000|nx");
  EXPECT_EQ(mesh.submeshes[1].materialKey.text(), "70000|px");
}

TEST(GreedyMesher, VolumesMeshLikeMaps) {
  auto volume = GreedyMesher::MaterialVolume::covering(box({-2, 0, 5}, {1, 2, 7}));
  CellMap<std::uint32_t> cells;
  std::mt19937 random(7);
  for (std::int64_t z = 5; z <= 7; ++z) {
    for (std::int64_t y = 0; y <= 2; ++y) {
      for (std::int64_t x = -2; x <= 1; ++x) {
        const std::uint32_t material = random() % 3;
        volume.materials[volume.indexOf(x, y, z)] = material;
        if (material != 0) cells.insertOrAssign({x, y, z}, material);
      }
    }
  }
  EXPECT_TRUE(sameMesh(GreedyMesher::meshVolume(volume, 0.5f),
                       GreedyMesher::meshCells(cells, box({-2, 0, 5}, {1, 2, 7}), 0.5f)));
  EXPECT_THROW(GreedyMesher::MaterialVolume::covering(box({0, 0, 0}, {1 << 20, 1 << 20, 0})),
               LimitError);
}

TEST(GreedyMesher, PlanesMergedSideBySideGiveTheSameMesh) {
  // Random cells of three materials in a box of 40 planes along each axis.
  CellMap<std::uint32_t> cells;
  std::mt19937 random(11);
  for (std::int64_t z = 0; z < 40; ++z) {
    for (std::int64_t y = 0; y < 40; ++y) {
      for (std::int64_t x = 0; x < 40; ++x) {
        if (const std::uint32_t material = random() % 5; material < 3 && material != 0) {
          cells.insertOrAssign({x, y, z}, material);
        }
      }
    }
  }
  const AABBInt bounds = box({0, 0, 0}, {39, 39, 39});
  const MeshData alone = GreedyMesher::meshCells(cells, bounds, 1, Strategy::volume);
  // Runs done last to first, and runs on threads of their own.
  const GreedyMesher::ForEachChunk backwards = [](std::size_t count, const auto& work) {
    for (std::size_t chunk = count; chunk-- > 0;) work(chunk);
  };
  const GreedyMesher::ForEachChunk threads = [](std::size_t count, const auto& work) {
    std::vector<std::jthread> running;
    for (std::size_t chunk = 0; chunk < count; ++chunk) running.emplace_back(work, chunk);
  };
  for (const auto& spread : {backwards, threads}) {
    EXPECT_TRUE(sameMesh(alone, GreedyMesher::meshCells(cells, bounds, 1, Strategy::volume, spread)));
  }
  // A stop requested before the call still gives the empty mesh.
  std::stop_source stop;
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  EXPECT_TRUE(GreedyMesher::meshCells(cells, bounds, 1, Strategy::volume, threads).positions.empty());
}

TEST(GreedyMesher, LargeFillsMeshAlikeOnEveryPath) {
  // Maps of more than 100k cells, so that their slots split into parts that mark cells side by
  // side: a hollow shell of two materials, rolling terrain of three layers (also in materials
  // past 254), and a random fill.
  constexpr std::int64_t n = 72;
  const auto shell = [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::uint32_t {
    const std::int64_t d = (x - 36) * (x - 36) + (y - 36) * (y - 36) + (z - 36) * (z - 36);
    return d < 35 * 35 && d >= 24 * 24 ? 1 + static_cast<std::uint32_t>(y / 9 % 2) : 0;
  };
  const auto terrain = [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::uint32_t {
    const std::int64_t top = 36 + (x * 7 + z * 3) % 11 - (x / 5 + z / 4) % 6;
    return y > top ? 0 : y == top ? 3 : y + 3 >= top ? 2 : 1;
  };
  // Materials on both sides of 255, from which on the flat arrays find a face's material again in
  // the map.
  const auto widePalette = [&](std::int64_t x, std::int64_t y, std::int64_t z) -> std::uint32_t {
    const std::uint32_t layer = terrain(x, y, z);
    return layer == 0 ? 0 : 252 + 2 * layer + static_cast<std::uint32_t>(x / 17 % 2);
  };
  std::mt19937 random(3);
  const auto scattered = [&](std::int64_t, std::int64_t, std::int64_t) -> std::uint32_t {
    const std::uint32_t roll = random();
    return roll % 3 == 0 ? 1 + roll / 3 % 4 : 0;
  };
  const GreedyMesher::ForEachChunk threads = [](std::size_t count, const auto& work) {
    std::vector<std::jthread> running;
    for (std::size_t chunk = 0; chunk < count; ++chunk) running.emplace_back(work, chunk);
  };
  const AABBInt bounds = box({-8, 3, 0}, {n - 9, n + 2, n - 1});
  const auto check = [&](const auto& fill) {
    auto volume = GreedyMesher::MaterialVolume::covering(bounds);
    CellMap<std::uint32_t> cells;
    for (std::int64_t z = 0; z < n; ++z) {
      for (std::int64_t y = 0; y < n; ++y) {
        for (std::int64_t x = 0; x < n; ++x) {
          const std::uint32_t material = fill(x, y, z);
          if (material == 0) continue;
          const V3i cell{bounds.min.x + x, bounds.min.y + y, bounds.min.z + z};
          cells.insertOrAssign(cell, material);
          volume.materials[volume.indexOf(cell.x, cell.y, cell.z)] = material;
        }
      }
    }
    ASSERT_GT(cells.size(), 100'000U);
    const MeshData sorted = GreedyMesher::meshCells(cells, bounds, 1, Strategy::sortedFaces);
    EXPECT_FALSE(sorted.positions.empty());
    EXPECT_TRUE(sameMesh(sorted, GreedyMesher::meshCells(cells, bounds, 1, Strategy::volume)));
    EXPECT_TRUE(
        sameMesh(sorted, GreedyMesher::meshCells(cells, bounds, 1, Strategy::volume, threads)));
    EXPECT_TRUE(sameMesh(sorted, GreedyMesher::meshVolume(volume, 1)));
  };
  check(shell);
  check(terrain);
  check(widePalette);
  check(scattered);
}

TEST(GreedyMesher, VolumesOfAnyRowLengthMeshLikeSortedFaces) {
  // Rows shorter than a 64-cell word, of whole words and with a part of a word left; in each, words
  // all empty, all filled and mixed, so that both the empty words passed over and the ends of rows
  // are met, with faces on the first and last planes of every axis. The last three run longer
  // than a cache line of words along one axis each, whose bit rows are transposed a line of words
  // at a time.
  const std::array<V3i, 10> extents{{{1, 3, 2},
                                     {7, 5, 4},
                                     {63, 4, 3},
                                     {64, 3, 5},
                                     {65, 4, 4},
                                     {130, 3, 3},
                                     {200, 2, 6},
                                     {600, 2, 3},
                                     {3, 600, 2},
                                     {2, 3, 600}}};
  std::mt19937 random(29);
  for (const V3i& n : extents) {
    SCOPED_TRACE(testing::Message() << n.x << "×" << n.y << "×" << n.z);
    const AABBInt bounds = box({-3, 1, 4}, {n.x - 4, n.y, n.z + 3});
    auto volume = GreedyMesher::MaterialVolume::covering(bounds);
    CellMap<std::uint32_t> cells;
    for (std::int64_t z = 0; z < n.z; ++z) {
      for (std::int64_t y = 0; y < n.y; ++y) {
        const std::uint32_t kind = y == 0 && z == 0 ? 2 : random() % 4;
        for (std::int64_t x = 0; x < n.x; ++x) {
          // Empty, filled from the second word on, full, or random cells of two materials.
          const bool filled = kind == 1   ? x >= 64
                              : kind == 2 ? true
                                          : kind == 3 && random() % 2 == 0;
          if (!filled) continue;
          const std::uint32_t material = 1 + static_cast<std::uint32_t>(x / 3 % 2);
          const V3i cell{bounds.min.x + x, bounds.min.y + y, bounds.min.z + z};
          cells.insertOrAssign(cell, material);
          volume.materials[volume.indexOf(cell.x, cell.y, cell.z)] = material;
        }
      }
    }
    EXPECT_TRUE(sameMesh(GreedyMesher::meshVolume(volume, 1),
                         GreedyMesher::meshCells(cells, bounds, 1, Strategy::sortedFaces)));
  }
}

TEST(GreedyMesher, VolumesWithFewFacesForTheirBoxMeshLikeSortedFaces) {
  // Boxes of 64^3 cells with few faces for their size, whose quads are written as they are
  // merged: one cell; a layer of random materials with more quads than one batch of the vertex
  // lists and a part of one left; scattered cells of materials past the submeshes' direct table;
  // a box of a single filled row. Each off the origin and at a scale of a half.
  constexpr std::int64_t n = 64;
  std::mt19937 random(41);
  const std::array<std::function<std::uint32_t(std::int64_t, std::int64_t, std::int64_t)>, 4> fills{
      [](std::int64_t x, std::int64_t y, std::int64_t z) -> std::uint32_t {
        return x == 5 && y == 9 && z == 63 ? 7 : 0;
      },
      [&](std::int64_t x, std::int64_t y, std::int64_t z) -> std::uint32_t {
        return y == 20 && x > 3 && x < 60 && z < 47 ? 1 + random() % 3 : 0;
      },
      [&](std::int64_t, std::int64_t, std::int64_t) -> std::uint32_t {
        return random() % 900 == 0 ? 5000 + random() % 9 : 0;
      },
      [](std::int64_t, std::int64_t y, std::int64_t z) -> std::uint32_t {
        return y == 0 && z == 31 ? 2 : 0;
      }};
  for (std::size_t f = 0; f < fills.size(); ++f) {
    SCOPED_TRACE(testing::Message() << "fill " << f);
    const AABBInt bounds = box({-40, 7, -2}, {n - 41, n + 6, n - 3});
    auto volume = GreedyMesher::MaterialVolume::covering(bounds);
    CellMap<std::uint32_t> cells;
    for (std::int64_t z = 0; z < n; ++z) {
      for (std::int64_t y = 0; y < n; ++y) {
        for (std::int64_t x = 0; x < n; ++x) {
          const std::uint32_t material = fills[f](x, y, z);
          if (material == 0) continue;
          const V3i cell{bounds.min.x + x, bounds.min.y + y, bounds.min.z + z};
          cells.insertOrAssign(cell, material);
          volume.materials[volume.indexOf(cell.x, cell.y, cell.z)] = material;
        }
      }
    }
    const MeshData sorted = GreedyMesher::meshCells(cells, bounds, 0.5f, Strategy::sortedFaces);
    EXPECT_FALSE(sorted.positions.empty());
    EXPECT_TRUE(sameMesh(GreedyMesher::meshVolume(volume, 0.5f), sorted));
  }
}

TEST(GreedyMesher, VertexCountsPastThirtyTwoBitIndicesAreRefused) {
  constexpr std::uint64_t limit = std::uint64_t{1} << 32;
  EXPECT_EQ(Meshing::checkedVertexBase(limit - 4), static_cast<std::uint32_t>(limit - 4));
  try {
    Meshing::checkedVertexBase(limit - 3);
    FAIL() << "no refusal";
  } catch (const LimitError& error) {
    EXPECT_EQ(error.key(), "meshing.mesh.tooLarge");
  }
  EXPECT_THROW(Meshing::checkedVertexBase(limit + 8), LimitError);
}

// ---- Property: every exposed face is covered exactly once ------------------------------------

// The unit faces a mesh covers, (axis, plane, u, v, positive), each with how many quads cover it
// and the material of the last of them (read from its submesh key).
using UnitFace = std::tuple<int, std::int64_t, std::int64_t, std::int64_t, bool>;
struct Cover {
  int count = 0;
  std::uint32_t material = 0;
  bool operator==(const Cover&) const = default;
};

std::map<UnitFace, Cover> coveredFaces(const MeshData& mesh) {
  std::map<UnitFace, Cover> covered;
  for (const auto& submesh : mesh.submeshes) {
    const auto material = static_cast<std::uint32_t>(
        std::stoul(submesh.materialKey.text().substr(0, submesh.materialKey.text().find('|'))));
    for (std::size_t e = 0; e + 6 <= submesh.indices.size(); e += 6) {
      const std::size_t first = submesh.indices[e];
      const Vec3f& n = mesh.normals[first];
      const int axis = n.x != 0 ? 0 : n.y != 0 ? 1 : 2;
      const bool positive = (axis == 0 ? n.x : axis == 1 ? n.y : n.z) > 0;
      std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::max()};
      std::array<float, 3> hi{std::numeric_limits<float>::lowest(),
                              std::numeric_limits<float>::lowest(),
                              std::numeric_limits<float>::lowest()};
      for (std::size_t i = 0; i < 4; ++i) {
        const Vec3f& p = mesh.positions[first + i];
        const std::array<float, 3> c{p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], c[a]);
          hi[a] = std::max(hi[a], c[a]);
        }
      }
      const int uAxis = (axis + 1) % 3;
      const int vAxis = (axis + 2) % 3;
      for (auto u = static_cast<std::int64_t>(lo[uAxis]); u < static_cast<std::int64_t>(hi[uAxis]);
           ++u) {
        for (auto v = static_cast<std::int64_t>(lo[vAxis]);
             v < static_cast<std::int64_t>(hi[vAxis]); ++v) {
          Cover& cover = covered[{axis, static_cast<std::int64_t>(lo[axis]), u, v, positive}];
          ++cover.count;
          cover.material = material;
        }
      }
    }
  }
  return covered;
}

TEST(GreedyMesher, RandomGridsCoverEveryExposedFaceExactlyOnce) {
  std::mt19937_64 random(20240519);
  for (int round = 0; round < 40; ++round) {
    // One axis at a time runs long, so that rows of faces span several 64-bit words.
    const auto edge = [&](int axis) {
      return 1 + static_cast<std::int64_t>(random() % (round % 3 == axis ? 70 : 9));
    };
    const std::int64_t sx = edge(0);
    const std::int64_t sy = edge(1);
    const std::int64_t sz = edge(2);
    const int density = 20 + static_cast<int>(random() % 70);
    const std::uint32_t materials = 1 + static_cast<std::uint32_t>(random() % 3);
    const V3i origin{static_cast<std::int64_t>(random() % 11) - 5, -3, 2};
    CellMap<std::uint32_t> cells;
    AABBInt bounds = box(origin, {origin.x + sx - 1, origin.y + sy - 1, origin.z + sz - 1});
    for (std::int64_t x = 0; x < sx; ++x) {
      for (std::int64_t y = 0; y < sy; ++y) {
        for (std::int64_t z = 0; z < sz; ++z) {
          if (static_cast<int>(random() % 100) < density) {
            cells.insertOrAssign({origin.x + x, origin.y + y, origin.z + z},
                                 1 + static_cast<std::uint32_t>(random() % materials));
          }
        }
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << sx << "×" << sy << "×" << sz);
    const MeshData mesh = GreedyMesher::meshCells(cells, bounds, 1, Strategy::volume);
    EXPECT_TRUE(sameMesh(mesh, GreedyMesher::meshCells(cells, bounds, 1, Strategy::sortedFaces)));

    std::map<UnitFace, Cover> expected;
    const auto filled = [&](const V3i& p) { return cells.contains(p); };
    for (const auto [cell, material] : cells) {
      for (int axis = 0; axis < 3; ++axis) {
        for (const bool positive : {false, true}) {
          V3i next = cell;
          std::int64_t& at = axis == 0 ? next.x : axis == 1 ? next.y : next.z;
          const std::int64_t own = at;
          at += positive ? 1 : -1;
          if (filled(next)) continue;
          const std::array<std::int64_t, 3> c{cell.x, cell.y, cell.z};
          expected[{axis, positive ? own + 1 : own, c[(axis + 1) % 3], c[(axis + 2) % 3],
                    positive}] = {1, material};
        }
      }
    }
    // Each face between a filled and an empty cell once, under its cell's material; nothing else.
    EXPECT_EQ(coveredFaces(mesh), expected);
  }
}

}  // namespace
}  // namespace Tessaria
