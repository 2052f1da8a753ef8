#include "generator/enclosure.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "platform/error.hpp"

namespace Tessaria {
namespace {

// A hollow 5 x 5 x 5 shell of stone from 0 to 4 with the given seeds.
BuildingBuildResult shell(std::vector<V3i> seeds) {
  BuildingBuildResult build;
  const BlockID stone("minecraft:stone");
  for (std::int64_t x = 0; x < 5; ++x)
    for (std::int64_t y = 0; y < 5; ++y)
      for (std::int64_t z = 0; z < 5; ++z)
        if (x == 0 || x == 4 || y == 0 || y == 4 || z == 0 || z == 4)
          build.grid.setBlock({x, y, z}, stone);
  build.interiorSeeds = std::move(seeds);
  return build;
}

TEST(Enclosure, FloodsTheAirAroundTheBuilding) {
  EXPECT_TRUE(validateEnclosure(BuildingBuildResult{}).isClosed);
  EXPECT_EQ(validateEnclosure(BuildingBuildResult{}).outsideAirCount, 0);

  const V3i centre{2, 2, 2};
  const BuildingValidationResult closed = validateEnclosure(shell({centre}));
  EXPECT_TRUE(closed.isClosed);
  EXPECT_EQ(closed.outsideAirCount, 218);  // 343 positions, 98 shell, 27 enclosed

  BuildingBuildResult open = shell({centre, {0, 0, 0}, {9, 9, 9}});
  open.grid.setBlock({2, 2, 0}, airBlockIDs()[0]);
  const BuildingValidationResult leak = validateEnclosure(open);
  EXPECT_FALSE(leak.isClosed);
  // The seed in a solid block and the one outside the grown box are never reported.
  EXPECT_EQ(leak.leakingSeeds, (std::vector<V3i>{centre}));
  EXPECT_EQ(leak.outsideAirCount, 246);

  // Two rooms side by side, only one of them open: only its seed leaks.
  BuildingBuildResult two = shell({centre});
  const BlockID stone("minecraft:stone");
  for (std::int64_t x = 4; x < 9; ++x)
    for (std::int64_t y = 0; y < 5; ++y)
      for (std::int64_t z = 0; z < 5; ++z)
        if (x == 8 || y == 0 || y == 4 || z == 0 || z == 4) two.grid.setBlock({x, y, z}, stone);
  two.grid.setBlock({8, 2, 2}, airBlockIDs()[0]);
  two.interiorSeeds = {centre, {6, 2, 2}};
  EXPECT_EQ(validateEnclosure(two).leakingSeeds, (std::vector<V3i>{{6, 2, 2}}));
}

TEST(Enclosure, OtherAirIdsCountAsSolidAndHugeBoxesAreRefused) {
  // A stored cave-air block closes the hole it fills (the grid never stores one through setBlock,
  // so it is written directly).
  BuildingBuildResult cave = shell({{2, 2, 2}});
  cave.grid.blocks.insertOrAssign({2, 2, 0}, BlockID("minecraft:cave_air"));
  EXPECT_TRUE(validateEnclosure(cave).isClosed);

  BuildingBuildResult far;
  far.grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  far.grid.setBlock({4096, 4096, 4096}, BlockID("minecraft:stone"));
  EXPECT_THROW(validateEnclosure(far), LimitError);
  BuildingBuildResult edge;
  edge.grid.setBlock({std::numeric_limits<std::int64_t>::max(), 0, 0}, BlockID("minecraft:stone"));
  EXPECT_THROW(validateEnclosure(edge), LimitError);
}

}  // namespace
}  // namespace Tessaria
