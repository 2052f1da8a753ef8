/*
 * Checks the rotation functions through tables of turn count, input state and exact expected text.
 * The tests go through expectRotations, except the last, which calls turnHorizontalDirection
 * directly. Since whole strings are compared, the cases also fix the order of the properties, the
 * added namespace and the formatting of numbers, not just the turned values. Many rows hold input
 * that must stay as it is, which guards the limits of each rule.
 */
#include "java/rotation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Tessaria {
namespace {

// The count is kept as given, negative or above 3, so that the reduction modulo 4 is tested too.
struct RotationCase {
  std::int64_t turns;
  std::string state;
  std::string expected;
};

void expectRotations(const std::vector<RotationCase>& cases) {
  for (const RotationCase& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row. The
    // message names the count and the input, because the rows share this one source line.
    EXPECT_EQ(rotateBlockState(c.turns, c.state), c.expected) << c.turns << " x " << c.state;
  }
}

// The first four counts are multiples of 4, including the smallest 64-bit value, whose two lowest
// bits are zero. They return the input without adding a namespace. The later rows show the
// contrast: one turn of the same log swaps its axis and adds "minecraft:", while two turns leave x
// as x and the vertical axis y never changes.
TEST(RotationTest, ZeroTurnsGiveTheInputBackByteForByte) {
  expectRotations({
      {0, "oak_log[axis=x]", "oak_log[axis=x]"},
      {4, "oak_log[axis=x]", "oak_log[axis=x]"},
      {-4, "oak_log[axis=x]", "oak_log[axis=x]"},
      {std::numeric_limits<std::int64_t>::min(), "stone", "stone"},
      {1, "oak_log[axis=x]", "minecraft:oak_log[axis=z]"},
      {2, "minecraft:oak_log[axis=x]", "minecraft:oak_log[axis=x]"},
      {1, "minecraft:oak_log[axis=y]", "minecraft:oak_log[axis=y]"},
      {1, "stone", "minecraft:stone"},
  });
}

// A count of -1 acts as three clockwise turns, so north becomes west. The stair's inner_left stays
// because it is relative to the facing. Observer and hopper show that vertical facings survive,
// and decorated_pot covers the separate horizontal_facing key.
TEST(RotationTest, FacingsTurnClockwise) {
  expectRotations({
      {-1, "minecraft:oak_stairs[facing=north,half=bottom,shape=inner_left,waterlogged=false]",
       "minecraft:oak_stairs[facing=west,half=bottom,shape=inner_left,waterlogged=false]"},
      {1, "minecraft:furnace[facing=west,lit=false]", "minecraft:furnace[facing=north,lit=false]"},
      {3, "minecraft:observer[facing=up]", "minecraft:observer[facing=up]"},
      {2, "minecraft:hopper[facing=down]", "minecraft:hopper[facing=down]"},
      {2, "minecraft:bell[attachment=floor,facing=east]",
       "minecraft:bell[attachment=floor,facing=west]"},
      {1, "minecraft:decorated_pot[horizontal_facing=south]",
       "minecraft:decorated_pot[horizontal_facing=west]"},
  });
}

// The row with a lone north key proves that the old key is removed, not just overwritten. On the
// wall, tall moves from north to east and low from east to south, while the vertical key up=true
// stays. Fire and chorus plants are the exceptions that keep their keys.
TEST(RotationTest, SideKeysMoveWithTheirValues) {
  expectRotations({
      {1, "minecraft:oak_fence[east=false,north=true,south=false,waterlogged=false,west=false]",
       "minecraft:oak_fence[east=true,north=false,south=false,waterlogged=false,west=false]"},
      {1, "minecraft:oak_fence[north=true]", "minecraft:oak_fence[east=true]"},
      {1, "minecraft:cobblestone_wall[east=low,north=tall,south=none,up=true,west=none]",
       "minecraft:cobblestone_wall[east=tall,north=none,south=low,up=true,west=none]"},
      {2, "minecraft:redstone_wire[east=up,north=side,power=0,south=none,west=none]",
       "minecraft:redstone_wire[east=none,north=none,power=0,south=side,west=up]"},
      {1, "minecraft:fire[east=false,north=true,south=false,up=false,west=false]",
       "minecraft:fire[east=false,north=true,south=false,up=false,west=false]"},
      {3, "minecraft:chorus_plant[down=false,east=true,north=false,south=false,up=true,west=false]",
       "minecraft:chorus_plant[down=false,east=true,north=false,south=false,up=true,west=false]"},
  });
}

// The corner rail north_east turns to east and south, listed under the name south_east. For signs,
// 14 + 4 = 18 wraps to 2, and "+3" with three turns gives 3 + 12 = 15 without its plus sign. The
// values 16 and -1 lie outside 0 to 15 and keep their text. ascending_up has no horizontal
// direction to turn.
TEST(RotationTest, RailShapesOrientationsAndRotations) {
  expectRotations({
      {1, "minecraft:rail[shape=north_east]", "minecraft:rail[shape=south_east]"},
      {1, "minecraft:rail[shape=south_east]", "minecraft:rail[shape=south_west]"},
      {1, "minecraft:rail[shape=north_west]", "minecraft:rail[shape=north_east]"},
      {1, "minecraft:rail[shape=north_south]", "minecraft:rail[shape=east_west]"},
      {2, "minecraft:rail[shape=north_south]", "minecraft:rail[shape=north_south]"},
      {1, "minecraft:powered_rail[powered=false,shape=ascending_north]",
       "minecraft:powered_rail[powered=false,shape=ascending_east]"},
      {1, "minecraft:rail[shape=ascending_up]", "minecraft:rail[shape=ascending_up]"},
      {1, "minecraft:oak_stairs[facing=east,shape=outer_right]",
       "minecraft:oak_stairs[facing=south,shape=outer_right]"},
      {1, "minecraft:jigsaw[orientation=north_up]", "minecraft:jigsaw[orientation=east_up]"},
      {1, "minecraft:jigsaw[orientation=down_east]", "minecraft:jigsaw[orientation=down_south]"},
      {1, "minecraft:jigsaw[orientation=_west__up]", "minecraft:jigsaw[orientation=north_up]"},
      {1, "minecraft:oak_sign[rotation=14]", "minecraft:oak_sign[rotation=2]"},
      {3, "minecraft:oak_sign[rotation=+3]", "minecraft:oak_sign[rotation=15]"},
      {1, "minecraft:oak_sign[rotation=16]", "minecraft:oak_sign[rotation=16]"},
      {1, "minecraft:oak_sign[rotation=-1]", "minecraft:oak_sign[rotation=-1]"},
  });
}

// The values 0 and 1 block the turn and 2 does not, although it sits under the same key. The
// preview value itself keeps its text in each row.
TEST(RotationTest, BedrockWallSignsAndBannersFacingDownOrUpKeepTheirFacing) {
  expectRotations({
      {1, "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_facing=1]",
       "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_facing=1]"},
      {1, "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_facing=2]",
       "minecraft:oak_wall_sign[facing=east,preview_bedrock_wall_sign_facing=2]"},
      {1, "minecraft:red_wall_banner[facing=south,preview_bedrock_banner_facing=0]",
       "minecraft:red_wall_banner[facing=south,preview_bedrock_banner_facing=0]"},
      // The blocking key only counts on its own block family.
      {1, "minecraft:red_wall_banner[facing=south,preview_bedrock_wall_sign_facing=0]",
       "minecraft:red_wall_banner[facing=west,preview_bedrock_wall_sign_facing=0]"},
  });
}

// An ordinary item moves two steps per turn: 1 becomes 3 facing up and 7 facing down, where the
// step is subtracted. A map moves one step, from 1 to 2. The row with the smallest 64-bit value
// guards against signed overflow: that value is a multiple of 8, so taking away 2 leaves 6.
TEST(RotationTest, ItemsInFloorAndCeilingFramesTurnWithTheFrame) {
  expectRotations({
      {1, "minecraft:item_frame[facing=up,preview_item_rotation=1,preview_stack=minecraft:stick]",
       "minecraft:item_frame[facing=up,preview_item_rotation=3,preview_stack=minecraft:stick]"},
      {1, "minecraft:item_frame[facing=down,preview_item_rotation=1,preview_stack=minecraft:stick]",
       "minecraft:item_frame[facing=down,preview_item_rotation=7,preview_stack=minecraft:stick]"},
      {1,
       "minecraft:glow_item_frame[facing=up,map=true,preview_item_rotation=1,"
       "preview_stack=minecraft:filled_map]",
       "minecraft:glow_item_frame[facing=up,map=true,preview_item_rotation=2,"
       "preview_stack=minecraft:filled_map]"},
      {3, "minecraft:item_frame[facing=up,preview_item=minecraft:stick]",
       "minecraft:item_frame[facing=up,preview_item=minecraft:stick,preview_item_rotation=6]"},
      {1,
       "minecraft:item_frame[facing=down,preview_item_rotation=-9223372036854775808,"
       "preview_stack=minecraft:stick]",
       "minecraft:item_frame[facing=down,preview_item_rotation=6,preview_stack=minecraft:stick]"},
      // Wall frames, frames without an item and frames without their namespace keep the rotation.
      {1,
       "minecraft:item_frame[facing=north,preview_item_rotation=1,preview_stack=minecraft:stick]",
       "minecraft:item_frame[facing=east,preview_item_rotation=1,preview_stack=minecraft:stick]"},
      {1, "minecraft:item_frame[facing=up,preview_item_rotation=1]",
       "minecraft:item_frame[facing=up,preview_item_rotation=1]"},
      // (The ":" in the item id keeps the namespace from being added to the block name.)
      {1, "item_frame[facing=up,preview_item_rotation=1,preview_stack=minecraft:stick]",
       "item_frame[facing=up,preview_item_rotation=1,preview_stack=minecraft:stick]"},
  });
}

// The expected digits depend on the exact float constants and the order of the operations, so a
// change to either shows up here. "-1.5707962" reads as exactly minus one quarter turn, so the sum
// is zero and prints as "0.0". "abc" does not parse, "inf" parses but is not finite, and " 1"
// fails on its leading blank; all three keep their text.
TEST(RotationTest, EnchantingTableBookAngleWrapsInSinglePrecision) {
  const std::string table = "minecraft:enchanting_table[preview_bedrock_book_rotation=";
  expectRotations({
      {1, table + "0]", table + "1.5707963]"},
      {2, table + "0]", table + "3.1415925]"},
      {3, table + "0]", table + "-1.570796]"},
      {1, table + "0.0e0]", table + "1.5707963]"},
      {1, table + "-1.5707962]", table + "0.0]"},
      {1, table + "abc]", table + "abc]"},
      {1, table + "inf]", table + "inf]"},
      {1, table + " 1]", table + " 1]"},
      {1, "minecraft:lectern[preview_bedrock_book_rotation=0]",
       "minecraft:lectern[preview_bedrock_book_rotation=0]"},
  });
}

// In the first two rows the Bedrock facing goes from 2 to 5 and the angle moves four sixteenths, 0
// to 4 and 14 to 2, with the Java keys following. In the last row the angle 3 disagrees with
// rotation=5, so only the Java rotation turns, 5 + 4 = 9, and the preview keys stay.
TEST(RotationTest, BedrockHangingSignsTurnInTheirBedrockForm) {
  expectRotations({
      {1,
       "minecraft:oak_wall_hanging_sign[facing=north,preview_bedrock_hanging_angle=0,"
       "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=2,waterlogged=false]",
       "minecraft:oak_wall_hanging_sign[facing=east,preview_bedrock_hanging_angle=4,"
       "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=5,waterlogged="
       "false]"},
      {1,
       "minecraft:oak_hanging_sign[attached=true,preview_bedrock_hanging_angle=14,"
       "preview_bedrock_hanging_attached=true,preview_bedrock_hanging_facing=2,rotation=14,"
       "waterlogged=true]",
       "minecraft:oak_hanging_sign[attached=true,preview_bedrock_hanging_angle=2,"
       "preview_bedrock_hanging_attached=true,preview_bedrock_hanging_facing=5,rotation=2,"
       "waterlogged=true]"},
      // Preview keys that form no consistent Bedrock state: the general rules turn the sign.
      {1,
       "minecraft:oak_hanging_sign[attached=false,preview_bedrock_hanging_angle=3,"
       "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=2,rotation=5,"
       "waterlogged=false]",
       "minecraft:oak_hanging_sign[attached=false,preview_bedrock_hanging_angle=3,"
       "preview_bedrock_hanging_attached=false,preview_bedrock_hanging_facing=2,rotation=9,"
       "waterlogged=false]"},
  });
}

// South is index 2 in the clockwise list, and -1 masks to 3, which lands on index 1, east. Six
// turns mask to two, so east becomes west. The match is case-sensitive, so "North" is returned as
// it came.
TEST(RotationTest, TurnHorizontalDirection) {
  EXPECT_EQ(turnHorizontalDirection("north", 1), "east");
  EXPECT_EQ(turnHorizontalDirection("west", 1), "north");
  EXPECT_EQ(turnHorizontalDirection("south", -1), "east");
  EXPECT_EQ(turnHorizontalDirection("east", 6), "west");
  EXPECT_EQ(turnHorizontalDirection("up", 1), "up");
  EXPECT_EQ(turnHorizontalDirection("North", 1), "North");
}

}  // namespace
}  // namespace Tessaria
