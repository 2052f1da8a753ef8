/*
 * Checks the structure writer from two sides: against bytes put together by hand, and by reading
 * its output back and looking at the compounds. The small helpers at the top build little-endian
 * NBT pieces for the first kind, while layer and defaultPalette walk a decoded root for the
 * second. The refusal cases each pass one bad size, layer or compound and expect an exception. The
 * piston test also compares with a file on disk, which an environment variable turns into a
 * rewrite of that file.
 */
#include "blockentities/structure_writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "blockentities/block_state_compound.hpp"
#include "blockentities/blockentities_test_support.hpp"
#include "nbt/nbt_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::childCompound;
using TestingSupport::isMalformed;
using TestingSupport::readBackStructure;
using TestingSupport::toVector;

// Little-endian pieces of a hand-written structure file.
std::string le16(std::uint16_t value) {
  // The low byte comes first, so a length of 13 becomes 0D 00.
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string le32(std::int32_t value) {
  // The shifts work on the unsigned pattern, so a negative value yields its two's complement
  // bytes: -1 becomes FF FF FF FF.
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
          static_cast<char>((bits >> 16) & 0xFF), static_cast<char>(bits >> 24)};
}
// A tag byte and its name.
std::string named(char tag, std::string_view name) {
  // The name's length is counted in bytes and takes two of them, which limits names to 65535
  // bytes.
  return std::string(1, tag) + le16(static_cast<std::uint16_t>(name.size())) + std::string(name);
}
// The payload of a list of ints: the element tag 3, the count, then the values. The list's own tag
// 9 and its name come from named(), so {1, 1, 1} makes 1 + 4 + 12 = 17 bytes here.
std::string intList(std::initializer_list<std::int32_t> values) {
  std::string out = "\x03" + le32(static_cast<std::int32_t>(values.size()));
  for (const std::int32_t value : values) out += le32(value);
  return out;
}
// Built from a count and a character, because a string made from the literal "\0" would stop at
// the zero and be empty.
const std::string end(1, '\0');

// Copies one layer's indices out of a decoded root; 0 is the first layer and 1 the second. Nothing
// is checked on the way, so the root must hold a complete "block_indices" list.
std::vector<std::int32_t> layer(const JavaNBTCompound& root, std::size_t index) {
  const auto layers = childCompound(root, "structure").find("block_indices")->listValue();
  return toVector((*layers)[index].intArrayValue());
}

const JavaNBTCompound& defaultPalette(const JavaNBTCompound& root) {
  return childCompound(childCompound(childCompound(root, "structure"), "palette"), "default");
}

TEST(StructureWriter, LayoutOfTheSmallestStructure) {
  const std::array<std::int32_t, 1> air{0};
  std::vector<JavaNBTCompound> palette{bedrockBlockStateCompound("minecraft:air")};
  const std::string bytes = bedrockStructureNBT(1, 1, 1, palette, air, air, {});

  // Written by hand from the format: keys in ascending order, little-endian numbers.
  const std::string paletteEntry = named('\x08', "name") + le16(13) + "minecraft:air" +
                                   named('\x0A', "states") + end + named('\x03', "version") +
                                   le32(18168865) + end;
  // The root's three bytes are the compound tag and an empty name, with the length given because
  // the literal contains zeros. Elements of a list carry no tag or name of their own, so
  // paletteEntry starts straight at its first field. The four ends in a row close
  // "block_position_data", "default", "palette" and "structure"; the last one closes the root.
  const std::string expected =
      std::string("\x0A\x00\x00", 3) + named('\x03', "format_version") + le32(2) +
      named('\x09', "size") + intList({1, 1, 1}) + named('\x0A', "structure") +
      named('\x09', "block_indices") + "\x0B" + le32(2) + le32(1) + le32(0) + le32(1) + le32(0) +
      named('\x09', "entities") + "\x0A" + le32(0) + named('\x0A', "palette") +
      named('\x0A', "default") + named('\x09', "block_palette") + "\x0A" + le32(1) + paletteEntry +
      named('\x0A', "block_position_data") + end + end + end + end +
      named('\x09', "structure_world_origin") + intList({0, 0, 0}) + end;
  EXPECT_EQ(TestingSupport::toHex(bytes), TestingSupport::toHex(expected));
  readBackStructure(bytes);
}

TEST(StructureWriter, CellOrder) {
  EXPECT_EQ(structureCellIndex(0, 0, 0, 1, 2), 0);
  EXPECT_EQ(structureCellIndex(0, 0, 1, 1, 2), 1);
  EXPECT_EQ(structureCellIndex(1, 0, 0, 1, 2), 2);
  EXPECT_EQ(structureCellIndex(1, 0, 1, 1, 2), 3);
  // Unequal sizes tell the axes apart: (2 * 5 + 3) * 6 + 4 is 82, and swapping the two sizes would
  // give (2 * 6 + 3) * 5 + 4 = 79.
  EXPECT_EQ(structureCellIndex(2, 3, 4, 5, 6), (2 * 5 + 3) * 6 + 4);

  // A 2 x 1 x 2 structure holds its four cells in that order in both layers.
  std::vector<JavaNBTCompound> palette{bedrockBlockStateCompound("minecraft:stone"),
                                       bedrockBlockStateCompound("minecraft:dirt"),
                                       bedrockBlockStateCompound("minecraft:air")};
  const std::array<std::int32_t, 4> blocks{0, 1, 1, 0};
  const std::array<std::int32_t, 4> second{2, 2, 2, 2};
  JavaNBTCompound positions;
  // Key "3" is the last cell, (1, 0, 1). The writer stores the position data as it is given, so a
  // made-up id is enough here.
  positions.set("3", structureBlockEntityEntry(
                         TestingSupport::compoundOf({{"id", JavaNBT::ofString("Marker")}})));
  const JavaNBTCompound root =
      readBackStructure(bedrockStructureNBT(2, 1, 2, palette, blocks, second, positions));
  EXPECT_EQ(toVector(root.find("size")->listValue()).size(), 3U);
  EXPECT_EQ(layer(root, 0), (std::vector<std::int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(layer(root, 1), (std::vector<std::int32_t>{2, 2, 2, 2}));
  // The one key is "block_entity_data", the wrapper put around the block entity.
  EXPECT_EQ(childCompound(childCompound(defaultPalette(root), "block_position_data"), "3").size(),
            1U);
}

TEST(StructureWriter, RefusesLayersThatDoNotFitTheSize) {
  std::vector<JavaNBTCompound> palette{bedrockBlockStateCompound("minecraft:air")};
  const std::array<std::int32_t, 2> two{0, 0};
  const std::array<std::int32_t, 1> one{0};
  // The palette has a single entry, so 1 is the first index past its end.
  const std::array<std::int32_t, 1> outside{1};
  const std::array<std::int32_t, 1> negative{-1};
  EXPECT_TRUE(isMalformed([&] { bedrockStructureNBT(1, 1, 1, palette, two, one, {}); }));
  EXPECT_TRUE(isMalformed([&] { bedrockStructureNBT(1, 1, 1, palette, one, outside, {}); }));
  EXPECT_TRUE(isMalformed([&] { bedrockStructureNBT(1, 1, 1, palette, negative, one, {}); }));
  // Two negative sizes multiply to one cell, which matches the layers, so the check on each size
  // has to refuse this.
  EXPECT_TRUE(isMalformed([&] { bedrockStructureNBT(-1, -1, 1, palette, one, one, {}); }));
  // 2147483648 is the first size beyond the 32-bit range.
  EXPECT_TRUE(isMalformed([&] { bedrockStructureNBT(1LL << 31, 1, 1, palette, one, one, {}); }));
  EXPECT_TRUE(isMalformed(
      [&] { bedrockStructureNBT(2147483647, 2147483647, 2147483647, palette, one, one, {}); }));
  // A block-entity compound the writer cannot encode fails the whole file.
  JavaNBTCompound positions;
  // NBT strings have a 16-bit length, so 70000 bytes cannot be written. The layers fit, and the
  // error comes from the encoding step.
  positions.set("0", structureBlockEntityEntry(TestingSupport::compoundOf(
                         {{"text", JavaNBT::ofString(std::string(70000, 'a'))}})));
  EXPECT_THROW(bedrockStructureNBT(1, 1, 1, palette, one, one, positions), MinecraftNBTError);
}

// The piston whose head lies at (0, 0, -1) from its base: the head at the origin, the base behind
// it at z = 1 with its entry under "1". The file equals the committed fixture byte for byte
// (TESSARIA_UPDATE_FIXTURES=1 rewrites it).
TEST(StructureWriter, PistonStructure) {
  const auto pair = BedrockPistonPair::fromBlock("minecraft:piston[facing_direction=3]");
  ASSERT_TRUE(pair);
  ASSERT_EQ(pair->offset, (V3i{0, 0, -1}));
  const std::string bytes = bedrockPistonStructure(*pair);

  const std::filesystem::path fixture = std::filesystem::path(TESSARIA_SOURCE_DIR) /
                                        "tests/fixtures/blockentities/piston_facing_3.mcstructure";
  // Setting the variable skips the comparison, but the checks on the decoded structure below still
  // run.
  if (std::getenv("TESSARIA_UPDATE_FIXTURES") != nullptr) {
    std::ofstream(fixture, std::ios::binary | std::ios::trunc) << bytes;
  } else {
    std::ifstream in(fixture, std::ios::binary);
    // A fixture that cannot be opened reads as an empty string, so its absence fails the test.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  }

  const JavaNBTCompound root = readBackStructure(bytes);
  EXPECT_EQ(root.intValue("format_version"), 2);
  EXPECT_EQ(toVector(root.find("size")->listValue()).size(), 3U);
  const auto size = root.find("size")->listValue();
  EXPECT_EQ((*size)[2].intValue(), 2);
  // The head, palette entry 1, takes cell 0 and the base takes cell 1, since the offset's sum is
  // negative.
  EXPECT_EQ(layer(root, 0), (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(layer(root, 1), (std::vector<std::int32_t>{2, 2}));
  const auto blocks = defaultPalette(root).find("block_palette")->listValue();
  ASSERT_EQ(blocks->size(), 3U);
  EXPECT_EQ((*blocks)[0].compoundValue()->stringValue("name"), "minecraft:piston");
  EXPECT_EQ((*blocks)[1].compoundValue()->stringValue("name"), "minecraft:piston_arm_collision");
  EXPECT_EQ((*blocks)[2].compoundValue()->stringValue("name"), "minecraft:air");
  const JavaNBTCompound& positions = childCompound(defaultPalette(root), "block_position_data");
  ASSERT_EQ(positions.size(), 1U);
  const JavaNBTCompound& base = childCompound(childCompound(positions, "1"), "block_entity_data");
  EXPECT_EQ(base.stringValue("id"), "PistonArm");
  EXPECT_EQ(base.intValue("z"), 1);
  EXPECT_EQ(base.find("State")->byteValue(), 2);
  EXPECT_EQ(base.find("isMovable")->byteValue(), 0);

  // Facing up: the base at the origin, the head above it, the entry under "0".
  const JavaNBTCompound up = readBackStructure(
      bedrockPistonStructure(*BedrockPistonPair::fromBlock("sticky_piston[facing_direction=1]")));
  // Here the offset points up and its sum is positive, so the order turns round and the base keeps
  // the origin.
  EXPECT_EQ(layer(up, 0), (std::vector<std::int32_t>{0, 1}));
  const JavaNBTCompound& upBase =
      childCompound(childCompound(childCompound(defaultPalette(up), "block_position_data"), "0"),
                    "block_entity_data");
  EXPECT_EQ(upBase.find("Sticky")->byteValue(), 1);
  EXPECT_EQ(upBase.intValue("y"), 0);

  // The offset and the head stay valid. Stone has a state compound, as CellOrder shows, so the
  // refusal comes from its lack of a piston block entity.
  BedrockPistonPair unknownBase = *pair;
  unknownBase.base = BlockID("minecraft:stone");
  EXPECT_TRUE(isMalformed([&] { bedrockPistonStructure(unknownBase); }));
}

}  // namespace
}  // namespace Tessaria
