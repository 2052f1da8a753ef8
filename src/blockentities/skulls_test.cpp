/*
 * Tests BedrockSkull on its ways in and out: a Java state string, a Java block entity, a Bedrock
 * compound and JSON. Refusals come in two forms: fromJava and validateSkullBlockEntity throw an
 * error with a key, while fromBedrockCompound and previewSkullBlock return an empty optional. The
 * parse from Bedrock is strict, whereas the preview shows the nearest state and marks what it
 * could not carry. The cases sit in tables whose label or state string is printed when one fails.
 */
#include "blockentities/skulls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "blockentities/blockentities_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::javaEntity;
using TestingSupport::javaEntityCompound;
using TestingSupport::refusesWith;

constexpr std::string_view signTextKey = "worldError.bedrock.skull";
// Key for a powered state on a head that cannot be active. A zombie head with both powered=true
// and preview_skin=x must report this key, so it takes precedence over the general one.
constexpr std::string_view power = "worldError.bedrock.skullPower";
// A Rotation tag is accepted beside facing_direction=1; FromBedrock refuses the same tag beside
// facing_direction=3.
constexpr std::string_view floorHead = "minecraft:zombie_head[facing_direction=1]";

JavaNBTCompound bedrockSkull(TestingSupport::Entries extra) {
  return TestingSupport::bedrockEntityCompound("Skull", extra);
}

// One rotation step is 22.5 degrees, and the written angle runs from -180 up to but not including
// 180. Step 8 therefore gives -180, step 12 gives 270 - 360 = -90 and step 15 gives 337.5 - 360 =
// -22.5.
TEST(Skulls, RotationDegrees) {
  const std::pair<std::int32_t, float> written[] = {
      {0, 0.0F}, {4, 90.0F}, {8, -180.0F}, {12, -90.0F}, {15, -22.5F}};
  for (const auto& [rotation, degrees] : written) {
    const JavaNBTCompound compound =
        BedrockSkull{rotation, false, 0}.blockEntityCompound({0, 0, 0});
    // Multiples of 22.5 this small are exact in a float, so the comparison needs no tolerance.
    EXPECT_EQ(compound.find("Rotation")->floatValue(), degrees) << rotation;
    EXPECT_EQ(skullRotationFromDegrees(degrees), rotation) << rotation;
  }
  // Reading takes a wider range than writing: 180 is the same step as -180, 382.5 - 360 = 22.5 is
  // step 1, and -382.5 + 720 = 337.5 is step 15.
  EXPECT_EQ(skullRotationFromDegrees(180.0F), 8);
  EXPECT_EQ(skullRotationFromDegrees(382.5F), 1);
  EXPECT_EQ(skullRotationFromDegrees(-382.5F), 15);
  // An angle between two steps is refused here, not rounded; rounding belongs to the preview.
  EXPECT_FALSE(skullRotationFromDegrees(10.0F));
  EXPECT_FALSE(skullRotationFromDegrees(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(skullRotationFromDegrees(std::numeric_limits<float>::infinity()));
}

TEST(Skulls, FromJava) {
  struct Case {
    const char* java;
    const char* bedrock;
    // Empty means fromJava must throw with the key below; otherwise it must return exactly this
    // skull.
    std::optional<BedrockSkull> skull;
    std::string_view key = signTextKey;
  };
  // Powered is compared as exact text, so powered=True leaves a dragon head inactive and does not
  // fail. Rotation takes 0 to 15 and allows a plus sign. The tick count may be neither negative
  // nor too large for 32 bits, which 99999999999 is. A state marked preview_bedrock_skull_unknown
  // is refused, because it stands for data that was not carried over.
  const Case cases[] = {
      {"minecraft:zombie_head[powered=true,rotation=0]", "minecraft:zombie_head", std::nullopt,
       power},
      {"minecraft:zombie_head[powered=true,preview_skin=x]", "minecraft:zombie_head", std::nullopt,
       power},
      {"minecraft:dragon_head[powered=true,rotation=3]", "minecraft:dragon_head",
       BedrockSkull{3, true, 0}},
      {"minecraft:dragon_head[powered=True]", "minecraft:dragon_head", BedrockSkull{0, false, 0}},
      {"minecraft:zombie_wall_head[facing=north]", "minecraft:zombie_head", BedrockSkull{}},
      {"minecraft:zombie_head[rotation=+3]", "minecraft:zombie_head", BedrockSkull{3, false, 0}},
      {"minecraft:zombie_head[rotation=16]", "minecraft:zombie_head", std::nullopt},
      {"minecraft:zombie_head[rotation=-1]", "minecraft:zombie_head", std::nullopt},
      {"minecraft:zombie_head[rotation=x]", "minecraft:zombie_head", std::nullopt},
      {"minecraft:zombie_head[preview_bedrock_skull_ticks=-5]", "minecraft:zombie_head",
       std::nullopt},
      {"minecraft:zombie_head[preview_bedrock_skull_ticks=99999999999]", "minecraft:zombie_head",
       std::nullopt},
      {"minecraft:piglin_head[powered=true,preview_bedrock_skull_ticks=40]",
       "minecraft:piglin_head", BedrockSkull{0, true, 40}},
      {"minecraft:zombie_head[preview_bedrock_skull_unknown=true]", "minecraft:zombie_head",
       std::nullopt},
      {"minecraft:player_head[preview_skin=abc]", "minecraft:player_head", std::nullopt},
      {"minecraft:zombie_head", "minecraft:stone", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.skull) {
      EXPECT_EQ(BedrockSkull::fromJava(c.java, c.bedrock), *c.skull) << c.java;
    } else {
      EXPECT_TRUE(refusesWith([&] { BedrockSkull::fromJava(c.java, c.bedrock); }, c.key)) << c.java;
    }
  }
  // The tick count and the animation flag are written from the skull, while SkullType is the fixed
  // -1 even for an active one.
  const JavaNBTCompound active = BedrockSkull{0, true, 40}.blockEntityCompound({0, 0, 0});
  EXPECT_EQ(active.intValue("MouthTickCount"), 40);
  EXPECT_EQ(active.find("SkullType")->byteValue(), -1);
  EXPECT_EQ(active.find("DoingAnimation")->byteValue(), 1);
}

TEST(Skulls, JavaEntity) {
  EXPECT_NO_THROW(validateSkullBlockEntity(javaEntity(javaEntityCompound("minecraft:skull")),
                                           "minecraft:zombie_head"));
  // An empty components compound is accepted; the refused list below shows that a single entry
  // inside it is not.
  EXPECT_NO_THROW(validateSkullBlockEntity(
      javaEntity(javaEntityCompound("minecraft:skull", {{"components", compoundValue({})}})),
      "minecraft:zombie_head"));
  // Each compound differs from the accepted bare skull in one thing: a profile, a sound, a
  // component or the id.
  const JavaNBTCompound refused[] = {
      javaEntityCompound("minecraft:skull",
                         {{"profile", compoundValue({{"name", JavaNBT::ofString("x")}})}}),
      javaEntityCompound("minecraft:skull", {{"note_block_sound", JavaNBT::ofString("x")}}),
      javaEntityCompound("minecraft:skull",
                         {{"components", compoundValue({{"a", JavaNBT::ofByte(1)}})}}),
      javaEntityCompound("minecraft:banner"),
  };
  for (const JavaNBTCompound& compound : refused) {
    EXPECT_TRUE(refusesWith(
        [&] { validateSkullBlockEntity(javaEntity(compound), "minecraft:zombie_head"); },
        signTextKey));
  }
  // The compound is the accepted one; only the 3 handed to javaEntity makes the check fail.
  EXPECT_TRUE(refusesWith(
      [] {
        validateSkullBlockEntity(javaEntity(javaEntityCompound("minecraft:skull"), 3),
                                 "minecraft:zombie_head");
      },
      signTextKey));
  // The entity alone does not decide: the same bare skull is refused beside a block that is not a
  // head.
  EXPECT_TRUE(refusesWith(
      [] {
        validateSkullBlockEntity(javaEntity(javaEntityCompound("minecraft:skull")),
                                 "minecraft:stone");
      },
      signTextKey));
}

TEST(Skulls, FromBedrock) {
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::string_view block;
    std::optional<BedrockSkull> skull;
  };
  // Tag types count as well as values: 45 degrees is step 2 as a float and refused as a double,
  // and a short x is refused even at 0. DoingAnimation=1 needs a head that can be active, so the
  // creeper head fails where the dragon head parses.
  const Case cases[] = {
      {"plain", bedrockSkull({}), "minecraft:zombie_head[facing_direction=2]", BedrockSkull{}},
      {"floor 45 degrees", bedrockSkull({{"Rotation", JavaNBT::ofFloat(45.0F)}}), floorHead,
       BedrockSkull{2, false, 0}},
      {"wall with a rotation", bedrockSkull({{"Rotation", JavaNBT::ofFloat(45.0F)}}),
       "minecraft:zombie_head[facing_direction=3]", std::nullopt},
      {"10 degrees", bedrockSkull({{"Rotation", JavaNBT::ofFloat(10.0F)}}), floorHead,
       std::nullopt},
      {"a double rotation", bedrockSkull({{"Rotation", JavaNBT::ofDouble(45.0)}}), floorHead,
       std::nullopt},
      {"animation on a creeper", bedrockSkull({{"DoingAnimation", JavaNBT::ofByte(1)}}),
       "minecraft:creeper_head[facing_direction=1]", std::nullopt},
      {"animation on a dragon",
       bedrockSkull(
           {{"DoingAnimation", JavaNBT::ofByte(1)}, {"MouthTickCount", JavaNBT::ofInt(9)}}),
       "minecraft:dragon_head[facing_direction=1]", BedrockSkull{0, true, 9}},
      {"SkullType 3", bedrockSkull({{"SkullType", JavaNBT::ofByte(3)}}), floorHead, std::nullopt},
      {"isMovable 0", bedrockSkull({{"isMovable", JavaNBT::ofByte(0)}}), floorHead, std::nullopt},
      {"BlockEntityVersion 1", bedrockSkull({{"BlockEntityVersion", JavaNBT::ofInt(1)}}), floorHead,
       std::nullopt},
      {"an extra key", bedrockSkull({{"CustomName", JavaNBT::ofString("x")}}), floorHead,
       std::nullopt},
      {"negative ticks", bedrockSkull({{"MouthTickCount", JavaNBT::ofInt(-1)}}), floorHead,
       std::nullopt},
      {"a short position", TestingSupport::withEntry(bedrockSkull({}), "x", JavaNBT::ofShort(0)),
       floorHead, std::nullopt},
      {"no head block", bedrockSkull({}), "minecraft:stone", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BedrockSkull::fromBedrockCompound(c.compound, c.block), c.skull) << c.what;
  }
  // For an active skull the found tick count may be ahead of the planned one but not behind it:
  // against 10, 12 matches and 9 does not.
  const BedrockSkull planned{0, true, 10};
  const std::string dragon = "minecraft:dragon_head[facing_direction=1]";
  const auto found = [](std::int32_t ticks) {
    return bedrockSkull(
        {{"DoingAnimation", JavaNBT::ofByte(1)}, {"MouthTickCount", JavaNBT::ofInt(ticks)}});
  };
  EXPECT_TRUE(planned.matches(found(12), dragon));
  EXPECT_FALSE(planned.matches(found(9), dragon));
  EXPECT_TRUE(BedrockSkull{}.matches(bedrockSkull({}), dragon));
  // An inactive skull has no such slack, so 3 found ticks do not match the planned 0.
  EXPECT_FALSE(
      BedrockSkull{}.matches(bedrockSkull({{"MouthTickCount", JavaNBT::ofInt(3)}}), dragon));
}

TEST(Skulls, Previews) {
  const std::string floor = "minecraft:zombie_head[powered=false,rotation=0]";
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::string java;
    std::optional<std::string> preview;
  };
  // The nearest step is used and an exact half goes up: 10 / 22.5 is about 0.44 and gives 0, 11.25
  // / 22.5 is 0.5 and gives 1, both with the marker because the angle was changed. NaN has no
  // nearest step, so the rotation of the given Java state stays. A foreign id gives no preview at
  // all.
  const Case cases[] = {
      {"a wall head keeps no rotation", bedrockSkull({}),
       "minecraft:zombie_wall_head[facing=north]",
       "minecraft:zombie_wall_head[facing=north,powered=false]"},
      {"ticks", bedrockSkull({{"MouthTickCount", JavaNBT::ofInt(4)}}), floor,
       "minecraft:zombie_head[powered=false,preview_bedrock_skull_ticks=4,rotation=0]"},
      {"10 degrees rounds to 0", bedrockSkull({{"Rotation", JavaNBT::ofFloat(10.0F)}}), floor,
       "minecraft:zombie_head[powered=false,preview_bedrock_skull_unknown=true,rotation=0]"},
      {"11.25 degrees rounds to 1", bedrockSkull({{"Rotation", JavaNBT::ofFloat(11.25F)}}), floor,
       "minecraft:zombie_head[powered=false,preview_bedrock_skull_unknown=true,rotation=1]"},
      {"NaN keeps the rotation",
       bedrockSkull({{"Rotation", JavaNBT::ofFloat(std::numeric_limits<float>::quiet_NaN())}}),
       "minecraft:zombie_head[rotation=5]",
       "minecraft:zombie_head[preview_bedrock_skull_unknown=true,rotation=5]"},
      {"another id", compoundOf({{"id", JavaNBT::ofString("Banner")}}), floor, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewSkullBlock(c.compound, floorHead, c.java), c.preview) << c.what;
  }
  // What can be read is still shown beside the marker: DoingAnimation turns powered=false into
  // true although SkullType 5 is not understood.
  EXPECT_EQ(previewSkullBlock(bedrockSkull({{"DoingAnimation", JavaNBT::ofByte(1)},
                                            {"SkullType", JavaNBT::ofByte(5)}}),
                              "minecraft:dragon_head[facing_direction=1]",
                              "minecraft:dragon_head[powered=false,rotation=0]"),
            "minecraft:dragon_head[powered=true,preview_bedrock_skull_unknown=true,rotation=0]");
}

TEST(Skulls, StoredForm) {
  const BedrockSkull skull{5, true, 12};
  const nlohmann::json json = toJson(skull);
  EXPECT_EQ(json, (nlohmann::json{{"rotation", 5}, {"active", true}, {"ticks", 12}}));
  EXPECT_EQ(bedrockSkullFromJson(json), skull);
  // A missing ticks key is an error and is not filled in with 0.
  EXPECT_THROW(bedrockSkullFromJson(nlohmann::json{{"rotation", 5}, {"active", true}}), Error);
}

}  // namespace
}  // namespace Tessaria
