/*
 * Checks how single Java block states are carried into Bedrock, by turning each result into one
 * line of text and comparing it with an expected beginning. The table-driven tests build a small
 * grid, derive the neighbour facts from it and translate one state against those facts, so the
 * same state can be shown refused alone and accepted beside the right block. Block-entity data is
 * tested by direct calls, because a converted sign or a refusal reason has to be looked into. The
 * last test walks the whole state registry and asks only that failures have a translated reason.
 */
#include "export/bedrock_translation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>

#include "blockentities/registry_states_test_support.hpp"
#include "export/bedrock_pack_files.hpp"
#include "export/export_test_support.hpp"
#include "java/java_state_registry.hpp"
#include "localization/translation_tables.hpp"

namespace Tessaria {
namespace {

using namespace BedrockFunctionExporter;
using TestingSupport::chestData;
using TestingSupport::entityCompound;
using TestingSupport::plainLines;
using TestingSupport::record;
using TestingSupport::signData;

using Cells = std::vector<std::pair<V3i, std::string>>;

// "ok <native>" with " water" and " reversible" when set, "refuse <key> <raw>" or "reject <key>".
std::string outcome(const std::string& state, const Cells& neighbourCells = {},
                    const std::optional<MinecraftBlockEntityData>& entity = std::nullopt) {
  // The grid supplies nothing but neighbour facts; the state under test is passed separately. With
  // no cells the facts come from an empty grid, so a state that relies on a matching neighbour is
  // judged as having none.
  BlockGrid grid;
  for (const auto& [cell, text] : neighbourCells) grid.setBlock(cell, BlockID(text));
  const PlacementNeighbors facts = placementNeighbors(grid);
  try {
    const BedrockStateMap::Entry entry = translateJavaToBedrock(BlockID(state), entity, facts);
    // A non-fatal check, so the text is still built and the caller's comparison reports as well.
    // An entry that is returned rather than thrown must be exportable.
    EXPECT_TRUE(entry.exportable) << state;
    // The flags have a fixed order, water before reversible, and whole-outcome expectations have
    // to spell them that way.
    return "ok " + entry.native.raw() + (entry.water ? " water" : "") +
           (entry.reversible ? " reversible" : "");
  } catch (const UnsupportedBlock& error) {
    // The raw state follows the key so that a case can also pin which state the refusal names. A
    // rejection has only its key.
    return "refuse " + error.reason().key + " " + error.raw();
  } catch (const MinecraftNBTError& error) {
    return "reject " + error.key();
  }
}

// The search starts at index 3, just past "ok ", so the cut falls after the native state: "ok
// minecraft:x water reversible" becomes "ok minecraft:x". Without any flag, find returns npos and
// the text stays whole.
std::string okPart(const std::string& text) { return text.substr(0, text.find(' ', 3)); }

// One row of a table. A block that needs a partner lists its own cell in the grid too, since the
// facts are looked up by the given state and must have met it there.
struct Case {
  std::string state;
  Cells grid;  // the cells around the state, the state's own cells included
  std::string expected;  // a whole outcome, or the start of one
};

// Compares by prefix, so an expectation of "ok " accepts any translation, and flags left out of
// the expected text are not checked. A failing row does not stop the later ones.
void expectOutcomes(const std::vector<Case>& cases) {
  for (const Case& test : cases) {
    const std::string got = outcome(test.state, test.grid);
    EXPECT_TRUE(got.starts_with(test.expected)) << test.state << "\n  got: " << got
                                                << "\n  expected: " << test.expected;
  }
}

TEST(BedrockTranslation, BlockEntityFamilies) {
  // States used both as the translated state and as a grid cell are named once, so the two texts
  // cannot drift apart and miss the lookup.
  const std::string single = "minecraft:chest[facing=north,type=single,waterlogged=false]";
  const std::string left = "minecraft:chest[facing=north,type=left,waterlogged=false]";
  const std::string extended = "minecraft:piston[extended=true,facing=up]";
  const std::string wetLit = "minecraft:campfire[facing=north,lit=true,signal_fire=false,waterlogged=true]";
  const std::string wetOut = "minecraft:campfire[facing=north,lit=false,signal_fire=false,waterlogged=true]";
  const std::string foot = "minecraft:red_bed[facing=north,occupied=false,part=foot]";
  // Several rows come in pairs that differ in one fact. The extended piston facing up is refused
  // when alone at (0,0,0) and passes once its head stands at (0,1,0); the waterlogged campfire is
  // refused when lit and passes when out.
  expectOutcomes({
      {"minecraft:test_block[mode=start]", {}, "refuse worldError.bedrock.javaTestBlock minecraft:test_block"},
      {"minecraft:glow_item_frame[facing=up]", {},
       "ok minecraft:glow_frame[facing_direction=1,item_frame_map_bit=false,item_frame_photo_bit=false] reversible"},
      {single, {{{0, 0, 0}, single}}, "ok minecraft:chest["},
      {left, {{{0, 0, 0}, left}}, "refuse worldError.bedrock.chestData " + left},
      {"minecraft:piston[extended=false,facing=up]", {}, "ok minecraft:piston["},
      {extended, {{{0, 0, 0}, extended}}, "refuse worldError.bedrock.pistonArm"},
      {extended, {{{0, 0, 0}, extended}, {{0, 1, 0}, "minecraft:piston_head[facing=up,short=false,type=normal]"}},
       "ok minecraft:piston["},
      {wetLit, {}, "refuse worldError.bedrock.campfireData"},
      {wetOut, {}, "ok minecraft:campfire["},
      {"minecraft:shulker_box[facing=up]", {}, "ok minecraft:undyed_shulker_box"},
      {"minecraft:spawner", {}, "ok minecraft:mob_spawner"},
      {"minecraft:furnace[facing=north,lit=true]", {}, "refuse worldError.bedrock.furnaceData"},
      {"minecraft:end_portal", {}, "ok minecraft:end_portal"},
      {foot, {{{0, 0, 0}, foot}}, "refuse worldError.state.bed"},
      {"minecraft:red_bed[facing=north,occupied=true,part=foot]", {}, "refuse worldError.bedrock.bedOccupied"},
      {"minecraft:skeleton_skull[powered=false,rotation=0,preview_bedrock_skull_down=true]", {},
       "ok minecraft:skeleton_skull[facing_direction=0]"},
      {"minecraft:moving_piston[facing=up,type=normal]", {}, "reject worldError.bedrock.movingBlock"},
  });
  // The table row for this campfire stops at the opening bracket, so the water flag needs its own
  // check.
  EXPECT_EQ(outcome(wetOut).find(" water") != std::string::npos, true);
  // Never reversible: the spawner's Bedrock block has another name.
  EXPECT_EQ(outcome("minecraft:spawner"), "ok minecraft:mob_spawner");
  // Chest data on an item frame is a rejection, not a refusal.
  EXPECT_EQ(outcome("minecraft:item_frame[facing=north]", {}, chestData({0, 0, 0})),
            "reject worldError.export.frame");
}

TEST(BedrockTranslation, PlacementStateRules) {
  // Rotation counts sixteenths of a turn: 6 is 135 degrees and is refused, while 8 is 180 degrees
  // and passes.
  const std::string angled = "minecraft:oak_hanging_sign[attached=false,rotation=6,waterlogged=false]";
  const std::string pitcher = "minecraft:pitcher_crop[age=4,half=lower]";
  const std::string vine = "minecraft:vine[east=false,north=true,south=false,up=true,west=false]";
  const std::string locked = "minecraft:repeater[delay=1,facing=north,locked=true,powered=false]";
  const std::string snowy = "minecraft:grass_block[snowy=true]";
  const std::string kelpBody = "minecraft:kelp_plant";
  const std::string weeping = "minecraft:weeping_vines_plant";
  // Grid rows holding only the state itself show the refusal for a missing partner, such as the
  // vine with up=true, which passes once stone lies at (0,1,0). Rows with an empty grid test
  // refusals that the state's own properties decide, such as a floor lever facing east against one
  // facing west.
  expectOutcomes({
      {angled, {}, "refuse worldError.bedrock.hangingSignAngle " + angled},
      {"minecraft:oak_hanging_sign[attached=false,rotation=8,waterlogged=false]", {}, "ok "},
      {pitcher, {{{0, 0, 0}, pitcher}}, "refuse worldError.bedrock.pitcherPair"},
      {"minecraft:pitcher_crop[age=1,half=upper]", {}, "refuse worldError.state.pitcher"},
      {vine, {{{0, 0, 0}, vine}}, "refuse worldError.bedrock.vineCeiling"},
      {vine, {{{0, 0, 0}, vine}, {{0, 1, 0}, "minecraft:stone"}}, "ok minecraft:vine["},
      {locked, {{{0, 0, 0}, locked}}, "refuse worldError.bedrock.repeaterLock"},
      {"minecraft:repeater[delay=1,facing=north,locked=false,powered=false]", {}, "ok "},
      {"minecraft:lever[face=floor,facing=east,powered=false]", {}, "refuse worldError.bedrock.leverAxis"},
      {"minecraft:lever[face=floor,facing=west,powered=false]", {}, "ok minecraft:lever["},
      {"minecraft:target[power=5]", {}, "refuse worldError.bedrock.targetPulse"},
      {snowy, {{{0, 0, 0}, snowy}}, "refuse worldError.bedrock.snowCover"},
      {kelpBody, {{{0, 0, 0}, kelpBody}}, "refuse worldError.bedrock.plantAbove"},
      {weeping, {{{0, 0, 0}, weeping}}, "refuse worldError.bedrock.plantBelow"},
      {"minecraft:oak_leaves[distance=3,persistent=true,waterlogged=false]", {},
       "refuse worldError.bedrock.leafDistance"},
      {"minecraft:oak_button[face=floor,facing=east,powered=false]", {},
       "refuse worldError.bedrock.buttonRotation"},
      {"minecraft:oak_trapdoor[facing=north,half=bottom,open=false,powered=true,waterlogged=false]", {},
       "refuse worldError.bedrock.trapdoorPowered"},
      {"minecraft:mangrove_propagule[age=0,hanging=false,stage=1,waterlogged=false]", {},
       "refuse worldError.bedrock.propaguleStage"},
      {"minecraft:stone[preview_chalkboard=true]", {}, "refuse worldError.export.mapping"},
  });
  // Snowy soil under snow becomes the Bedrock state of the plain soil.
  const std::string plain = okPart(outcome("minecraft:grass_block[snowy=false]"));
  // Only the native states are compared; okPart drops the flags, which may differ between the two.
  EXPECT_EQ(okPart(outcome(snowy, {{{0, 0, 0}, snowy}, {{0, 1, 0}, "minecraft:snow_block"}})), plain);
  // Bedrock-only water: a lever holds it, a door keeps its entry's own flag.
  EXPECT_NE(outcome("minecraft:lever[face=wall,facing=north,powered=false,preview_bedrock_water=true]")
                .find(" water"),
            std::string::npos);
  // The bracket is left open so that each use can close it with or without the marker.
  const std::string door = "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false";
  // Compares presence of the flag on both sides instead of fixing a value, so the check holds
  // whether or not the door's entry has water.
  EXPECT_EQ(outcome(door + ",preview_bedrock_water=true]").find(" water") == std::string::npos,
            outcome(door + "]").find(" water") == std::string::npos);
}

TEST(BedrockTranslation, CellDataIsCarriedOrRefused) {
  const V3i cell{0, 0, 0};
  const std::string chest = "minecraft:chest[facing=north,type=single,waterlogged=false]";
  JavaNBTCompound full = entityCompound("minecraft:chest", cell);
  JavaNBTCompound item;
  item.set("id", JavaNBT::ofString("minecraft:diamond"));
  item.set("count", JavaNBT::ofInt(1));
  item.set("Slot", JavaNBT::ofByte(0));
  full.set("Items", JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound(item)}));
  // Caught by hand because the reason key is inspected, which a plain throw check would not allow.
  // ADD_FAILURE covers the case where nothing is thrown.
  try {
    bedrockBlockEntity(record(full), chest);
    ADD_FAILURE() << "a chest with an item passed";
  } catch (const UnsupportedBlock& error) {
    EXPECT_EQ(error.reason().key, "worldError.bedrock.chestData");
  }
  // Accepted data that needs no conversion gives an entity with neither sign nor banner.
  EXPECT_EQ(bedrockBlockEntity(chestData(cell), chest), BedrockCellEntity{});
  const BedrockCellEntity sign =
      bedrockBlockEntity(signData(cell, plainLines("Hello")), "minecraft:oak_sign[rotation=0,waterlogged=false]");
  // Fatal on purpose: the next line dereferences the optional.
  ASSERT_TRUE(sign.sign);
  EXPECT_EQ(sign.sign->front.text, "Hello");
  EXPECT_FALSE(sign.banner);
  // The same chest data was accepted for a chest above, so here the block alone causes the
  // refusal.
  EXPECT_THROW(bedrockBlockEntity(chestData(cell), "minecraft:test_block[mode=start]"),
               UnsupportedBlock);
}

// Every state of the shipped registry either translates or is refused with a reason whose key
// has an English and a German text.
TEST(BedrockTranslation, EveryRegistryStateTranslatesOrNamesAReason) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  ASSERT_NE(registry, nullptr);
  const TranslationTables& tables = translationTables();
  // Every state is translated without neighbours. Those that need a partner end as refusals, which
  // is a valid result here.
  const PlacementNeighbors none;
  std::map<std::string, std::int64_t> refusals;
  std::int64_t translated = 0;
  for (const auto& [name, entry] : registry->blocks) {
    for (const BlockStateProperties& properties : TestingSupport::everyPropertyCombination(entry)) {
      const std::string state = formatBlockState(name, properties);
      try {
        // The entry is discarded; what counts is whether the call throws. The counter comes after
        // it, so a refused state is not counted as translated.
        translateJavaToBedrock(BlockID(state), std::nullopt, none);
        ++translated;
      } catch (const Error& error) {
        const std::string key = failureKey(error);
        ++refusals[key];
        // A new key starts at zero in the map, so the count is 1 exactly once per key. Texts are
        // looked up only then, which gives one failure per missing text, naming the first state
        // that met it, instead of one per state.
        if (refusals[key] == 1) {
          EXPECT_TRUE(tables.english.contains(key)) << key << " (" << state << ")";
          EXPECT_TRUE(tables.german.contains(key)) << key << " (" << state << ")";
        }
      }
    }
  }
  // Optional report of the counts, printed whenever the variable is set, even to an empty value.
  // It has no effect on the test result.
  if (std::getenv("TESSARIA_REPORT_REFUSALS") != nullptr) {
    std::cout << "translated " << translated << "\n";
    for (const auto& [key, count] : refusals) std::cout << count << " " << key << "\n";
  }
}

}  // namespace
}  // namespace Tessaria
