/*
 * Checks the block family rules against tiny tables built by hand, so no shipped resource is
 * needed. The plant and leaves tests share one set of known Bedrock states, while the mushroom
 * test builds its own forward and dry maps. A rule may answer only with a state its table holds,
 * so a sound input whose target row is absent must give none, and many refusals here rest on that.
 * Expected entries list the Bedrock state, then water, reversible and exportable.
 */
#include "bedrock/bedrock_family_rules.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using Entry = BedrockStateMap::Entry;

// Holds just the rows the tests need; the gaps matter as much as the rows, since kelp_age=4 or
// growing_plant_age=9 must be refused for want of a row. Adding a row here can turn an expected
// refusal into an answer.
const BedrockTextSet& nativeStates() {
  static const BedrockTextSet states{
      "minecraft:kelp[kelp_age=0]",
      "minecraft:kelp[kelp_age=3]",
      "minecraft:twisting_vines[twisting_vines_age=5]",
      "minecraft:cave_vines[growing_plant_age=0]",
      "minecraft:cave_vines[growing_plant_age=4]",
      "minecraft:cave_vines_body_with_berries[growing_plant_age=0]",
      "minecraft:cave_vines_head_with_berries[growing_plant_age=4]",
      "minecraft:oak_leaves[persistent_bit=false,update_bit=true]",
  };
  return states;
}

TEST(BedrockFamilyRules, ColumnPlantsAndCaveVines) {
  const auto& native = nativeStates();
  // A head carries its own age over, 3 to kelp_age=3, and reads back as itself, so it is
  // reversible; kelp brings water with it.
  EXPECT_EQ(
      bedrockColumnPlantState("minecraft:kelp[age=3]", "minecraft:kelp", std::nullopt, native),
      (Entry{BlockID("minecraft:kelp[kelp_age=3]"), true, true, true}));
  // A preview age on a head is refused even when it equals the head's own age, because that
  // argument is for bodies.
  EXPECT_FALSE(bedrockColumnPlantState("minecraft:kelp[age=3]", "minecraft:kelp", "3", native));
  // The age is well formed, but kelp_age=4 is not among the native states.
  EXPECT_FALSE(
      bedrockColumnPlantState("minecraft:kelp[age=4]", "minecraft:kelp", std::nullopt, native));
  EXPECT_FALSE(bedrockColumnPlantState("minecraft:kelp", "minecraft:kelp", std::nullopt, native));
  // A body has no age of its own and falls back to 0. That Bedrock state reads back as the age 0
  // head, hence reversible is false.
  EXPECT_EQ(bedrockColumnPlantState("minecraft:kelp_plant", "minecraft:kelp", std::nullopt, native),
            (Entry{BlockID("minecraft:kelp[kelp_age=0]"), true, false, true}));
  // With a preview age the body takes 5 instead of 0. Vines carry no water, unlike kelp.
  EXPECT_EQ(bedrockColumnPlantState("minecraft:twisting_vines_plant", "minecraft:twisting_vines",
                                    "5", native),
            (Entry{BlockID("minecraft:twisting_vines[twisting_vines_age=5]"), false, false, true}));
  // The Java block must be the named plant's head or body, and a kelp body is neither for twisting
  // vines.
  EXPECT_FALSE(bedrockColumnPlantState("minecraft:kelp_plant", "minecraft:twisting_vines",
                                       std::nullopt, native));

  // Without berries the body lands on the same Bedrock block as a head, so the way back is lost.
  EXPECT_EQ(
      bedrockCaveVinesState("minecraft:cave_vines_plant[berries=false]", std::nullopt, native),
      (Entry{BlockID("minecraft:cave_vines[growing_plant_age=0]"), false, false, true}));
  // With berries the body has a Bedrock block of its own and stays reversible, in contrast to the
  // case above.
  EXPECT_EQ(bedrockCaveVinesState("minecraft:cave_vines_plant[berries=true]", std::nullopt, native),
            (Entry{BlockID("minecraft:cave_vines_body_with_berries[growing_plant_age=0]"), false,
                   true, true}));
  EXPECT_EQ(bedrockCaveVinesState("minecraft:cave_vines[age=4,berries=true]", std::nullopt, native),
            (Entry{BlockID("minecraft:cave_vines_head_with_berries[growing_plant_age=4]"), false,
                   true, true}));
  // For a body the preview age picks growing_plant_age, here 4 in place of the default 0.
  EXPECT_EQ(
      bedrockCaveVinesState("minecraft:cave_vines_plant[berries=false]", "4", native)->native.raw(),
      "minecraft:cave_vines[growing_plant_age=4]");
  // Berries choose the Bedrock block, so a state without them, or with a value other than true or
  // false, has no answer.
  EXPECT_FALSE(bedrockCaveVinesState("minecraft:cave_vines[age=4]", std::nullopt, native));
  EXPECT_FALSE(
      bedrockCaveVinesState("minecraft:cave_vines[age=4,berries=maybe]", std::nullopt, native));
  // As with kelp, a head must not come with a preview age.
  EXPECT_FALSE(bedrockCaveVinesState("minecraft:cave_vines[age=4,berries=false]", "4", native));
  EXPECT_FALSE(
      bedrockCaveVinesState("minecraft:cave_vines[age=9,berries=false]", std::nullopt, native));
  EXPECT_FALSE(bedrockCaveVinesState("minecraft:vine[berries=false]", std::nullopt, native));
}

TEST(BedrockFamilyRules, MushroomsAndLeaves) {
  // The properties stand in alphabetical order, marker included, because states are compared as
  // text and another order would not match.
  const std::string marked =
      "minecraft:mushroom_stem[down=false,east=true,north=true,preview_bedrock_mushroom=brown_"
      "mushroom_block_10,"
      "south=true,up=false,west=true]";
  BedrockTextMap<BlockID> dry;
  dry.emplace("minecraft:brown_mushroom_block[huge_mushroom_bits=10]", BlockID(marked));
  BedrockTextMap<Entry> forward;
  forward.emplace(
      "minecraft:mushroom_stem[down=true,east=true,north=true,south=true,up=true,west=true]",
      Entry{BlockID("minecraft:mushroom_stem[huge_mushroom_bits=15]"), false, true, true});
  // This row exists but is not exportable, which lets the last mushroom check tell a withheld row
  // from a missing one.
  forward.emplace(
      "minecraft:red_mushroom_block[down=true,east=true,north=true,south=true,up=true,west=true]",
      Entry{BlockID("minecraft:red_mushroom_block[huge_mushroom_bits=14]"), false, true, false});

  // The same six faces as the marked state but without the marker, which is handed over as a
  // separate argument.
  const std::string plain =
      "minecraft:mushroom_stem[down=false,east=true,north=true,south=true,up=false,west=true]";
  // The marker decides the Bedrock block, not the Java name: a mushroom_stem goes out as
  // brown_mushroom_block with bits 10.
  EXPECT_EQ(
      bedrockMushroomState(plain, "brown_mushroom_block_10", forward, dry),
      (Entry{BlockID("minecraft:brown_mushroom_block[huge_mushroom_bits=10]"), false, true, true}));
  // A state that already contains its marker gives the same result as the plain one.
  EXPECT_EQ(bedrockMushroomState(marked, "brown_mushroom_block_10", forward, dry)->native.raw(),
            "minecraft:brown_mushroom_block[huge_mushroom_bits=10]");
  // The read-back must be exactly this state.
  EXPECT_FALSE(bedrockMushroomState(
      "minecraft:mushroom_stem[down=true,east=true,north=true,south=true,up=false,west=true]",
      "brown_mushroom_block_10", forward, dry));
  // Neither marker can name a huge mushroom state: the first names another block, the second has
  // no number at its end.
  EXPECT_FALSE(bedrockMushroomState(plain, "oak_log_10", forward, dry));
  EXPECT_FALSE(bedrockMushroomState(plain, "stem", forward, dry));
  EXPECT_EQ(
      bedrockMushroomState(
          "minecraft:mushroom_stem[down=true,east=true,north=true,south=true,up=true,west=true]",
          std::nullopt, forward, dry)
          ->native.raw(),
      "minecraft:mushroom_stem[huge_mushroom_bits=15]");
  // The row is found, yet its exportable flag is false, so the rule gives none.
  EXPECT_FALSE(bedrockMushroomState(
      "minecraft:red_mushroom_block[down=true,east=true,north=true,south=true,up=true,west=true]",
      std::nullopt, forward, dry));

  // The input has update_bit=false and the result true, while persistent_bit stays and the water
  // argument passes straight into the entry.
  EXPECT_EQ(bedrockLeavesState("minecraft:oak_leaves[persistent_bit=false,update_bit=false]", true,
                               nativeStates()),
            (Entry{BlockID("minecraft:oak_leaves[persistent_bit=false,update_bit=true]"), true,
                   true, true}));
  // Setting the bit would give persistent_bit=true,update_bit=true, which the native set does not
  // hold.
  EXPECT_FALSE(bedrockLeavesState("minecraft:oak_leaves[persistent_bit=true,update_bit=false]",
                                  false, nativeStates()));
  EXPECT_FALSE(bedrockLeavesState("minecraft:stone", false, nativeStates()));
}

TEST(BedrockFamilyRules, HugeMushroomReading) {
  struct Case {
    std::string_view bedrock;
    // No value means that the reading must be refused.
    std::optional<std::string_view> java;
  };
  // Bits 1 and 9 show opposite cap corners: north, west and up against south, east and up. Red 12
  // has the same faces as bits 0, all false, so the marker keeps the two apart. Brown 15 reads as
  // a stem with all six faces, which is already the plain reading of stem 15, so it is marked as
  // well. The last five rows cover bad numbers, missing bits and a foreign block.
  const Case cases[] = {
      {"minecraft:brown_mushroom_block[huge_mushroom_bits=1]",
       "minecraft:brown_mushroom_block[down=false,east=false,north=true,south=false,up=true,west="
       "true]"},
      {"minecraft:brown_mushroom_block[huge_mushroom_bits=9]",
       "minecraft:brown_mushroom_block[down=false,east=true,north=false,south=true,up=true,west="
       "false]"},
      {"minecraft:brown_mushroom_block[huge_mushroom_bits=0]",
       "minecraft:brown_mushroom_block[down=false,east=false,north=false,south=false,up=false,west="
       "false]"},
      {"minecraft:red_mushroom_block[huge_mushroom_bits=12]",
       "minecraft:red_mushroom_block[down=false,east=false,north=false,preview_bedrock_mushroom="
       "red_mushroom_block_12,"
       "south=false,up=false,west=false]"},
      {"minecraft:red_mushroom_block[huge_mushroom_bits=14]",
       "minecraft:red_mushroom_block[down=true,east=true,north=true,south=true,up=true,west=true]"},
      {"minecraft:brown_mushroom_block[huge_mushroom_bits=15]",
       "minecraft:mushroom_stem[down=true,east=true,north=true,preview_bedrock_mushroom=brown_"
       "mushroom_block_15,"
       "south=true,up=true,west=true]"},
      {"minecraft:mushroom_stem[huge_mushroom_bits=10]",
       "minecraft:mushroom_stem[down=false,east=true,north=true,south=true,up=false,west=true]"},
      {"minecraft:mushroom_stem[huge_mushroom_bits=15]",
       "minecraft:mushroom_stem[down=true,east=true,north=true,south=true,up=true,west=true]"},
      {"minecraft:mushroom_stem[huge_mushroom_bits=3]",
       "minecraft:mushroom_stem[down=true,east=true,north=true,preview_bedrock_mushroom=mushroom_"
       "stem_3,south=true,"
       "up=true,west=true]"},
      {"minecraft:brown_mushroom_block[huge_mushroom_bits=07]", std::nullopt},
      {"minecraft:brown_mushroom_block[huge_mushroom_bits=+7]", std::nullopt},
      {"minecraft:brown_mushroom_block[huge_mushroom_bits=16]", std::nullopt},
      {"minecraft:brown_mushroom_block", std::nullopt},
      {"minecraft:stone[huge_mushroom_bits=1]", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewMushroomState(c.bedrock),
              c.java ? std::optional<std::string>(std::string(*c.java)) : std::nullopt)
        << c.bedrock;
  }
  // The underscores stand at 3, 12 and 18; the last one parts the block name from its number.
  EXPECT_EQ(lastIndexOfCharacter('_', "red_mushroom_block_10"), 18u);
  EXPECT_FALSE(lastIndexOfCharacter('_', "stone"));
}

TEST(BedrockFamilyRules, DoorHalvesAndNames) {
  // The upper half's hinge=right replaces the lower's own left, while facing and open stay as the
  // lower half has them.
  EXPECT_EQ(mergeDoorHalves("minecraft:oak_door[facing=east,half=lower,hinge=left,open=false]",
                            "minecraft:oak_door[half=upper,hinge=right]"),
            "minecraft:oak_door[facing=east,half=lower,hinge=right,open=false]");
  // The other way round, the upper half gains facing and open but keeps its own half and hinge.
  EXPECT_EQ(mergeDoorHalves("minecraft:oak_door[half=upper,hinge=right]",
                            "minecraft:oak_door[facing=east,half=lower,open=true]"),
            "minecraft:oak_door[facing=east,half=upper,hinge=right,open=true]");
  // The upper half has no hinge to give, so nothing can be completed.
  EXPECT_FALSE(mergeDoorHalves("minecraft:oak_door[half=lower]", "minecraft:oak_door[half=upper]"));
  EXPECT_FALSE(mergeDoorHalves("minecraft:oak_door[half=lower]",
                               "minecraft:spruce_door[half=upper,hinge=left]"));
  EXPECT_FALSE(mergeDoorHalves("minecraft:oak_door[half=lower]",
                               "minecraft:oak_door[half=lower,hinge=left]"));
  EXPECT_FALSE(mergeDoorHalves("minecraft:oak_door", "minecraft:oak_door[half=upper,hinge=left]"));
  // The name ends in "door" but not in "_door", so a trapdoor is not merged even with fitting
  // halves.
  EXPECT_FALSE(mergeDoorHalves("minecraft:oak_trapdoor[half=lower]",
                               "minecraft:oak_trapdoor[half=upper,hinge=left]"));

  EXPECT_TRUE(isBedrockRedstoneComponent("minecraft:poplar_button"));
  EXPECT_TRUE(isBedrockRedstoneComponent("minecraft:daylight_detector_inverted"));
  EXPECT_FALSE(isBedrockRedstoneComponent("minecraft:redstone_torch"));
  EXPECT_TRUE(isTrapdoor("minecraft:trapdoor"));
  EXPECT_TRUE(isTrapdoor("minecraft:iron_trapdoor"));
  // The suffix alone is not enough; the namespace must be minecraft.
  EXPECT_FALSE(isTrapdoor("custom:iron_trapdoor"));
  EXPECT_TRUE(isLeaves("minecraft:azalea_leaves_flowered"));
  EXPECT_TRUE(isLeaves("minecraft:cherry_leaves"));
  // "leaves" has to end the name, apart from the flowered azalea block accepted above.
  EXPECT_FALSE(isLeaves("minecraft:leaves_block"));
}

}  // namespace
}  // namespace Tessaria
