/*
 * Checks written command lines and refusals, from state and bounds validation through to finished
 * fill, setblock, frame and block-entity lines. Several tests feed small tables of cases through
 * helpers that turn a thrown error into its message or key, and an empty message stands for a call
 * that threw nothing. The sign test sends outside text through the whole path to the line, because
 * escaping and refusal are separate outcomes there.
 */
#include "export/java_commands.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export/command_safety.hpp"
#include "export/export_test_support.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {
namespace {

using namespace McFunctionExporter;

using TestingSupport::chestData;
using TestingSupport::clickText;
using TestingSupport::errorKey;
using TestingSupport::plainLines;
using TestingSupport::plainText;
using TestingSupport::signData;
using TestingSupport::signSide;
using TestingSupport::unsupportedMessage;

const char* const signState = "minecraft:oak_sign[rotation=0,waterlogged=false]";

// The offset defaults to zero, so the anchor itself is written as ~0 ~0 ~0.
ExportOptions relativeTo(V3i anchor, V3i offset = {}) {
  ExportOptions options;
  options.relative = true;
  options.anchor = anchor;
  options.relativeOffset = offset;
  return options;
}

TEST(JavaCommandsTest, ValidatesAndReducesStates) {
  // Stops the test at once, since without the registry each validateBlockState call below would
  // throw for that reason.
  ASSERT_NE(MinecraftJavaStateRegistry::current(), nullptr);
  struct Case {
    std::string state;
    std::string written;
  };
  // The stairs keep `half` before `facing`, which shows that keys are not sorted when the preview
  // key is dropped. The frame loses its property list altogether.
  const std::vector<Case> accepted{
      {"minecraft:stone", "minecraft:stone"},
      {"minecraft:oak_stairs[half=top,facing=east,preview_texture=x]",
       "minecraft:oak_stairs[half=top,facing=east]"},
      {"minecraft:glow_item_frame[facing=east]", "minecraft:glow_item_frame"},
  };
  for (const Case& c : accepted) EXPECT_EQ(validateBlockState(c.state), c.written) << c.state;

  const std::string syntax = "Java-Export: Fehlerhafte Blockzustands-Syntax.";
  // Each string breaks one rule: a second opening bracket, a second closing one, a line feed, a
  // lone carriage return.
  for (const std::string state : {"minecraft:stone[[a=b]", "minecraft:stone[a=b]]",
                                  "minecraft:stone\nsay hi", "minecraft:stone\r"}) {
    EXPECT_EQ(unsupportedMessage([&] { validateBlockState(state); }), syntax) << state;
  }
  EXPECT_EQ(errorKey([] {
              validateBlockState("minecraft:item_frame[facing=up,preview_bedrock_frame_unknown=x]");
            }),
            "worldError.export.frame");
  // The registry refuses a bare name without namespace (with a property list it would pass).
  EXPECT_THROW(validateBlockState("stone"), MinecraftJavaStateRegistry::ValidationError);
  EXPECT_THROW(validateBlockState("minecraft:no_such_block"),
               MinecraftJavaStateRegistry::ValidationError);
  EXPECT_THROW(validateBlockState("minecraft:stone[color=red]"),
               MinecraftJavaStateRegistry::ValidationError);
}

TEST(JavaCommandsTest, ChecksCommandBounds) {
  const BlockID stone("minecraft:stone");
  struct Case {
    V3i min;
    V3i max;
    ExportOptions options;
    std::string message;
  };
  // The range cases keep two errors apart: 2147483648 is refused as a source coordinate in both
  // modes, while 2147483647 passes that check and fails after anchor -1 is subtracted. The fifth
  // case shows that both 32-bit limits are allowed, and the last one shifts to -5, -4, -5, so
  // negative results pass.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, -1}, ExportOptions{}, "Java-Export: Umgekehrter Blockbereich."},
      {{2147483648, 0, 0},
       {2147483648, 0, 0},
       ExportOptions{},
       "Java-Export: Ungültige Quellkoordinate."},
      {{2147483648, 0, 0},
       {2147483648, 0, 0},
       relativeTo({0, 0, 0}),
       "Java-Export: Ungültige Quellkoordinate."},
      {{2147483647, 0, 0},
       {2147483647, 0, 0},
       relativeTo({-1, 0, 0}),
       "Java-Export: Koordinate außerhalb des gültigen Zahlenbereichs."},
      {{-2147483648, 0, 0}, {2147483647, 0, 0}, ExportOptions{}, ""},
      {{0, 0, 0}, {0, 0, 0}, relativeTo({5, 5, 5}, {0, 1, 0}), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unsupportedMessage([&] {
                validateCommandBounds(PlacementCommand{c.min, c.max, stone, {}}, c.options);
              }),
              c.message);
  }
  // The box spans two cells on x, in order and in range, so the block-entity data is the reason
  // left for refusal.
  EXPECT_EQ(
      unsupportedMessage([&] {
        validateCommandBounds(PlacementCommand{{0, 0, 0}, {1, 0, 0}, stone, chestData({})}, {});
      }),
      "Blockentity-Daten benötigen einzelne setblock-Befehle.");
}

TEST(JavaCommandsTest, WritesFillSetblockAndFrameLines) {
  const ExportOptions absolute;
  EXPECT_EQ(fillCommand({0, 64, 0}, {3, 64, 2}, "minecraft:stone", absolute),
            "fill 0 64 0 3 64 2 minecraft:stone");
  // Per axis: 12 - 10 + 0 = 2, 64 - 64 + 1 = 1, 10 - 10 + 0 = 0. A zero is still written out, as
  // ~0.
  EXPECT_EQ(setblockCommand({12, 64, 10}, "minecraft:stone", relativeTo({10, 64, 10}, {0, 1, 0})),
            "setblock ~2 ~1 ~0 minecraft:stone");
  const BlockID stone("minecraft:stone");
  // The anchor equals the lower corner, so that becomes ~0 ~0 ~0, and the upper x gives -2 - (-3)
  // = 1.
  EXPECT_EQ(commandLine(relativeTo({-3, 4, 5}), "minecraft:stone",
                        PlacementCommand{{-3, 4, 5}, {-2, 4, 5}, stone, {}}),
            "fill ~0 ~0 ~0 ~1 ~0 ~0 minecraft:stone");

  ExportOptions tags;
  tags.usesFrameSupportTags = true;
  const BlockID glowEast("minecraft:glow_item_frame[facing=east]");
  // The state text is empty because frame lines take their name and data from the command's block.
  const std::string wall =
      commandLine(tags, "", PlacementCommand{{3, 70, -2}, {3, 70, -2}, glowEast, {}});
  // Facing east means hanging on the block to the west, hence ~-1 ~0 ~0. The cell is absolute
  // here, yet the support block keeps its tildes because it is counted from the cell.
  EXPECT_TRUE(
      wall.starts_with("execute align xyz positioned 3 70 -2 align xyz if block ~ ~ ~ "
                       "#minecraft:air if block ~-1 ~0 ~0 #tessaria:frame_support_wall "
                       "unless entity @e[type=minecraft:item_frame,dx=0,dy=0,dz=0] unless "
                       "entity @e[type=minecraft:glow_item_frame,dx=0,dy=0,dz=0] unless "
                       "entity @e[type=minecraft:painting,dx=0,dy=0,dz=0] run summon "
                       "minecraft:glow_item_frame ~0.5 ~0.5 ~0.5 {"))
      << wall;
  EXPECT_NE(wall.find("\"Facing\":5b"), std::string::npos) << wall;
  EXPECT_NE(wall.find("\"block_pos\":[I;0,0,0]"), std::string::npos) << wall;

  const BlockID up("minecraft:item_frame[facing=up]");
  // Facing up puts the support below, at ~0 ~-1 ~0, and without the tags option that block just
  // has to be something other than air.
  const std::string floor =
      commandLine(relativeTo({0, 0, 0}), "", PlacementCommand{{1, 2, 3}, {1, 2, 3}, up, {}});
  EXPECT_NE(floor.find("positioned ~1 ~2 ~3 align xyz if block ~ ~ ~ #minecraft:air unless block "
                       "~0 ~-1 ~0 #minecraft:air unless"),
            std::string::npos)
      << floor;
  EXPECT_EQ(unsupportedMessage([&] {
              commandLine(absolute, "", PlacementCommand{{0, 0, 0}, {1, 0, 0}, up, {}});
            }),
            "Rahmen benötigen eine einzelne Position ohne Blockentity-Daten.");
}

TEST(JavaCommandsTest, PlacesBlockEntityDataWithoutItsPosition) {
  const BlockID chest("minecraft:chest[facing=north,type=single,waterlogged=false]");
  const std::string state = validateBlockState(chest.raw());
  // The exact match shows that id, x, y and z are gone, as `Items` is the one key left.
  EXPECT_EQ(
      commandLine({}, state, PlacementCommand{{4, 5, 6}, {4, 5, 6}, chest, chestData({4, 5, 6})}),
      "setblock 4 5 6 minecraft:chest[facing=north,type=single,waterlogged=false]{\"Items\":[]}");

  // A beehive's flower target is absolute: refused in relative mode, moved along in absolute mode.
  const BlockID hive("minecraft:beehive[facing=north,honey_level=0]");
  JavaNBTCompound data = TestingSupport::entityCompound("minecraft:beehive", {0, 0, 0});
  data.set("bees", JavaNBT::ofList(NBTTag::compound, {}));
  data.set("flower_pos", JavaNBT::ofIntArray({1, 2, 3}));
  // Cell and record both sit at 0 0 0, so the absolute line is expected to keep the target 1 2 3
  // unchanged.
  const PlacementCommand command{{0, 0, 0}, {0, 0, 0}, hive, TestingSupport::record(data)};
  EXPECT_TRUE(unsupportedMessage([&] {
                commandLine(relativeTo({0, 0, 0}), hive.raw(), command);
              }).starts_with("Bienenstock mit absolutem Blumenziel"));
  EXPECT_NE(commandLine({}, hive.raw(), command).find("\"flower_pos\":[I;1,2,3]"),
            std::string::npos);
}

TEST(JavaCommandsTest, OutsideSignTextNeverStartsANewCommand) {
  const BlockID sign(signState);
  const std::string state = validateBlockState(sign.raw());
  const auto lineFor = [&](JavaNBT front) {
    return commandLine({}, state,
                       PlacementCommand{{0, 0, 0}, {0, 0, 0}, sign, signData({}, front)});
  };

  // Line breaks and other control characters in the text stay escaped inside the one line.
  const std::string broken =
      lineFor(plainLines("a\nsetblock 0 0 0 minecraft:tnt\r\x7F\xC2\x85\xE2\x80\xA8"));
  // The embedded setblock stays part of a string as long as no raw line break ends the command;
  // the next check pins the escape of each control character.
  EXPECT_EQ(broken.find_first_of("\n\r"), std::string::npos);
  EXPECT_NE(broken.find("a\\u000asetblock 0 0 0 minecraft:tnt\\u000d\\u007f\\u0085\\u2028"),
            std::string::npos)
      << broken;

  // Click actions that run, suggest or lead to commands are refused, wherever they sit.
  const std::vector<JavaNBT> refused{
      signSide(
          {clickText("x", "run_command", "op @a"), plainText(""), plainText(""), plainText("")}),
      signSide(
          {clickText("x", "suggest_command", "/op"), plainText(""), plainText(""), plainText("")}),
      signSide({clickText("x", "show_dialog", "d"), plainText(""), plainText(""), plainText("")}),
      plainLines(R"({"text":"x","clickEvent":{"action":"run_command","value":"/op @a"}})"),
      plainLines(
          R"(["",{"text":"x","extra":[{"text":"y","click_event":{"action":"run_command"}}]}])"),
      // Text the strict parser refuses, which a lenient reader may still take for a component.
      plainLines(R"({text:'x',clickEvent:{action:run_command,value:'/op @a'}})"),
      plainLines(R"({"text":"x","click_event":{"action":"suggest_command","command":"/op"},})"),
      plainLines(R"( [{"text":"x","click_event":{"action":"show\u005fdialog"}}] trailing)"),
      plainLines(std::string(70, '[') + R"({"clickEvent":{"action":"run_command"}})" +
                 std::string(70, ']')),
  };
  for (const JavaNBT& front : refused) {
    // All forms must end in the same key: typed components, JSON text, nested or escaped action
    // names, and text a strict parser rejects.
    EXPECT_EQ(errorKey([&] { lineFor(front); }), "worldError.export.clickCommand");
  }
  // Other click actions and look-alike text pass.
  EXPECT_NO_THROW(
      lineFor(signSide({clickText("x", "open_url", "https://example.org"), plainText("run_command"),
                        plainText("{not json"), plainText("")})));
  // This text is as loose as a refused one above but names open_url, so the action decides and not
  // the failed parse.
  EXPECT_NO_THROW(lineFor(plainLines(R"({text:'x',clickEvent:{action:open_url,url:'a'}})")));
}

TEST(JavaCommandsTest, CommandTextHelpersEscapeAndCheck) {
  EXPECT_EQ(errorKey([] { checkCommandLine("say a\nsay b"); }), "worldError.export.lineBreak");
  EXPECT_EQ(errorKey([] { checkCommandLine("say a\r"); }), "worldError.export.lineBreak");
  EXPECT_NO_THROW(checkCommandLine("say a"));
  JavaNBTCompound text;
  // These characters sit on both sides of the escaped ranges: U+009F is escaped and U+00A0 is not,
  // U+2029 is and U+202A is not.
  text.set("t", JavaNBT::ofString("\x01\x7F\xC2\x80\xC2\x9F\xC2\xA0\xE2\x80\xA9\xE2\x80\xAA"));
  EXPECT_EQ(commandSNBT(text),
            "{\"t\":\"\\u0001\\u007f\\u0080\\u009f\xC2\xA0\\u2029\xE2\x80\xAA\"}");
}

}  // namespace
}  // namespace Tessaria
