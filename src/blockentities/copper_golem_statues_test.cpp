/*
 * Checks that statue poses are read from Java and Bedrock data, that anything beyond a plain
 * statue is refused, and that previews show what is known. The Java tests separate two kinds of
 * failure, a statue that is refused and a record that cannot be read. The Bedrock tests build one
 * compound for a running statue and vary it, asking for its pose and for its default status
 * independently.
 */
#include "blockentities/copper_golem_statues.hpp"

#include <gtest/gtest.h>

#include "blockentities/blockentities_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::childCompound;
using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::javaEntity;
using TestingSupport::refusesWith;
using TestingSupport::withEntry;
using Pose = BedrockStatuePose;

// The message key expected from every row of the refusal table, whichever rule the row breaks.
constexpr std::string_view refusal = "worldError.bedrock.statueData";

// Entries in `extra` are added to a plain statue record; one row below uses this to put another
// "id" in place of the usual one.
JavaNBTCompound javaStatue(TestingSupport::Entries extra) {
  return TestingSupport::javaEntityCompound("minecraft:copper_golem_statue", extra);
}

TEST(CopperGolemStatues, PoseFromJava) {
  // With neither a pose property nor an entity, the statue counts as standing.
  EXPECT_EQ(bedrockStatuePoseFromJava("minecraft:waxed_oxidized_copper_golem_statue", std::nullopt),
            Pose::standing);
  EXPECT_EQ(bedrockStatuePoseFromJava(
                "minecraft:copper_golem_statue[copper_golem_pose=star,facing=north]", std::nullopt),
            Pose::star);
  EXPECT_EQ(bedrockStatuePoseFromJava("minecraft:copper_golem_statue[copper_golem_pose=running]",
                                      javaEntity(javaStatue({}))),
            Pose::running);
  // An empty "components" entry is accepted; the table below holds the counterpart with one entry
  // inside.
  EXPECT_EQ(bedrockStatuePoseFromJava("minecraft:copper_golem_statue",
                                      javaEntity(javaStatue({{"components", JavaNBT()}}))),
            Pose::standing);

  struct Case {
    const char* what;
    std::string state;
    std::optional<MinecraftBlockEntityData> entity;
  };
  // Each row breaks a single rule. The states of the rows with an entity would be accepted alone
  // as standing, so their refusal comes from the entity. The last row has the plain record
  // accepted above and differs only in its data version, which works as long as 4000 is not the
  // version of the current registry.
  const Case refused[] = {
      {"a capital pose", "minecraft:copper_golem_statue[copper_golem_pose=Star]", std::nullopt},
      {"not a statue", "minecraft:copper_block", std::nullopt},
      {"unknown golem marker",
       "minecraft:copper_golem_statue[preview_bedrock_statue_actor_unknown=true]", std::nullopt},
      {"water marker", "minecraft:copper_golem_statue[preview_bedrock_water=true]", std::nullopt},
      {"components with an entry", "minecraft:copper_golem_statue",
       javaEntity(javaStatue({{"components", compoundValue({{"a", JavaNBT::ofByte(1)}})}}))},
      {"an extra key", "minecraft:copper_golem_statue",
       javaEntity(javaStatue({{"CustomName", JavaNBT::ofString("Bob")}}))},
      {"another id", "minecraft:copper_golem_statue",
       javaEntity(javaStatue({{"id", JavaNBT::ofString("minecraft:chest")}}))},
      {"another data version", "minecraft:copper_golem_statue", javaEntity(javaStatue({}), 4000)},
  };
  for (const Case& c : refused) {
    EXPECT_TRUE(refusesWith([&] { bedrockStatuePoseFromJava(c.state, c.entity); }, refusal))
        << c.what;
  }

  // A record that does not read is a damaged record, not a refused statue.
  const MinecraftBlockEntityData broken{TestingSupport::currentDataVersion(),
                                        std::string("\x0a\x00\x00", 3), 0};
  // The length 3 is passed explicitly because the text contains zero bytes, and a plain C string
  // would end at the first of them. The record carries the current data version, so the version
  // cannot be what fails.
  EXPECT_TRUE(TestingSupport::isMalformed(
      [&] { bedrockStatuePoseFromJava("minecraft:copper_golem_statue", broken); }));

  try {
    bedrockStatuePoseFromJava("minecraft:copper_block", std::nullopt);
  } catch (const MinecraftNBTError& error) {
    // The English text is compared in full, so rewording the message means changing this test too.
    // The German text only has to differ, which fails if the lookup falls back to English.
    EXPECT_EQ(error.errorDescription("en"),
              "Placement requires a known statue pose and an empty golem record. Statues with "
              "additional golem data are protected.");
    EXPECT_NE(error.errorDescription("de"), error.errorDescription("en"));
  }
}

TEST(CopperGolemStatues, BedrockCompounds) {
  const JavaNBTCompound running = statueBlockEntityCompound(Pose::running, {1, 2, 3});
  // The seven entries are the three coordinates, "id", "isMovable", "Pose" and "Actor".
  EXPECT_EQ(running.size(), 7U);
  // Counted from 0, standing is 0, sitting 1 and running 2.
  EXPECT_EQ(running.intValue("Pose"), 2);
  EXPECT_EQ(childCompound(running, "Actor").stringValue("ActorIdentifier"),
            "minecraft:copper_golem<>");
  EXPECT_TRUE(childCompound(childCompound(running, "Actor"), "SaveData").empty());
  EXPECT_EQ(bedrockStatuePoseFromCompound(running), Pose::running);
  EXPECT_TRUE(isDefaultStatueCompound(running));

  JavaNBTCompound bare = running;
  bare.erase("isMovable");
  const JavaNBT actor =
      compoundValue({{"ActorIdentifier", JavaNBT::ofString("minecraft:copper_golem<>")},
                     {"SaveData", JavaNBT()}});
  // Both expected entries stay correct in this copy, so only the count of three instead of two can
  // give it away.
  JavaNBTCompound actorWithThirdKey = *actor.compoundValue();
  actorWithThirdKey.set("Extra", JavaNBT::ofInt(0));

  // Pose and default status are separate expectations because a compound may name a readable pose
  // and still hold golem data.
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::optional<Pose> pose;
    bool isDefault;
  };
  // The row with "Health" in "SaveData" shows the difference: the pose is still running, but the
  // compound is not default. A byte 1 as "Pose" is within range but of the wrong type, so no pose
  // is read. Where there is no pose the compound is not default either, because
  // isDefaultStatueCompound reads the pose first.
  const Case cases[] = {
      {"no isMovable, no version", bare, Pose::running, true},
      {"version 0", withEntry(running, "BlockEntityVersion", JavaNBT::ofInt(0)), Pose::running,
       true},
      {"Pose 4", withEntry(running, "Pose", JavaNBT::ofInt(4)), std::nullopt, false},
      {"Pose a byte", withEntry(running, "Pose", JavaNBT::ofByte(1)), std::nullopt, false},
      {"SaveData with an entry",
       withEntry(running, "Actor",
                 compoundValue({{"ActorIdentifier", JavaNBT::ofString("minecraft:copper_golem<>")},
                                {"SaveData", compoundValue({{"Health", JavaNBT::ofFloat(1)}})}})),
       Pose::running, false},
      {"Actor with a third key",
       withEntry(running, "Actor", JavaNBT::ofCompound(actorWithThirdKey)), Pose::running, false},
      {"isMovable 0", withEntry(running, "isMovable", JavaNBT::ofByte(0)), Pose::running, false},
      {"an extra key", withEntry(running, "CustomName", JavaNBT::ofString("")), Pose::running,
       false},
      {"another id", withEntry(running, "id", JavaNBT::ofString("Statue")), std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bedrockStatuePoseFromCompound(c.compound), c.pose) << c.what;
    EXPECT_EQ(isDefaultStatueCompound(c.compound), c.isDefault) << c.what;
  }
}

TEST(CopperGolemStatues, PreviewBlock) {
  // The state arrives with a marker and without a pose. As the golem is known, the marker goes,
  // and the new pose stands before facing because the keys ascend.
  EXPECT_EQ(
      previewStatueBlock(
          "minecraft:copper_golem_statue[facing=west,preview_bedrock_statue_actor_unknown=true]",
          true, Pose::sitting),
      "minecraft:copper_golem_statue[copper_golem_pose=sitting,facing=west]");
  // The opposite case: an unknown golem adds the marker, and a name given without a namespace
  // comes back with "minecraft:".
  EXPECT_EQ(previewStatueBlock("exposed_copper_golem_statue", false, Pose::star),
            "minecraft:exposed_copper_golem_statue[copper_golem_pose=star,"
            "preview_bedrock_statue_actor_unknown=true]");
  EXPECT_EQ(copperGolemStatueNames().size(), 8U);
  EXPECT_TRUE(copperGolemStatueNames().contains("minecraft:waxed_exposed_copper_golem_statue"));
}

}  // namespace
}  // namespace Tessaria
