/*
 * Checks the bed and shulker box helpers through tables of inputs and expected results, plus the
 * two dye orders they rest on. Bed structures are serialized and read back, so the tests see what
 * was really written, not the in-memory arguments. Refusals are tested next to the accepted forms,
 * and each loop over states or directions streams its input into the failure message to name the
 * failing row.
 */
#include "blockentities/beds_and_shulker_boxes.hpp"

#include <gtest/gtest.h>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/dye_colors.hpp"
#include "nbt/nbt_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::childCompound;
using TestingSupport::isMalformed;
using TestingSupport::readBackStructure;
using TestingSupport::withEntry;

// Spells out all three properties that bedrockBedStructure looks at. The direction isn't checked,
// so the caller chooses a valid one.
std::string foot(int direction) {
  return "minecraft:bed[direction=" + std::to_string(direction) +
         ",head_piece_bit=false,occupied_bit=false]";
}

TEST(DyeColors, TwoOrders) {
  // The banner order runs from black and the dye order from white. They mirror each other:
  // light_gray is 7 here and 8 among the beds, which adds up to 15.
  EXPECT_EQ(bannerColorNames.front(), "black");
  EXPECT_EQ(bannerColorNames[7], "light_gray");
  EXPECT_EQ(dyeColorNames.front(), "white");
  EXPECT_EQ(dyeColorNames[3], "light_blue");
  EXPECT_EQ(dyeColorNames.back(), "black");
  EXPECT_EQ(bannerColorIndex("orange"), 14U);
  // The lookup is case-sensitive.
  EXPECT_FALSE(bannerColorIndex("Orange"));
  // The map drops a repeated key, so a size of 16 also shows that no two names collide.
  EXPECT_EQ(bedBlockColors().size(), 16U);
  EXPECT_EQ(bedBlockColors().at("minecraft:white_bed"), 0);
  EXPECT_EQ(bedBlockColors().at("minecraft:black_bed"), 15);
  EXPECT_EQ(bedBlockColors().at("minecraft:light_gray_bed"), 8);
}

TEST(Beds, PartnersAndOtherHalves) {
  struct Case {
    const char* state;
    // Empty when the state must be refused.
    std::optional<V3i> offset;
  };
  // The first four rows cover each direction from the foot. The next two start at the head, where
  // the step turns round, and "+1" shows that a signed decimal is read as 1. The remaining rows
  // break one condition each: range, number format, missing bit, bit text or block name.
  const Case cases[] = {
      {"minecraft:bed[direction=0,head_piece_bit=false]", V3i{0, 0, 1}},
      {"minecraft:bed[direction=1,head_piece_bit=false]", V3i{-1, 0, 0}},
      {"minecraft:bed[direction=2,head_piece_bit=false]", V3i{0, 0, -1}},
      {"minecraft:bed[direction=3,head_piece_bit=false]", V3i{1, 0, 0}},
      {"minecraft:bed[direction=3,head_piece_bit=true]", V3i{-1, 0, 0}},
      {"minecraft:bed[direction=+1,head_piece_bit=true]", V3i{1, 0, 0}},
      {"minecraft:bed[direction=4,head_piece_bit=false]", {}},
      {"minecraft:bed[direction=x,head_piece_bit=false]", {}},
      {"minecraft:bed[direction=,head_piece_bit=false]", {}},
      {"minecraft:bed[direction=0]", {}},
      {"minecraft:bed[direction=0,head_piece_bit=1]", {}},
      {"minecraft:red_bed[direction=0,head_piece_bit=false]", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(bedrockBedPartnerOffset(c.state), c.offset) << c.state;

  // A state without the bit counts as a foot, so its partner is the head and the property is
  // added.
  EXPECT_EQ(bedrockBedOtherHalf("minecraft:bed[direction=2]"),
            "minecraft:bed[direction=2,head_piece_bit=true]");
  // The dyed name is replaced as well, because the helper writes "minecraft:bed" whatever it was
  // given.
  EXPECT_EQ(bedrockBedOtherHalf("minecraft:red_bed[head_piece_bit=true,occupied_bit=false]"),
            "minecraft:bed[head_piece_bit=false,occupied_bit=false]");
}

TEST(Beds, Structures) {
  struct Case {
    int direction;
    std::int32_t sizeX;
    std::int32_t sizeZ;
    // True when the head is nearer the origin and so takes palette entry 0. That holds for
    // directions 1 and 2, whose steps from the foot are negative.
    bool headFirst;
  };
  const Case cases[] = {{0, 1, 2, false}, {1, 2, 1, true}, {2, 1, 2, true}, {3, 2, 1, false}};
  for (const Case& c : cases) {
    const JavaNBTCompound root = readBackStructure(bedrockBedStructure(foot(c.direction), 14));
    const auto size = root.find("size")->listValue();
    // The size list is ordered x, y, z, so the two horizontal sizes are entries 0 and 2.
    EXPECT_EQ((*size)[0].intValue(), c.sizeX) << c.direction;
    EXPECT_EQ((*size)[2].intValue(), c.sizeZ) << c.direction;
    const JavaNBTCompound& structure = childCompound(root, "structure");
    const JavaNBTCompound& palette = childCompound(childCompound(structure, "palette"), "default");
    const auto blocks = palette.find("block_palette")->listValue();
    const JavaNBTCompound& first = *(*blocks)[0].compoundValue();
    // The state text "true" or "false" is stored as a byte, 1 or 0.
    EXPECT_EQ(childCompound(first, "states").find("head_piece_bit")->byteValue(),
              c.headFirst ? 1 : 0)
        << c.direction;
    // The indices stay 0, 1 for each direction; only the palette order tells which half comes
    // first.
    const auto layers = structure.find("block_indices")->listValue();
    EXPECT_EQ(TestingSupport::toVector((*layers)[0].intArrayValue()),
              (std::vector<std::int32_t>{0, 1}));
    const JavaNBTCompound& positions = childCompound(palette, "block_position_data");
    // Key "1" is the cell away from the origin. For direction 3 the size is 2 by 1, so its
    // compound must sit at x 1, z 0.
    const JavaNBTCompound& far = childCompound(childCompound(positions, "1"), "block_entity_data");
    EXPECT_EQ(far.find("color")->byteValue(), 14);
    EXPECT_EQ(far.intValue("x"), c.sizeX - 1);
    EXPECT_EQ(far.intValue("z"), c.sizeZ - 1);
  }

  // One reason for refusal per row: a head, an occupied foot, no occupied bit, and a direction
  // without a partner.
  for (const char* refused :
       {"minecraft:bed[direction=0,head_piece_bit=true,occupied_bit=false]",
        "minecraft:bed[direction=0,head_piece_bit=false,occupied_bit=true]",
        "minecraft:bed[direction=0,head_piece_bit=false]",
        "minecraft:bed[direction=5,head_piece_bit=false,occupied_bit=false]"}) {
    EXPECT_TRUE(isMalformed([&] { bedrockBedStructure(refused, 0); })) << refused;
  }
  // 16 is the first index past the sixteen colours.
  EXPECT_TRUE(isMalformed([] { bedrockBedStructure(foot(0), 16); }));
}

TEST(Beds, CompoundsAndPreview) {
  const JavaNBTCompound bed = bedrockBedCompound(3, {1, 2, 3});
  // Three coordinates, the id, the colour and "isMovable".
  EXPECT_EQ(bed.size(), 6U);
  EXPECT_EQ(bedColorFromCompound(bed), 3);
  JavaNBTCompound versioned = bed;
  versioned.set("BlockEntityVersion", JavaNBT::ofInt(0));
  EXPECT_EQ(bedColorFromCompound(versioned), 3);

  // Each variant changes or adds a single entry of an accepted compound, so a refusal can be
  // traced to one rule. The int-typed 3 shows that the tag type counts, not only the number.
  for (const JavaNBTCompound& refused :
       {withEntry(bed, "color", JavaNBT::ofByte(16)), withEntry(bed, "color", JavaNBT::ofInt(3)),
        withEntry(bed, "CustomName", JavaNBT::ofString("")),
        withEntry(bed, "isMovable", JavaNBT::ofByte(0)),
        withEntry(bed, "BlockEntityVersion", JavaNBT::ofInt(1)),
        withEntry(bed, "id", JavaNBT::ofString("bed"))}) {
    EXPECT_FALSE(bedColorFromCompound(refused));
  }
  EXPECT_TRUE(isMalformed([] { bedrockBedCompound(-1, {}); }));

  // The colour index decides the name, even against the white bed named in the state.
  EXPECT_EQ(previewBedBlock("minecraft:white_bed[facing=east,part=foot]", 14, false),
            "minecraft:red_bed[facing=east,part=foot,preview_bedrock_bed_unknown=true]");
  // Removing the marker leaves no properties, and then the brackets go as well.
  EXPECT_EQ(previewBedBlock("minecraft:red_bed[preview_bedrock_bed_unknown=true]", 0, true),
            "minecraft:white_bed");
}

TEST(ShulkerBoxes, Facings) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"minecraft:shulker_box", 1},
      {"minecraft:red_shulker_box[facing=down]", 0},
      {"minecraft:red_shulker_box[facing=north]", 2},
      {"minecraft:red_shulker_box[facing=east]", 5},
      {"minecraft:red_shulker_box[facing=East]", {}},
  };
  for (const auto& [state, facing] : cases) EXPECT_EQ(shulkerFacing(state), facing) << state;

  const JavaNBTCompound box = bedrockShulkerBoxCompound({1, 2, 3}, 5);
  // Three coordinates, the id, the facing, "Findable", "Items" and "isMovable".
  EXPECT_EQ(box.size(), 8U);
  EXPECT_EQ(box.find("facing")->byteValue(), 5);
  // 10 is the NBT tag number of a compound; the empty list still keeps its element type.
  EXPECT_EQ(box.find("Items")->listElementTag(), 10);
  EXPECT_EQ(shulkerFacingFromCompound(box), 5);
  EXPECT_TRUE(isMalformed([] { bedrockShulkerBoxCompound({}, 6); }));
  EXPECT_TRUE(isMalformed([] { bedrockShulkerBoxCompound({}, std::nullopt); }));

  JavaNBTCompound intFacing = box;
  // The value is unchanged and in range, so only the int tag can cause the refusal.
  intFacing.set("facing", JavaNBT::ofInt(5));
  EXPECT_FALSE(shulkerFacingFromCompound(intFacing));
}

}  // namespace
}  // namespace Tessaria
