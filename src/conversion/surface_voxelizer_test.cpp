/*
 * Checks the voxeliser on small inputs whose results can be worked out by hand, then on a
 * generated soup for budget stops and for equal results with one worker and with eight, and last
 * the cube mesh of two cells.
 */
#include "conversion/surface_voxelizer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "conversion/conversion_test_support.hpp"
#include "core/conversion_workers.hpp"

namespace Tessaria {
namespace {

TEST(SurfaceVoxelizer, QuickInfoAndScaling) {
  const std::vector<Vec3f> positions{{0, 0, 0}, {10, 0, 0}, {0, 0, 4}, {-50, 0, 0}};
  // The fourth index makes no full triangle and the vertex at -50 is unused, so neither moves the
  // box.
  const auto info = SurfaceVoxelizer::quickInfo(positions, {0, 1, 2, 7});
  EXPECT_EQ(info.min, (Vec3f{0, 0, 0}));
  EXPECT_EQ(info.max, (Vec3f{10, 0, 4}));
  EXPECT_EQ(info.triangles, 1);
  EXPECT_EQ(SurfaceVoxelizer::quickInfo(positions, {9, 9, 9}), SurfaceVoxelizer::QuickInfo{});

  // A flat square in y = 0 at size 10: one layer, ten cells long.
  SurfaceVoxelizer::TriangleSoup square;
  square.positions = {{0, 0, 0}, {5, 0, 0}, {5, 0, 5}, {0, 0, 5}};
  // The third triangle names corner 99 of four and is passed over. The scale is 9 / 5 = 1.8, so
  // the corners land on 0 and 9.
  square.indices = {0, 1, 2, 0, 2, 3, 0, 1, 99};
  const BlockWorld world = SurfaceVoxelizer::voxelize(square, 10, std::nullopt, nullptr);
  EXPECT_EQ(world.bounds.min.y, 0);
  EXPECT_EQ(world.bounds.max.y, 0);
  EXPECT_EQ(world.bounds.size().x, 10);
  EXPECT_EQ(world.solid.size(), 100u);
  // Size 1 (and below) gives the one cell at the origin.
  for (std::int64_t size : {1, 0, -4}) {
    const BlockWorld one = SurfaceVoxelizer::voxelize(square, size, std::nullopt, nullptr);
    EXPECT_EQ(one.solid, (CellSet{{0, 0, 0}})) << size;
  }
}

TEST(SurfaceVoxelizer, BudgetAndThreadsAndMesh) {
  const auto soup = TestingSupport::organicSoup(2000);
  ConversionRasterBudget tight;
  tight.remainingVisits = 100;
  EXPECT_TRUE(SurfaceVoxelizer::voxelize(soup, 64, std::nullopt, &tight).solid.empty());
  EXPECT_TRUE(tight.exceeded);

  ConversionRasterBudget single, parallel;
  BlockWorld one, all;
  {
    const ConversionWorkerScope scope(1);
    one = SurfaceVoxelizer::voxelize(soup, 96, std::nullopt, &single);
  }
  {
    const ConversionWorkerScope scope(8);
    all = SurfaceVoxelizer::voxelize(soup, 96, std::nullopt, &parallel);
  }
  // Keeps the equality below from holding merely for two empty worlds.
  EXPECT_GT(one.solid.size(), 1000u);
  EXPECT_EQ(one.solid, all.solid);
  EXPECT_EQ(single.remainingVisits, parallel.remainingVisits);
  EXPECT_FALSE(parallel.exceeded);
  EXPECT_EQ(one.bounds.min.y, 0);

  const BlockWorld pair(CellSet{{0, 0, 0}, {1, 0, 0}});
  const MeshData mesh = SurfaceVoxelizer::makeVoxelMesh(pair, true, 1);
  // Two cubes have 12 faces and lose the 2 where they touch: 10 * 4 = 40 corners and 10 * 6 = 60
  // indices.
  EXPECT_EQ(mesh.positions.size(), 40u);
  EXPECT_EQ(mesh.normals.size(), 40u);
  ASSERT_EQ(mesh.submeshes.size(), 1u);
  EXPECT_EQ(mesh.submeshes[0].materialKey.text(), "default");
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 60u);
  EXPECT_TRUE(SurfaceVoxelizer::makeVoxelMesh(pair, false, 1).normals.empty());
}

}  // namespace
}  // namespace Tessaria
