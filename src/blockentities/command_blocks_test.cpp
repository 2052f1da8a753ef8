/*
 * Checks how command block and structure block states are read, what the blank compounds hold, and
 * which altered compounds still count as blank. The comparison tests start from a compound that
 * the builder itself returned, change it and ask the matching check about the result, so builder
 * and check are held to the same form. The table tests print the state or a short description when
 * a row fails.
 */
#include "blockentities/command_blocks.hpp"

#include <gtest/gtest.h>

#include "blockentities/blockentities_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::isMalformed;
using TestingSupport::withEntry;
using Type = BedrockStructureBlockType;

// The rows that expect no kind each break one condition: a third property, a facing above 5, a
// flag written as 1, a missing flag, and a block that is no command block. The accepted rows also
// show that the order of the properties does not matter and that the name may come without its
// namespace.
TEST(CommandBlocks, KindFromState) {
  struct Case {
    const char* state;
    std::optional<BedrockCommandBlockKind> kind;
  };
  const Case cases[] = {
      {"minecraft:repeating_command_block[conditional_bit=true,facing_direction=3]",
       BedrockCommandBlockKind{1, true}},
      {"minecraft:command_block[facing_direction=0,conditional_bit=false]",
       BedrockCommandBlockKind{0, false}},
      {"chain_command_block[conditional_bit=false,facing_direction=5]",
       BedrockCommandBlockKind{2, false}},
      {"minecraft:repeating_command_block[conditional_bit=true,facing_direction=3,x=1]", {}},
      {"minecraft:repeating_command_block[conditional_bit=true,facing_direction=6]", {}},
      {"minecraft:repeating_command_block[conditional_bit=1,facing_direction=3]", {}},
      {"minecraft:repeating_command_block[facing_direction=3]", {}},
      {"minecraft:structure_block[conditional_bit=true,facing_direction=3]", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(bedrockCommandBlockKind(c.state), c.kind) << c.state;
}

TEST(CommandBlocks, BlankCompound) {
  // The negative y shows that the sign survives the conversion to an int entry.
  const JavaNBTCompound chain = bedrockCommandBlockCompound({4, -5, 6}, {2, false});
  EXPECT_EQ(chain.size(), 21U);
  EXPECT_EQ(chain.intValue("LPCommandMode"), 2);
  EXPECT_EQ(chain.find("LPCondionalMode")->byteValue(), 0);
  EXPECT_EQ(chain.intValue("Version"), 52);
  EXPECT_EQ(chain.stringValue("Command"), "");
  // Tag 8 is the string tag. An empty list still records its element type, and an untyped one
  // would give 0 here.
  EXPECT_EQ(chain.find("LastOutputParams")->listElementTag(), 8);
  EXPECT_EQ(chain.intValue("y"), -5);
  // The second compound has the flag set, which shows that the byte follows the kind and is not a
  // constant 0.
  EXPECT_EQ(bedrockCommandBlockCompound({}, {0, true}).find("LPCondionalMode")->byteValue(), 1);
}

TEST(CommandBlocks, WorldCompoundComparison) {
  const BedrockCommandBlockKind kind{1, true};
  const JavaNBTCompound blank = bedrockCommandBlockCompound({10, 64, -3}, kind);
  JavaNBTCompound withoutY = blank;
  withoutY.erase("y");
  JavaNBTCompound padded = blank;
  // Together with the 21 blank entries this makes 2021, and the compound must be refused although
  // every blank entry is still in place.
  for (int i = 0; i < 2000; ++i) padded.set("extra" + std::to_string(i), JavaNBT::ofByte(0));

  struct Case {
    const char* what;
    JavaNBTCompound compound;
    bool blank;
  };
  // The type of an entry counts as much as its number: a short 0 as version and a long 10 as x are
  // refused. The comparison takes the position from the compound itself, so without y there is
  // nothing to compare against. The last text has 70000 bytes, more than the 65535 that the 16-bit
  // length of an NBT string can express, and the answer must be false, not an exception.
  const Case cases[] = {
      {"the blank compound", blank, true},
      {"BlockEntityVersion int 0", withEntry(blank, "BlockEntityVersion", JavaNBT::ofInt(0)), true},
      {"BlockEntityVersion int 1", withEntry(blank, "BlockEntityVersion", JavaNBT::ofInt(1)),
       false},
      {"BlockEntityVersion short 0", withEntry(blank, "BlockEntityVersion", JavaNBT::ofShort(0)),
       false},
      {"untyped empty LastOutputParams",
       withEntry(blank, "LastOutputParams", JavaNBT::ofList(NBTTag::end, {})), true},
      {"non-empty LastOutputParams",
       withEntry(blank, "LastOutputParams",
                 JavaNBT::ofList(NBTTag::string, {JavaNBT::ofString("x")})),
       false},
      {"Version 53", withEntry(blank, "Version", JavaNBT::ofInt(53)), false},
      {"TickDelay 1", withEntry(blank, "TickDelay", JavaNBT::ofInt(1)), false},
      {"a command", withEntry(blank, "Command", JavaNBT::ofString("say hi")), false},
      {"x as a long", withEntry(blank, "x", JavaNBT::ofLong(10)), false},
      {"no y", withoutY, false},
      {"another mode", withEntry(blank, "LPCommandMode", JavaNBT::ofInt(0)), false},
      {"two thousand extra keys", padded, false},
      {"text that cannot be encoded",
       withEntry(blank, "LastOutput", JavaNBT::ofString(std::string(70000, 'a'))), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDefaultCommandBlockCompound(c.compound, kind), c.blank) << c.what;
  }
  // The compound was built as conditional, so the same mode with the flag off must not match it.
  EXPECT_FALSE(isDefaultCommandBlockCompound(blank, {1, false}));
}

TEST(StructureBlocks, TypesAndCompounds) {
  EXPECT_EQ(bedrockStructureBlockType("minecraft:structure_block[structure_block_type=export]"),
            Type::export_);
  EXPECT_EQ(bedrockStructureBlockType("minecraft:structure_block[structure_block_type=invalid]"),
            Type::invalid);
  EXPECT_FALSE(bedrockStructureBlockType("minecraft:structure_block"));
  // Type names are matched with their exact case, so "Save" is not "save".
  EXPECT_FALSE(bedrockStructureBlockType("minecraft:structure_block[structure_block_type=Save]"));
  EXPECT_FALSE(
      bedrockStructureBlockType("minecraft:structure_block[structure_block_type=save,x=1]"));
  EXPECT_FALSE(bedrockStructureBlockType("minecraft:jigsaw[structure_block_type=save]"));
  // Each type must come back from its own text, which would fail if two types shared one.
  for (const Type type : allBedrockStructureBlockTypes) {
    EXPECT_EQ(bedrockStructureBlockTypeFromRawValue(rawValue(type)), type);
  }

  const JavaNBTCompound exported = bedrockStructureBlockCompound({1, 2, 3}, Type::export_);
  EXPECT_EQ(exported.size(), 26U);
  // The number is the position of the type counted from 0, and export_ is the last of six, hence
  // 5.
  EXPECT_EQ(exported.intValue("data"), 5);
  EXPECT_EQ(exported.intValue("yStructureOffset"), 1);
  EXPECT_EQ(exported.find("integrity")->floatValue(), 100.0F);
  // The type invalid can be read from a state but has no blank compound, so building one throws
  // while the comparison further down only answers false.
  EXPECT_TRUE(isMalformed([] { bedrockStructureBlockCompound({}, Type::invalid); }));

  JavaNBTCompound versioned = exported;
  versioned.set("BlockEntityVersion", JavaNBT::ofInt(0));
  EXPECT_TRUE(isDefaultStructureBlockCompound(versioned, Type::export_));
  // The compound stores 5 in "data", so it is blank for export_ but not for save.
  EXPECT_FALSE(isDefaultStructureBlockCompound(versioned, Type::save));
  // The version entry stays in place, so the name alone turns the answer for export_ from true to
  // false.
  versioned.set("structureName", JavaNBT::ofString("mystructure:house"));
  EXPECT_FALSE(isDefaultStructureBlockCompound(versioned, Type::export_));
  EXPECT_FALSE(isDefaultStructureBlockCompound(exported, Type::invalid));
}

TEST(StructureBlocks, PreviewState) {
  // Corner is its own mode and needs no extra property. Export and invalid are shown under another
  // mode, so a further property keeps their real type. An absent type gives the same text as
  // invalid, which means the two cannot be told apart from the preview.
  const std::pair<std::optional<Type>, std::string_view> cases[] = {
      {Type::export_,
       "minecraft:structure_block[mode=save,preview_bedrock_inventory_unknown=true,"
       "preview_bedrock_structure_mode=export]"},
      {Type::corner,
       "minecraft:structure_block[mode=corner,preview_bedrock_inventory_unknown=true]"},
      {Type::invalid,
       "minecraft:structure_block[mode=data,preview_bedrock_inventory_unknown=true,"
       "preview_bedrock_structure_mode=invalid]"},
      {std::nullopt,
       "minecraft:structure_block[mode=data,preview_bedrock_inventory_unknown=true,"
       "preview_bedrock_structure_mode=invalid]"},
  };
  for (const auto& [type, state] : cases) EXPECT_EQ(javaStructureBlockState(type), state);
}

}  // namespace
}  // namespace Tessaria
