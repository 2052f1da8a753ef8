/*
 * Tests the frame item table, both conversion directions, the placement helpers and the stored
 * form of frames. Most cases use a small table built in memory, so their item names and data
 * values do not depend on the table file the process finds. States and compounds are listed with
 * their expected result, where an absent value means a refusal or no preview, and two round trips
 * then join export and preview. Checks on block items run only when the shared state map is
 * present.
 */
#include "blockentities/item_frames.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "blockentities/blockentities_test_support.hpp"
#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::refusesWith;
using ItemTable = BlockTableMap<BedrockFrame::Item>;

constexpr std::string_view signTextKey = "worldError.export.frame";

// The rows cover the parser's tolerance and the lookups: a blank line, doubled and trailing tabs,
// an id that differs from its Bedrock name, and ink_sac with black_dye sharing dye 0 so that the
// reverse lookup is ambiguous.
const ItemTable& testTable() {
  static const ItemTable table = *parseFrameItemTable(
                                      "minecraft:diamond\tminecraft:diamond\t0\n"
                                      "\n"
                                      "minecraft:stone\t\tminecraft:stone\t0\t\n"
                                      "minecraft:filled_map\tminecraft:filled_map\t0\n"
                                      "minecraft:white_dye\tminecraft:dye\t19\n"
                                      "minecraft:bone_meal\tminecraft:dye\t15\n"
                                      "minecraft:ink_sac\tminecraft:dye\t0\n"
                                      "minecraft:black_dye\tminecraft:dye\t0\n")
                                      .table;
  return table;
}

// Goes through the overload with a given table, so the process's own table does not affect the
// result.
BedrockFrame frameOf(std::string_view state) { return BedrockFrame::fromJava(state, testTable()); }

TEST(ItemFrames, TableFiles) {
  const ItemTable& table = testTable();
  // Eight lines, one of them blank, leave seven entries.
  EXPECT_EQ(table.size(), 7U);
  EXPECT_EQ(table.at("minecraft:white_dye"), (BedrockFrame::Item{"minecraft:dye", 19}));
  EXPECT_EQ(table.at("minecraft:stone"), (BedrockFrame::Item{"minecraft:stone", 0}));
  // The second row for "a" replaces the first.
  EXPECT_EQ(parseFrameItemTable("a\tb\t1\na\tc\t2\n").table->at("a"), (BedrockFrame::Item{"c", 2}));

  // One bad line refuses the whole table, naming the line, instead of leaving it silently empty.
  struct Case {
    const char* what;
    std::string text;
  };
  // Three of the texts start with a good row or contain one before the bad line, which shows that
  // earlier rows are not returned as a partial table.
  const Case refused[] = {
      {"two fields", "a\tb\t1\nc\td\n"},          {"four fields", "a\tb\t1\t2\n"},
      {"a carriage return", "a\tb\t1\r\n"},       {"a data value beyond 16 bits", "a\tb\t32768\n"},
      {"a word for a data value", "a\tb\tone\n"}, {"not UTF-8", "a\tb\t1\n\xff\tb\t1\n"},
  };
  for (const Case& c : refused) {
    const auto result = parseFrameItemTable(c.text);
    EXPECT_FALSE(result.table) << c.what;
    EXPECT_FALSE(result.refusal.empty()) << c.what;
  }
  EXPECT_NE(parseFrameItemTable("a\tb\t1\nc\td\n").refusal.find("line 2"), std::string::npos);

  // HOME has to be set: getenv gives null otherwise, and a path cannot be built from null.
  const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "frame_tables";
  std::filesystem::create_directories(folder);
  const auto write = [&](std::string_view name, std::string_view text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is used. Binary mode keeps line feeds as they are, and truncation clears what an
    // earlier run left.
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << text;
    return folder / name;
  };
  const std::filesystem::path good = write("good.tsv", "a\tb\t1\n");
  const std::filesystem::path bad = write("bad.tsv", "a\tb\n");
  const std::filesystem::path missing = folder / "missing.tsv";
  // An absent file is passed over and the next candidate is used.
  EXPECT_TRUE(loadFrameItemTable({missing, good}).table);
  EXPECT_FALSE(loadFrameItemTable({bad, good}).table) << "a malformed file is not passed over";
  EXPECT_FALSE(loadFrameItemTable({missing}).table);
  // One byte over the limit, and nothing but line feeds. Such text would parse as an empty table
  // without a refusal, so the missing table shows that the size limit took effect.
  const std::filesystem::path oversized =
      write("oversized.tsv", std::string(frameItemTableByteLimit + 1, '\n'));
  EXPECT_FALSE(loadFrameItemTable({oversized}).table);
  // The process's table either loaded or says why not, so frames never lose their items silently.
  EXPECT_NE(frameItemTable().empty(), frameItemTableRefusal().empty());
}

TEST(ItemFrames, FromJava) {
  struct Case {
    const char* state;
    std::optional<BedrockFrame> frame;  // none: refused
  };
  const BedrockFrame diamond{BedrockFrame::Item{"minecraft:diamond", 0}, std::nullopt, 0};
  // The facing is checked but does not appear in the expected frames, so "facing=up" still equals
  // an empty frame. A rotation needs an item unless it is 0, a plus sign is read as part of the
  // number, and emerald fails because the test table has no row for it.
  const Case cases[] = {
      {"minecraft:item_frame", BedrockFrame{}},
      {"minecraft:item_frame[facing=up]", BedrockFrame{}},
      {"minecraft:item_frame[facing=up,preview_item_rotation=3]", std::nullopt},
      {"minecraft:item_frame[preview_item_rotation=0,facing=north]", BedrockFrame{}},
      {"item_frame[facing=north]", std::nullopt},
      {"minecraft:item_frame[facing=sideways]", std::nullopt},
      {"minecraft:item_frame[facing=north,,map=false]", std::nullopt},
      {"minecraft:item_frame[facing=north,facing=up]", std::nullopt},
      {"minecraft:item_frame[map=false]", BedrockFrame{}},
      {"minecraft:item_frame[map=true]", std::nullopt},
      {"minecraft:item_frame[preview_invisible=true]", std::nullopt},
      {"minecraft:item_frame[preview_block_axis=y]", std::nullopt},
      {"minecraft:stone", std::nullopt},
      {"minecraft:item_frame[preview_stack=minecraft:diamond]", diamond},
      {"minecraft:glow_item_frame[preview_item=diamond,preview_item_rotation=+3]",
       BedrockFrame{diamond.item, std::nullopt, 3}},
      {"minecraft:item_frame[preview_item_rotation=8,preview_stack=minecraft:diamond]",
       std::nullopt},
      {"minecraft:item_frame[preview_item_rotation=-1,preview_stack=minecraft:diamond]",
       std::nullopt},
      {"minecraft:item_frame[preview_item=minecraft:diamond,preview_stack=minecraft:diamond]",
       std::nullopt},
      {"minecraft:item_frame[preview_stack=minecraft:filled_map]", std::nullopt},
      {"minecraft:item_frame[preview_stack=minecraft:no_such_item]", std::nullopt},
      {"minecraft:item_frame[preview_stack=minecraft:emerald]", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.frame) {
      // The state is printed on failure, since all cases share these two lines.
      EXPECT_EQ(frameOf(c.state), *c.frame) << c.state;
    } else {
      EXPECT_TRUE(refusesWith([&] { frameOf(c.state); }, signTextKey)) << c.state;
    }
  }
  // A block item shows the Bedrock state the map pairs with the block's default state.
  if (BedrockStateMap::shared() != nullptr) {
    // Stone shows a block, and fromJava refuses such an item when the state map is null, hence the
    // condition around this part.
    const BedrockFrame stone = frameOf("minecraft:item_frame[preview_stack=minecraft:stone]");
    ASSERT_TRUE(stone.blockState);
    EXPECT_EQ(stone.blockState->raw(), "minecraft:stone");
  }
}

TEST(ItemFrames, BedrockCompound) {
  const JavaNBTCompound empty =
      BedrockFrame{}.blockEntityCompound({1, 2, 3}, "minecraft:frame[facing_direction=2]");
  // Three coordinates, "id" and "isMovable"; no item entries are written for an empty frame.
  EXPECT_EQ(empty.size(), 5U);
  EXPECT_EQ(empty.stringValue("id"), "ItemFrame");
  // The rotation 7 is the highest allowed and must come out as 7 * 45 = 315 degrees.
  const BedrockFrame turned{BedrockFrame::Item{"minecraft:dye", 19}, std::nullopt, 7};
  const JavaNBTCompound glow = turned.blockEntityCompound({1, 2, 3}, "minecraft:glow_frame");
  EXPECT_EQ(glow.stringValue("id"), "GlowItemFrame");
  EXPECT_EQ(glow.find("ItemRotation")->floatValue(), 315.0F);
  EXPECT_EQ(glow.find("ItemDropChance")->floatValue(), 0.0F);
  const JavaNBTCompound& item = TestingSupport::childCompound(glow, "Item");
  EXPECT_EQ(item.find("Damage")->shortValue(), 19);
  EXPECT_EQ(item.find("Count")->byteValue(), 1);
  // "minecraft:item_frame" is the Java name; the compound can only be made for the Bedrock names
  // "minecraft:frame" and "minecraft:glow_frame".
  EXPECT_TRUE(refusesWith(
      [] {
        BedrockFrame{}.blockEntityCompound({0, 0, 0}, "minecraft:item_frame");
      },
      signTextKey));
}

// An entry in extra can also replace a default one, as the case with another id does.
JavaNBTCompound frameCompound(TestingSupport::Entries extra) {
  return TestingSupport::bedrockEntityCompound("ItemFrame", extra);
}

// The count and damage are passed as NBT values and not as numbers, so a case can choose their
// type. Without a damage the entry is left out altogether.
JavaNBT itemOf(std::string_view name, JavaNBT count, std::optional<JavaNBT> damage = std::nullopt) {
  JavaNBTCompound item = compoundOf({{"Name", JavaNBT::ofString(name)}, {"Count", count}});
  if (damage) item.set("Damage", *damage);
  return JavaNBT::ofCompound(std::move(item));
}

TEST(ItemFrames, Previews) {
  // Facing 2 reads as north, which is why the expected states below begin with "facing=north".
  const std::string frame = "minecraft:frame[facing_direction=2]";
  const JavaNBT diamond = itemOf("minecraft:diamond", JavaNBT::ofByte(1));
  struct Case {
    const char* what;
    std::string block;
    std::optional<JavaNBTCompound> compound;
    std::optional<std::string> preview;
  };
  // The expected texts list their properties alphabetically, whatever order previewFrame adds them
  // in. What remains beside the unknown marker tells how far the reading got: a bad count leaves
  // only the facing, a bad rotation keeps the stack, and an unexpected "Block" keeps both stack
  // and rotation. The round trip after the loop takes the diamond case by its index 6, so a row
  // inserted before it has to change that index.
  const Case cases[] = {
      {"facing 6", "minecraft:frame[facing_direction=6]", frameCompound({}), std::nullopt},
      {"no compound", frame, std::nullopt,
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"an empty frame", frame, frameCompound({}), "minecraft:item_frame[facing=north]"},
      {"another id", frame, frameCompound({{"id", JavaNBT::ofString("GlowItemFrame")}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"a photo", "minecraft:frame[facing_direction=2,item_frame_photo_bit=true]",
       frameCompound({}), "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"an empty map frame", "minecraft:frame[facing_direction=2,item_frame_map_bit=true]",
       frameCompound({}),
       "minecraft:item_frame[facing=north,map=true,preview_bedrock_frame_unknown=true]"},
      {"a diamond", frame, frameCompound({{"Item", diamond}}),
       "minecraft:item_frame[facing=north,preview_item_rotation=0,preview_stack=minecraft:"
       "diamond]"},
      {"a filled map", frame,
       frameCompound({{"Item", itemOf("minecraft:filled_map", JavaNBT::ofByte(1))}}),
       "minecraft:item_frame[facing=north,map=true,preview_bedrock_frame_unknown=true,"
       "preview_item_rotation=0,preview_stack=minecraft:filled_map]"},
      {"rotation 22.5", frame,
       frameCompound({{"Item", diamond}, {"ItemRotation", JavaNBT::ofFloat(22.5F)}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true,preview_stack="
       "minecraft:diamond]"},
      {"rotation NaN", frame,
       frameCompound({{"Item", diamond},
                      {"ItemRotation", JavaNBT::ofFloat(std::numeric_limits<float>::quiet_NaN())}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true,preview_stack="
       "minecraft:diamond]"},
      {"rotation -45", frame,
       frameCompound({{"Item", diamond}, {"ItemRotation", JavaNBT::ofFloat(-45.0F)}}),
       "minecraft:item_frame[facing=north,preview_item_rotation=7,preview_stack=minecraft:"
       "diamond]"},
      {"rotation 720", frame,
       frameCompound({{"Item", diamond}, {"ItemRotation", JavaNBT::ofFloat(720.0F)}}),
       "minecraft:item_frame[facing=north,preview_item_rotation=0,preview_stack=minecraft:"
       "diamond]"},
      {"rotation as a string", frame,
       frameCompound({{"Item", diamond}, {"ItemRotation", JavaNBT::ofString("45")}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true,preview_stack="
       "minecraft:diamond]"},
      {"Count 0", frame, frameCompound({{"Item", itemOf("minecraft:diamond", JavaNBT::ofByte(0))}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"no Count", frame,
       frameCompound({{"Item", compoundValue({{"Name", JavaNBT::ofString("minecraft:diamond")}})}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"a float Damage counts as 0", frame,
       frameCompound(
           {{"Item", itemOf("minecraft:diamond", JavaNBT::ofByte(1), JavaNBT::ofFloat(3))}}),
       "minecraft:item_frame[facing=north,preview_item_rotation=0,preview_stack=minecraft:"
       "diamond]"},
      {"an int Damage beyond 16 bits", frame,
       frameCompound(
           {{"Item", itemOf("minecraft:diamond", JavaNBT::ofByte(1), JavaNBT::ofInt(40000))}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"a data value one id has", frame,
       frameCompound({{"Item", itemOf("minecraft:dye", JavaNBT::ofByte(1), JavaNBT::ofShort(19))}}),
       "minecraft:item_frame[facing=north,preview_item_rotation=0,preview_stack=minecraft:white_"
       "dye]"},
      {"a data value two ids share", frame,
       frameCompound({{"Item", itemOf("minecraft:dye", JavaNBT::ofByte(1), JavaNBT::ofShort(0))}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"an item the table lacks", frame,
       frameCompound({{"Item", itemOf("minecraft:emerald", JavaNBT::ofByte(1))}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"an Item that is no compound", frame, frameCompound({{"Item", JavaNBT::ofString("x")}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"a Block on a plain item", frame,
       frameCompound({{"Item", compoundValue({{"Name", JavaNBT::ofString("minecraft:diamond")},
                                              {"Count", JavaNBT::ofByte(1)},
                                              {"Block", compoundValue({})}})}}),
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true,"
       "preview_item_rotation=0,preview_stack=minecraft:diamond]"},
  };
  for (const Case& c : cases) {
    // A case without a compound passes a null pointer, which is different from the compound of an
    // empty frame: the first is marked unknown, the second is not.
    EXPECT_EQ(previewFrameBlock(c.block, c.compound ? &*c.compound : nullptr, testTable()),
              c.preview)
        << c.what;
  }
  // A frame written from the preview of a diamond reads back to the same preview.
  const std::string preview = *previewFrameBlock(frame, &cases[6].compound.value(), testTable());
  // The preview is exported with the same Bedrock block it came from, so the facing and the
  // "ItemFrame" id agree again when it is read back.
  const JavaNBTCompound written = frameOf(preview).blockEntityCompound({0, 0, 0}, frame);
  EXPECT_EQ(previewFrameBlock(frame, &written, testTable()), preview);
  if (BedrockStateMap::shared() != nullptr) {
    // Stone takes the longer way: the export adds a "Block" compound, and the preview accepts it
    // only if its name and states equal those derived again from the state.
    const std::string stone =
        "minecraft:item_frame[facing=north,preview_item_rotation=0,preview_stack=minecraft:stone]";
    const JavaNBTCompound block = frameOf(stone).blockEntityCompound({0, 0, 0}, frame);
    EXPECT_EQ(previewFrameBlock(frame, &block, testTable()), stone);
  }
}

TEST(ItemFrames, PlacementHelpersAndStoredForm) {
  // The result is the step to the supporting block, opposite to the facing: a frame facing north
  // hangs on the block to its south.
  EXPECT_EQ(frameFacingDirection("minecraft:glow_frame[facing_direction=2]"), (V3i{0, 0, 1}));
  // Facing 0 is down, so the frame hangs from the block above it.
  EXPECT_EQ(frameFacingDirection("minecraft:frame[facing_direction=0]"), (V3i{0, 1, 0}));
  // A chest has the same property but is no frame, so the name is checked as well as the facing.
  EXPECT_FALSE(frameFacingDirection("minecraft:chest[facing_direction=2]"));
  EXPECT_FALSE(frameFacingDirection("minecraft:frame[facing_direction=x]"));
  // Accepted through the "_terracotta" ending, as oak_log is through "_log".
  EXPECT_TRUE(isFrameSupportBlock("minecraft:white_glazed_terracotta"));
  EXPECT_TRUE(isFrameSupportBlock("minecraft:oak_log"));
  // The name contains "_concrete" but does not end with it, so the powder is not a support.
  EXPECT_FALSE(isFrameSupportBlock("minecraft:white_concrete_powder"));
  EXPECT_FALSE(isFrameSupportBlock("stone"));
  // The function expects a bare name; with properties attached even stone is not recognised.
  EXPECT_FALSE(isFrameSupportBlock("minecraft:stone[x=y]"));

  // All three members are set, so a member lost in the stored form or left unread breaks the
  // equality below.
  const BedrockFrame full{BedrockFrame::Item{"minecraft:dye", 19}, BlockID("minecraft:stone"), 3};
  EXPECT_EQ(bedrockFrameFromJson(toJson(full)), full);
  EXPECT_EQ(bedrockFrameFromJson(toJson(BedrockFrame{})), BedrockFrame{});
  // An absent item is left out of the JSON and not written as null.
  EXPECT_FALSE(toJson(BedrockFrame{}).contains("item"));
  // The rotation is the one member that must be present.
  EXPECT_THROW(bedrockFrameFromJson(nlohmann::json::object()), JSONDecodingError);
  // 40000 does not fit the 16-bit damage and has to fail instead of wrapping to a negative value.
  EXPECT_THROW(bedrockFrameFromJson(
                   nlohmann::json{{"rotation", 0}, {"item", {{"name", "x"}, {"damage", 40000}}}}),
               JSONDecodingError);
  // Equal frames must give equal hashes, also when one of them was rebuilt from JSON.
  EXPECT_EQ(std::hash<BedrockFrame>{}(bedrockFrameFromJson(toJson(full))),
            std::hash<BedrockFrame>{}(full));
}

}  // namespace
}  // namespace Tessaria
