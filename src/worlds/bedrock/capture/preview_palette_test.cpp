/*
 * Checks both preview stages against the shared state map: first the palette entries made from
 * pairs of layer states, then the refinements read from hand-made block entities, and last the
 * search for doors. Most refusals differ from an accepted input in one detail, so a failure points
 * at a single check.
 */
#include "worlds/bedrock/capture/preview_palette.hpp"

#include <gtest/gtest.h>

#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/preview_states.hpp"

namespace Tessaria {
namespace {

// Throws instead of returning null, so a missing map fails the test that asked for it with a clear
// message.
const BedrockStateMap& stateMap() {
  const BedrockStateMap* map = BedrockStateMap::shared();
  if (map == nullptr) throw std::runtime_error("the Bedrock state map did not load");
  return *map;
}

JavaNBTCompound compoundOf(std::vector<JavaNBTCompound::Entry> entries) {
  return *JavaNBTCompound::fromEntries(std::move(entries));
}

// A palette entry as movingBlock reads it, a name and a states compound; the states are empty
// unless given.
JavaNBT paletteEntry(const char* name, JavaNBTCompound states = {}) {
  return JavaNBT::ofCompound(compoundOf({{"name", JavaNBT::ofString(name)},
                                         {"states", JavaNBT::ofCompound(std::move(states))}}));
}

// False both when the key is absent and when it has another value, so an EXPECT_FALSE on it does
// not show that the key is there.
bool carries(const BlockID& block, std::string_view key, std::string_view value = "true") {
  return blockStateValue(key, block.raw()) == std::optional<std::string_view>(value);
}

// The cases cover a block alone, water alone, a second layer that cannot be shown, and an empty
// cell.
TEST(BedrockPreviewPalette, PairsTheTwoLayersOfACell) {
  const BedrockStateMap& map = stateMap();
  const std::string water = "minecraft:water[liquid_depth=0]";
  struct Case {
    const char* first;
    std::string second;
    std::string key;
    bool unmapped;
  };
  const std::vector<Case> cases = {
      {"minecraft:oak_planks", "minecraft:air", "minecraft:oak_planks", false},
      {"minecraft:air", water, "minecraft:air + " + water, false},
      {"minecraft:stone", "minecraft:water[liquid_depth=3]",
       "minecraft:stone + minecraft:water[liquid_depth=3]", true},
      {"minecraft:air", "minecraft:air", "minecraft:air", false},
  };
  // One palette takes all the cases, so each returned index must equal the case's position.
  BedrockPreviewPalette palette;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.key);
    EXPECT_EQ(appendPreviewPaletteEntry(c.first, c.second, map, palette), i);
    EXPECT_EQ(palette.stateKeys[i], c.key);
    EXPECT_EQ(palette.unmappedFlags[i], c.unmapped);
    EXPECT_EQ(palette.counts[i], 0);
    if (c.unmapped) {
      EXPECT_EQ(palette.previews[i], BlockID("minecraft:air"));
      EXPECT_FALSE(palette.approximatedFlags[i]);
    }
  }
  EXPECT_EQ(palette.previews[0], BlockID("minecraft:oak_planks"));
  EXPECT_FALSE(palette.approximatedFlags[0]);
  // Water alone in the second layer reads as the water itself, not as waterlogged air.
  EXPECT_EQ(palette.previews[1].raw(), *previewStateFromBedrock(map, water, false));
  // Four pairs in, four entries out: the unmapped pair takes a place as well, which keeps later
  // indices in step.
  EXPECT_EQ(palette.size(), 4u);
}

// The same banner is appended dry and in still water. Only the dry one carries the marker, because
// that branch asks for air in the second layer.
TEST(BedrockPreviewPalette, MarksBannersWhoseEntityIsStillToBeRead) {
  const BedrockStateMap& map = stateMap();
  BedrockPreviewPalette palette;
  const char* banner = "minecraft:standing_banner[ground_sign_direction=0]";
  appendPreviewPaletteEntry(banner, "minecraft:air", map, palette);
  appendPreviewPaletteEntry(banner, "minecraft:water[liquid_depth=0]", map, palette);
  EXPECT_TRUE(carries(palette.previews[0], "preview_bedrock_banner_unknown"));
  EXPECT_FALSE(carries(palette.previews[1], "preview_bedrock_banner_unknown"));
}

TEST(BedrockPreviewPalette, RefinesBlocksFromTheirEntity) {
  const BedrockStateMap& map = stateMap();
  const auto note = [](JavaNBT value, const char* id = "Music") {
    return compoundOf({{"id", JavaNBT::ofString(id)}, {"note", std::move(value)}});
  };
  // 24 is the highest note accepted.
  const auto noteBlock = previewBlockFromBedrockEntity("minecraft:noteblock",
                                                       note(JavaNBT::ofByte(24)), map);
  ASSERT_TRUE(noteBlock);
  EXPECT_TRUE(carries(*noteBlock, "note", "24"));
  // Each breaks one condition: a value one past the range, a short where a byte is needed, and an
  // id other than "Music".
  for (const JavaNBTCompound& refused :
       {note(JavaNBT::ofByte(25)), note(JavaNBT::ofShort(3)), note(JavaNBT::ofByte(3), "Note")}) {
    EXPECT_FALSE(previewBlockFromBedrockEntity("minecraft:noteblock", refused, map));
  }

  const char* bed = "minecraft:bed[direction=0,head_piece_bit=false,occupied_bit=false]";
  // The colour 14 is in range but stored as an int, so the bed is refused for its tag type alone.
  EXPECT_FALSE(previewBlockFromBedrockEntity(
      bed, compoundOf({{"id", JavaNBT::ofString("Bed")}, {"color", JavaNBT::ofInt(14)}}), map));
  const auto red = previewBlockFromBedrockEntity(bed, bedrockBedCompound(14, {1, 2, 3}), map);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->name(), "minecraft:red_bed");
  // Once the entity has supplied the colour, no "unknown" marker may remain in the state.
  EXPECT_EQ(red->raw().find("unknown"), std::string::npos) << red->raw();

  // The entity would do for a note block; the block's name decides, and stone has no reader.
  EXPECT_FALSE(previewBlockFromBedrockEntity("minecraft:stone", note(JavaNBT::ofByte(1)), map));
}

TEST(BedrockPreviewPalette, ReadsWhatAMovingBlockCarries) {
  const BedrockStateMap& map = stateMap();
  // Builds the entity of a moving block; without `extra` the second layer tag is left out, which
  // reads as dry.
  const auto moving = [](const char* block, std::optional<JavaNBT> extra) {
    JavaNBTCompound compound = compoundOf({{"id", JavaNBT::ofString("MovingBlock")},
                                           {"movingBlock", paletteEntry(block)}});
    if (extra) compound.set("movingBlockExtra", *extra);
    return compound;
  };
  const auto stone = previewBlockFromBedrockEntity("minecraft:moving_block",
                                                   moving("minecraft:stone", std::nullopt), map);
  ASSERT_TRUE(stone);
  // The marker is the only thing added to the plain mapping of stone.
  EXPECT_EQ(stone->raw(), "minecraft:stone[preview_bedrock_moving_block=true]");
  // Depth 0 does not help lava: the second layer has to be air or still water.
  const auto lava = paletteEntry("minecraft:lava", compoundOf({{"liquid_depth", JavaNBT::ofInt(0)}}));
  EXPECT_FALSE(previewBlockFromBedrockEntity("minecraft:moving_block", moving("minecraft:stone", lava),
                                             map));
  EXPECT_FALSE(previewBlockFromBedrockEntity(
      "minecraft:moving_block", moving("minecraft:moving_block", std::nullopt), map));
  EXPECT_FALSE(previewBlockFromBedrockEntity("minecraft:moving_block",
                                             moving("minecraft:air", std::nullopt), map));
  // The same compound that gave a preview above, with only the id changed.
  JavaNBTCompound wrongID = moving("minecraft:stone", std::nullopt);
  wrongID.set("id", JavaNBT::ofString("Piston"));
  EXPECT_FALSE(previewBlockFromBedrockEntity("minecraft:moving_block", wrongID, map));
}

TEST(BedrockPreviewPalette, FindsTheDoorsOfAPalette) {
  // A door with properties, a bare one and one without a namespace all count, at 0, 2 and 3. Stone
  // and the trapdoor, at 1 and 4, do not.
  const std::vector<BlockID> palette = {
      BlockID("minecraft:iron_door[door_hinge_bit=false,minecraft:cardinal_direction=east,"
              "open_bit=false,upper_block_bit=false]"),
      BlockID("stone"), BlockID("minecraft:iron_door"), BlockID("wooden_door"),
      BlockID("minecraft:trapdoor")};
  EXPECT_EQ(doorPaletteIndices(palette), (std::vector<std::size_t>{0, 2, 3}));
}

}  // namespace
}  // namespace Tessaria
