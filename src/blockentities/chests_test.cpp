/*
 * Checks the chest functions against spelled-out offsets, entries and preview states, and by
 * feeding compounds they wrote back into the reader. The structure test goes furthest: it builds a
 * double chest for each facing, reads the structure back and asks bedrockChestHalfFromCompound
 * which half each cell holds. The reader's own table mostly alters a valid compound by an entry or
 * two, so that a refusal points to one rule.
 */
#include "blockentities/chests.hpp"

#include <gtest/gtest.h>

#include "blockentities/blockentities_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::childCompound;
using TestingSupport::isMalformed;
using TestingSupport::readBackStructure;
using TestingSupport::withEntry;
using Half = BedrockChestHalf;

// Returns a whole chest state, not just a facing, and does not check the text, so a test can pass
// any value.
std::string chestFacing(std::string_view facing) {
  return "minecraft:chest[minecraft:cardinal_direction=" + std::string(facing) + "]";
}

TEST(Chests, PartnerOffsets) {
  struct Case {
    std::optional<std::string_view> facing;
    Half half;
    std::optional<V2i> offset;
  };
  // Each facing appears with both halves, whose steps must be opposite. The last four rows expect
  // none: a single chest, no facing, "North" because matching is case-sensitive, and "up" because
  // it has no step.
  const Case cases[] = {
      {"north", Half::left, V2i{1, 0}},  {"north", Half::right, V2i{-1, 0}},
      {"south", Half::left, V2i{-1, 0}}, {"south", Half::right, V2i{1, 0}},
      {"east", Half::left, V2i{0, 1}},   {"east", Half::right, V2i{0, -1}},
      {"west", Half::left, V2i{0, -1}},  {"west", Half::right, V2i{0, 1}},
      {"north", Half::single, {}},       {std::nullopt, Half::left, {}},
      {"North", Half::left, {}},         {"up", Half::right, {}},
  };
  for (const Case& c : cases) {
    // The streamed facing and half identify the failing row, since all rows share this line.
    EXPECT_EQ(chestPartnerOffset(c.facing, c.half), c.offset)
        << c.facing.value_or("(none)") << " " << rawValue(c.half);
  }
  // The round trip shows that each half has its own text, but not which text; PreviewBlock pins
  // the words for left and right.
  for (const Half half : allBedrockChestHalves) {
    EXPECT_EQ(bedrockChestHalfFromRawValue(rawValue(half)), half);
  }
  EXPECT_FALSE(bedrockChestHalfFromRawValue("Left"));
}

TEST(Chests, Compounds) {
  // This half at x 10 and the right one below at x 11 form one double chest, so each must name the
  // other's x.
  const JavaNBTCompound left = bedrockChestCompound(chestFacing("north"), {10, 64, 5}, Half::left);
  EXPECT_EQ(left.intValue("pairx"), 11);
  EXPECT_EQ(left.intValue("pairz"), 5);
  EXPECT_EQ(left.find("pairlead")->byteValue(), 0);
  EXPECT_EQ(left.stringValue("id"), "Chest");
  const JavaNBTCompound right =
      bedrockChestCompound(chestFacing("north"), {11, 64, 5}, Half::right);
  EXPECT_EQ(right.intValue("pairx"), 10);
  EXPECT_EQ(right.find("pairlead")->byteValue(), 1);
  const JavaNBTCompound single = bedrockChestCompound(
      "minecraft:trapped_chest[minecraft:cardinal_direction=east]", {1, 2, 3}, Half::single);
  // The exact count catches an entry added to or lost from the default compound, which lookups by
  // name would miss.
  EXPECT_EQ(single.size(), 7U);
  EXPECT_FALSE(single.contains("pairx"));
  EXPECT_EQ(
      bedrockChestCompound("minecraft:oxidized_copper_chest[minecraft:cardinal_direction=west]", {},
                           Half::single)
          .stringValue("id"),
      "Chest");

  // The facing is valid and the half single, so only the extra property "x" can cause the refusal.
  EXPECT_TRUE(isMalformed([] {
    bedrockChestCompound("minecraft:chest[minecraft:cardinal_direction=north,x=1]", {},
                         Half::single);
  }));
  // The facing is valid here too; the block is refused because its name is not among the double
  // chest blocks.
  EXPECT_TRUE(isMalformed([] {
    bedrockChestCompound("minecraft:ender_chest[minecraft:cardinal_direction=north]", {},
                         Half::single);
  }));
  // The partner of a chest at the edge of the coordinate range lies outside it.
  EXPECT_TRUE(isMalformed([] {
    bedrockChestCompound(chestFacing("north"), {2147483647, 0, 0}, Half::left);
  }));
}

TEST(Chests, Structures) {
  struct Case {
    std::string_view facing;
    std::int32_t sizeX;
    std::int32_t sizeZ;
    Half first;  // the half at the origin; the other at the far cell
  };
  // The half at the origin depends on the facing because cells are ordered by coordinate. Facing
  // south the left half steps to x - 1, so the right half comes first.
  const Case cases[] = {
      {"east", 1, 2, Half::left},
      {"west", 1, 2, Half::right},
      {"north", 2, 1, Half::left},
      {"south", 2, 1, Half::right},
  };
  for (const Case& c : cases) {
    // The left half is dry and the right one wet, so swapped flags would show up in the second
    // layer.
    const JavaNBTCompound root =
        readBackStructure(bedrockChestStructure(chestFacing(c.facing), false, true));
    const auto size = root.find("size")->listValue();
    // Entries 0 and 2 of the size are x and z; the height between them is not checked here.
    EXPECT_EQ((*size)[0].intValue(), c.sizeX) << c.facing;
    EXPECT_EQ((*size)[2].intValue(), c.sizeZ) << c.facing;
    const JavaNBTCompound& positions = childCompound(
        childCompound(childCompound(childCompound(root, "structure"), "palette"), "default"),
        "block_position_data");
    const JavaNBTCompound& first =
        childCompound(childCompound(positions, "0"), "block_entity_data");
    const JavaNBTCompound& second =
        childCompound(childCompound(positions, "1"), "block_entity_data");
    const std::string state = chestFacing(c.facing);
    // The pair entries hold coordinates relative to the structure's origin, and the reader needs
    // only their difference from "x" and "z".
    EXPECT_EQ(bedrockChestHalfFromCompound(first, state), c.first) << c.facing;
    EXPECT_EQ(bedrockChestHalfFromCompound(second, state),
              c.first == Half::left ? Half::right : Half::left)
        << c.facing;
    EXPECT_EQ(second.intValue("x"), c.sizeX - 1);
    EXPECT_EQ(second.intValue("z"), c.sizeZ - 1);
    // The right half's water flag goes to the right half's cell.
    const auto layers = childCompound(root, "structure").find("block_indices")->listValue();
    EXPECT_EQ(layers->size(), 2U);
    // The values are palette indexes, 2 for water and 1 for air. Facing west the right half is
    // cell 0, so the layer must read 2, 1.
    const auto waterLayer = (*layers)[1].intArrayValue();
    EXPECT_EQ((*waterLayer)[c.first == Half::right ? 0 : 1], 2) << c.facing;
    EXPECT_EQ((*waterLayer)[c.first == Half::right ? 1 : 0], 1) << c.facing;
  }

  // With no third argument the chest is single, and its own water flag must put index 2 in the
  // only cell.
  const JavaNBTCompound single =
      readBackStructure(bedrockChestStructure(chestFacing("west"), true));
  const JavaNBTCompound& structure = childCompound(single, "structure");
  EXPECT_EQ((*(*structure.find("block_indices")->listValue())[1].intArrayValue())[0], 2);
  const JavaNBTCompound& singleChest =
      childCompound(childCompound(childCompound(childCompound(structure, "palette"), "default"),
                                  "block_position_data"),
                    "0");
  EXPECT_FALSE(childCompound(singleChest, "block_entity_data").contains("pairx"));

  // Even a single chest needs a facing to become a structure, though bedrockChestCompound alone
  // does not ask for one.
  EXPECT_TRUE(isMalformed([] { bedrockChestStructure("minecraft:chest", false); }));
  // The facing is valid, so the extra property "open" is what has to be refused.
  EXPECT_TRUE(isMalformed([] {
    bedrockChestStructure("minecraft:chest[minecraft:cardinal_direction=north,open=1]", false,
                          false);
  }));
}

TEST(Chests, HalfFromWorldCompound) {
  const std::string north = chestFacing("north");
  const JavaNBTCompound left = bedrockChestCompound(north, {10, 64, 5}, Half::left);
  const JavaNBTCompound single = bedrockChestCompound(north, {1, 2, 3}, Half::single);

  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::string state;
    std::optional<Half> half;
  };
  // Only three rows give a half: the untouched left half, the same without "pairlead", and the
  // single chest. The int "pairlead" and the long "x" show that the number's type counts, not just
  // its value. Against east the stored step {1, 0} fits neither {0, 1} nor {0, -1}. The last row
  // would pass as a left half if the subtraction wrapped at 32 bits.
  const Case cases[] = {
      {"a left half", left, north, Half::left},
      {"no pairlead", withEntry(left, "pairlead", std::nullopt), north, Half::left},
      {"pairlead of the other half", withEntry(left, "pairlead", JavaNBT::ofByte(1)), north, {}},
      {"pairlead as an int", withEntry(left, "pairlead", JavaNBT::ofInt(0)), north, {}},
      {"pairx without pairz", withEntry(left, "pairz", std::nullopt), north, {}},
      {"a partner two cells away", withEntry(left, "pairx", JavaNBT::ofInt(12)), north, {}},
      {"read against another facing", left, chestFacing("east"), {}},
      {"a single chest", single, north, Half::single},
      {"a trapped chest with another id",
       withEntry(single, "id", JavaNBT::ofString("TrappedChest")),
       "minecraft:trapped_chest[minecraft:cardinal_direction=north]",
       {}},
      {"no id", withEntry(single, "id", std::nullopt), north, {}},
      {"x as a long", withEntry(single, "x", JavaNBT::ofLong(1)), north, {}},
      {"not a chest block", single, "minecraft:barrel", {}},
      {"pair at the far end of the range",
       withEntry(withEntry(left, "x", JavaNBT::ofInt(2147483647)), "pairx",
                 JavaNBT::ofInt(-2147483647 - 1)),
       north,
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bedrockChestHalfFromCompound(c.compound, c.state), c.half) << c.what;
  }
}

TEST(Chests, PreviewBlock) {
  // "type" lands between the two existing properties, and no marker appears because the chest is
  // reproducible.
  EXPECT_EQ(previewChestBlock("minecraft:chest[facing=north,waterlogged=false]", true, Half::left),
            "minecraft:chest[facing=north,type=left,waterlogged=false]");
  // The name gains its "minecraft:" prefix, and the old type is replaced rather than repeated.
  EXPECT_EQ(previewChestBlock("copper_chest[type=single]", false, Half::right),
            "minecraft:copper_chest[preview_bedrock_inventory_unknown=true,type=right]");
}

}  // namespace
}  // namespace Tessaria
