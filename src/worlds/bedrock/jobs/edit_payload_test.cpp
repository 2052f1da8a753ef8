/*
 * Checks edit payloads by reading them back: buildEditPayload turns a few cells into a request and
 * structures, then the JSON is parsed and, in the first test, the structure bytes are decoded
 * again with NBTReader. The tests also cover the split into parts, refused states, block entity
 * data from editBlockEntityCompound, and the escaping of sign text inside the request. Refusals
 * are observed through errorText, whose message is compared or searched.
 */
#include "worlds/bedrock/jobs/edit_payload.hpp"

#include <gtest/gtest.h>

#include "nbt/nbt_reader.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"
#include "worlds/bedrock/jobs/edit_block_entities.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::undoCell;
using json = nlohmann::json;

// Copies one block_indices layer out as plain integers: 0 holds the blocks, 1 what shares a cell
// with them, such as water. The count is checked with EXPECT, which does not stop the test, so
// index must stay 0 or 1.
std::vector<std::int32_t> layer(const JavaNBTCompound& root, std::size_t index) {
  const JavaNBTCompound* structure = root.find("structure")->compoundValue();
  const auto layers = structure->find("block_indices")->listValue();
  EXPECT_EQ(layers->size(), 2u);
  const auto values = (*layers)[index].intArrayValue();
  return {values->begin(), values->end()};
}

TEST(BedrockEditPayload, EncodesOnePartWithTheRequestAtItsRoot) {
  BedrockUndoCell waterlogged = undoCell({2, 64, 0}, "minecraft:stone", "minecraft:water[liquid_depth=0]");
  waterlogged.fluidBefore = BlockID("minecraft:water[liquid_depth=0]");
  const std::vector<BedrockUndoCell> cells = {undoCell({0, 64, 0}, "minecraft:air", "minecraft:stone"),
                                              undoCell({1, 64, 0}, "minecraft:stone", "minecraft:stone"),
                                              waterlogged};
  const BedrockCapturedEdit edit =
      buildEditPayload(cells, {0, 64, 0}, "world", std::nullopt, "minecraft:the_nether", 50);
  // Three cells go in, but the stone that stays stone is not counted, which leaves 2.
  EXPECT_EQ(edit.count, 2u);
  EXPECT_EQ(edit.id.size(), 36u);
  EXPECT_EQ(edit.id, json::parse(edit.request)["id"]);
  const json request = json::parse(edit.request);
  EXPECT_FALSE(request.contains("parts"));
  // The request spells this dimension differently from the argument: "minecraft:the_nether"
  // becomes "minecraft:nether", while "minecraft:the_end" in the next test passes unchanged.
  EXPECT_EQ(request["dimension"], "minecraft:nether");
  EXPECT_EQ(request["packTemplates"], true);
  EXPECT_EQ(request["size"], json::array({3, 1, 1}));
  EXPECT_EQ(request["origin"], json::array({0, 64, 0}));
  // Air, stone, and stone with water: three expected entries in three runs.
  EXPECT_EQ(request["runs"], json::parse("[[0,1,0],[1,1,1],[2,1,2]]"));
  EXPECT_EQ(request["expected"][2], json::parse(R"({"type":"minecraft:stone","states":{},"water":true})"));

  ASSERT_EQ(edit.structures.size(), 1u);
  const std::string& bytes = edit.structures[0];
  // An unnamed little-endian root whose first key (sorted) is "format_version", the int 2.
  const std::string prefix = std::string("\x0a\x00\x00\x03\x0e\x00", 6) + "format_version" +
                             std::string("\x02\x00\x00\x00", 4);
  // The explicit lengths keep the zero bytes, at which a plain literal would end. 0x0a opens a
  // compound, two zeros give its empty name, 0x03 is an int tag, and 0x0e 0x00 is 14, the length
  // of "format_version".
  EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
  NBTReader reader(std::string_view(bytes), true);
  const JavaNBTCompound root = reader.readRootCompound();
  EXPECT_EQ(root.find("format_version")->intValue(), 2);
  // The unchanged stone keeps -1 in both layers; the water that goes leaves air in layer 1.
  const std::vector<std::int32_t> blocks = layer(root, 0);
  const std::vector<std::int32_t> fluids = layer(root, 1);
  EXPECT_EQ(blocks[1], -1);
  EXPECT_EQ(fluids[1], -1);
  // Cell 0 holds no fluid before or after, so layer 1 has nothing to write there.
  EXPECT_EQ(fluids[0], -1);
  EXPECT_NE(fluids[2], -1);
}

TEST(BedrockEditPayload, SplitsTilesIntoParts) {
  // x 63 and 64 are neighbours on either side of a tile edge, so two cells are enough for two
  // parts.
  const std::vector<BedrockUndoCell> cells = {undoCell({63, 0, 0}, "minecraft:air", "minecraft:stone"),
                                              undoCell({64, 0, 0}, "minecraft:air", "minecraft:stone")};
  const BedrockCapturedEdit edit = buildEditPayload(cells, {0, 0, 0}, "w", std::nullopt, "minecraft:the_end", 50);
  const json request = json::parse(edit.request);
  // ASSERT ends the test here, because operator[] on a const json has no defined result for a
  // missing key.
  ASSERT_TRUE(request.contains("parts"));
  EXPECT_EQ(request["parts"].size(), 2u);
  EXPECT_EQ(request["dimension"], "minecraft:the_end");
  EXPECT_EQ(edit.structures.size(), 2u);
  EXPECT_EQ(errorText([] { buildEditPayload({}, {}, "w", std::nullopt, "minecraft:overworld", 50); }),
            TestingSupport::faultText(WorldFault::noCells));
}

TEST(BedrockEditPayload, RefusesConnectionStatesTheVersionDoesNotKnow) {
  // Fire ages run from 0 to 15: at the same engine 3 is accepted, while 16 is refused with a
  // message that names the block.
  const char* fire = "minecraft:fire[age=3]";
  EXPECT_NO_THROW(buildEditPayload({undoCell({0, 0, 0}, "minecraft:air", fire)}, {}, "w", std::nullopt,
                                   "minecraft:overworld", 59));
  const std::string text = errorText([] {
    buildEditPayload({undoCell({0, 0, 0}, "minecraft:air", "minecraft:fire[age=16]")}, {}, "w",
                     std::nullopt, "minecraft:overworld", 59);
  });
  EXPECT_NE(text.find("minecraft:fire"), std::string::npos) << text;
}

TEST(BedrockEditBlockEntities, BuildsOrRefusesTheDataOfPlacedBlocks) {
  BedrockUndoCell stone = undoCell({1, 2, 3}, "minecraft:air", "minecraft:stone");
  EXPECT_FALSE(editBlockEntityCompound(stone));
  BedrockUndoCell bed = undoCell({1, 2, 3}, "minecraft:air",
                                 "minecraft:bed[direction=0,head_piece_bit=false,occupied_bit=false]");
  // A bed cell must carry its colour: unset and 16 are both refused, and 15, the last of the
  // sixteen colours, passes.
  EXPECT_EQ(errorText([&] { editBlockEntityCompound(bed); }), TestingSupport::faultText(WorldFault::cellData));
  bed.bedColor = 16;
  EXPECT_EQ(errorText([&] { editBlockEntityCompound(bed); }), TestingSupport::faultText(WorldFault::cellData));
  bed.bedColor = 15;
  EXPECT_TRUE(editBlockEntityCompound(bed));
  BedrockUndoCell banner = undoCell({1, 2, 3}, "minecraft:air", "minecraft:wall_banner[facing_direction=2]");
  // Some refusal is required here, but its wording is left open.
  EXPECT_FALSE(errorText([&] { editBlockEntityCompound(banner); }).empty());
}

}  // namespace
}  // namespace Tessaria

namespace Tessaria {
namespace {

TEST(BedrockEditPayload, SignTextsCannotEndTheScriptLiteral) {
  BedrockUndoCell sign = TestingSupport::undoCell({0, 0, 0}, "minecraft:air", "minecraft:stone");
  sign.expectedSign = BedrockSign{};
  sign.expectedSign->front.text = "</script><!-- \" \\ \u2028\u2029 \xc3\xa4";
  const BedrockCapturedEdit edit =
      buildEditPayload({sign}, {}, "w", std::nullopt, "minecraft:overworld", 50);
  // "<" is itself ASCII, so the byte check below would not notice it; it needs this search.
  for (const std::string bad : {"<", "\u2028", "\u2029", "\xc3\xa4"}) {
    EXPECT_EQ(edit.request.find(bad), std::string::npos) << bad;
  }
  for (const char c : edit.request) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  const nlohmann::json request = nlohmann::json::parse(edit.request);
  // Getting the original text back shows that the quote, the backslash and the non-ASCII
  // characters were escaped and not dropped.
  EXPECT_EQ(request["signs"]["0"]["text"][0], sign.expectedSign->front.text);
}

}  // namespace
}  // namespace Tessaria
