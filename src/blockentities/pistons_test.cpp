/*
 * Pins the piston rules through their text forms: Bedrock states go in, and the pair, its offset
 * and its Java partner are compared as strings and vectors. The pair is checked first by itself,
 * then as the source of partners, and the name tests come last.
 */
#include "blockentities/pistons.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

TEST(BedrockPistonPair, FromBlock) {
  // Arm and base of one facing must give equal pairs; the defaulted comparison covers both states
  // and the offset.
  const auto arm =
      BedrockPistonPair::fromBlock("minecraft:piston_arm_collision[facing_direction=2]");
  const auto base = BedrockPistonPair::fromBlock("minecraft:piston[facing_direction=2]");
  ASSERT_TRUE(arm && base);
  EXPECT_EQ(*arm, *base);
  EXPECT_EQ(base->base.raw(), "minecraft:piston[facing_direction=2]");
  EXPECT_EQ(base->head.raw(), "minecraft:piston_arm_collision[facing_direction=2]");
  EXPECT_EQ(base->offset, (V3i{0, 0, 1}));

  // The text has no "minecraft:", yet the pair's states carry it.
  const auto sticky =
      BedrockPistonPair::fromBlock("sticky_piston_arm_collision[facing_direction=5]");
  ASSERT_TRUE(sticky);
  EXPECT_EQ(sticky->base.raw(), "minecraft:sticky_piston[facing_direction=5]");
  EXPECT_EQ(sticky->offset, (V3i{-1, 0, 0}));

  // The index is the facing number. Facing 2 leads to +z and 3 to -z, so swapping two entries of
  // the direction table fails here.
  const V3i offsets[] = {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
  for (int facing = 0; facing < 6; ++facing) {
    const auto pair = BedrockPistonPair::fromBlock(
        "minecraft:piston[facing_direction=" + std::to_string(facing) + "]");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->offset, offsets[facing]) << facing;
  }

  // One reason each: 6 is out of range, "+1", "03" and "-0" have two characters, then no property,
  // one property too many, and a block that is no piston.
  for (const char* refused :
       {"minecraft:piston[facing_direction=6]", "minecraft:piston[facing_direction=+1]",
        "minecraft:piston[facing_direction=03]", "minecraft:piston[facing_direction=-0]",
        "minecraft:piston", "minecraft:piston[facing_direction=1,extended=true]",
        "minecraft:moving_block[facing_direction=1]"}) {
    EXPECT_FALSE(BedrockPistonPair::fromBlock(refused)) << refused;
  }
}

TEST(BedrockPistonPair, JavaPartner) {
  // Facing 4 steps to +x, which is why the Java states below face east.
  const auto sticky = BedrockPistonPair::fromBlock("minecraft:sticky_piston[facing_direction=4]");
  ASSERT_TRUE(sticky);
  ASSERT_EQ(sticky->offset, (V3i{1, 0, 0}));

  struct Case {
    const char* java;
    std::optional<BedrockPistonPartner> partner;
  };
  // The refused rows each break one condition: the other kind of base, a retracted base, a short
  // head, and a base and a head without "facing".
  const Case cases[] = {
      {"minecraft:sticky_piston[extended=true,facing=east]",
       BedrockPistonPartner{{1, 0, 0},
                            BlockID("minecraft:piston_head[facing=east,short=false,type=sticky]")}},
      // The head's own type is not consulted: the pair decides.
      {"minecraft:piston_head[facing=east,short=false,type=normal]",
       BedrockPistonPartner{{-1, 0, 0},
                            BlockID("minecraft:sticky_piston[extended=true,facing=east]")}},
      {"minecraft:piston[extended=true,facing=east]", std::nullopt},
      {"minecraft:sticky_piston[extended=false,facing=east]", std::nullopt},
      {"minecraft:piston_head[facing=east,short=true,type=sticky]", std::nullopt},
      {"minecraft:sticky_piston[extended=true]", std::nullopt},
      {"minecraft:piston_head[short=false,type=sticky]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sticky->javaPartner(c.java), c.partner) << c.java;

  // A plain pair must name its head "normal", the counterpart of the sticky case above.
  const auto plain = BedrockPistonPair::fromBlock("minecraft:piston[facing_direction=0]");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->javaPartner("minecraft:piston[extended=true,facing=down]")->state.raw(),
            "minecraft:piston_head[facing=down,short=false,type=normal]");
}

TEST(PistonBlocks, MovingAndPistonNames) {
  EXPECT_TRUE(isMovingBlock("minecraft:moving_piston"));
  EXPECT_TRUE(isMovingBlock("moving_block[facing=up]"));
  EXPECT_TRUE(isMovingBlock("minecraft:stone[preview_bedrock_moving_block=true]"));
  EXPECT_FALSE(isMovingBlock("minecraft:piston[extended=true,facing=up]"));
  EXPECT_TRUE(isPistonBlock("minecraft:sticky_piston"));
  EXPECT_FALSE(isPistonBlock("minecraft:piston_head"));
  // Unlike isMovingBlock, this test compares the name as given, so the short form does not match.
  EXPECT_FALSE(isPistonBlock("piston"));
}

}  // namespace
}  // namespace Tessaria
