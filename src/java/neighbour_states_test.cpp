#include "java/neighbour_states.hpp"

#include <gtest/gtest.h>

#include "java/connections.hpp"
#include "java/orientation_rules.hpp"
#include "java/orientation_test_support.hpp"

namespace Tessaria {
namespace {

using namespace JavaNeighbourRules;

using TestingSupport::gridOf;

// Every answer agrees with the rule it stands for, read from the text; the summaries tell the
// cells apart exactly as far as the answers and the block names differ.
TEST(NeighbourStatesTest, AnswersAgreeWithTheTextRulesAndSummariesWithTheAnswers) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:stone"},
                                 {{1, 0, 0}, "minecraft:oak_stairs[facing=east]"},
                                 {{2, 0, 0}, "oak_stairs[facing=east]"},
                                 {{3, 0, 0}, "minecraft:cobblestone_wall"},
                                 {{4, 0, 0}, "minecraft:oak_fence"},
                                 {{5, 0, 0}, "minecraft:glass_pane"},
                                 {{6, 0, 0}, "minecraft:granite"}});
  NeighbourStates states(grid.blocks);
  for (std::int64_t x = 0; x <= 7; ++x) {
    const V3i cell{x, 0, 0};
    const std::string_view state = stateAt(grid, cell);
    EXPECT_EQ(states.stateAt(cell), state);
    EXPECT_EQ(states.isAttachmentSupport(cell), BlockStateAutoOrienter::isAttachmentSupport(state))
        << state;
    EXPECT_EQ(states.joinsFenceGate(cell), BlockStateAutoOrienter::joinsFenceGate(state)) << state;
    EXPECT_EQ(states.fenceMask(cell),
              fenceNeighbourMask(state, BlockTable<MinecraftFenceConnections>::shared()))
        << state;
    EXPECT_EQ(states.barsMask(cell),
              barsNeighbourMask(state, BlockTable<MinecraftBarsConnections>::shared()))
        << state;
  }
  // An empty cell reads as air but has no wall bits.
  EXPECT_EQ(states.stateAt({7, 0, 0}), "minecraft:air");
  EXPECT_EQ(states.wallMask({7, 0, 0}), 0);
  EXPECT_EQ(states.wallMask({3, 0, 0}),
            wallConnectionMask(std::string_view("minecraft:cobblestone_wall")));
  EXPECT_EQ(states.facingIndex({1, 0, 0}), 1);
  EXPECT_EQ(states.facingIndex({0, 0, 0}), noDirection);
  EXPECT_TRUE(states.isWall({3, 0, 0}));
  EXPECT_FALSE(states.isWall({4, 0, 0}));

  // The two stairs differ only in the written namespace: one name, the same answers.
  const auto stairs = states.summaryAt({1, 0, 0});
  EXPECT_EQ(states.summaryAt({2, 0, 0}).name, stairs.name);
  EXPECT_EQ(states.summaryAt({2, 0, 0}).answers, stairs.answers);
  // Stone and granite: other names, the same answers.
  EXPECT_NE(states.summaryAt({6, 0, 0}).name, states.summaryAt({0, 0, 0}).name);
  EXPECT_EQ(states.summaryAt({6, 0, 0}).answers, states.summaryAt({0, 0, 0}).answers);
  EXPECT_NE(states.summaryAt({3, 0, 0}).answers, states.summaryAt({0, 0, 0}).answers);
  EXPECT_NE(states.summaryAt({7, 0, 0}).answers, states.summaryAt({0, 0, 0}).answers);
}

}  // namespace
}  // namespace Tessaria
