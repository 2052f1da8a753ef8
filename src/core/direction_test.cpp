/*
 * Checks the direction tables against each other and against a few fixed values, so a new enum
 * order that leaves a table behind fails. The first test covers names, offsets and opposites, the
 * second quarter turns.
 */
#include "core/direction.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

TEST(DirectionTest, NamesOffsetsAndOpposites) {
  for (const Direction direction : allDirections) {
    EXPECT_EQ(directionNamed(directionName(direction)), direction);
    const V3i offset = directionOffset(direction);
    const V3i back = directionOffset(opposite(direction));
    EXPECT_EQ((V3i{offset.x + back.x, offset.y + back.y, offset.z + back.z}), (V3i{}));
    // One step along one axis; offsets of all zeros would pass the sum check above.
    EXPECT_EQ(std::abs(offset.x) + std::abs(offset.y) + std::abs(offset.z), 1);
  }
  EXPECT_EQ(directionOffset(Direction::north), (V3i{0, 0, -1}));
  EXPECT_EQ(directionOffset(Direction::east), (V3i{1, 0, 0}));
  EXPECT_EQ(directionOffset(Direction::up), (V3i{0, 1, 0}));
  EXPECT_EQ(static_cast<int>(Direction::west), 4);
  EXPECT_FALSE(directionNamed("North"));
  EXPECT_FALSE(directionNamed(""));
}

TEST(DirectionTest, TurnsClockwiseSeenFromAbove) {
  EXPECT_EQ(turnedClockwise(Direction::north, 1), Direction::east);
  EXPECT_EQ(turnedClockwise(Direction::west, 1), Direction::north);
  // South is index 2, and (2 - 1 + 4) % 4 = 1 is east.
  EXPECT_EQ(turnedClockwise(Direction::south, -1), Direction::east);
  // Six turns count as 6 % 4 = 2, from index 1 to 3.
  EXPECT_EQ(turnedClockwise(Direction::east, 6), Direction::west);
  EXPECT_EQ(turnedClockwise(Direction::up, 1), Direction::up);
  EXPECT_EQ(turnedClockwise(Direction::down, -3), Direction::down);
}

}  // namespace
}  // namespace Tessaria
