/*
 * Holds the schema tables, the command-syntax writer and the connection tables to literal
 * expectations. The first test ties the two key tables together; the next three run
 * bedrockTypedStates over states it has to write, states it has to refuse and a set of fixture
 * inputs. The last test checks that Java and Bedrock connection states map onto each other, and
 * which type a connection property gets for which block. The tests share no state and can run in
 * any order.
 */
#include "bedrock/bedrock_state_schema.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "bedrock/bedrock_connection_tables.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

TEST(BedrockStateSchema, TablesCoverTheSameKeys) {
  const auto& types = bedrockStateTypesByKey();
  const auto& values = bedrockStateValuesByKey();
  ASSERT_EQ(types.size(), 157u);
  ASSERT_EQ(values.size(), 157u);
  std::map<BedrockStateType, int> perType;
  for (const auto& [key, type] : types) {
    ++perType[type];
    // Both maps hold 157 entries, so finding each key of one in the other proves the key sets
    // equal. ASSERT stops on a miss, before values.at below would throw.
    ASSERT_TRUE(values.contains(key)) << key;
    if (type == BedrockStateType::boolean) {
      EXPECT_EQ(values.at(key), (BedrockStateValueSet{"false", "true"})) << key;
    }
  }
  // 57 + 41 + 59 = 157, so a key that changes its type breaks two of these counts although the
  // table sizes above still match.
  EXPECT_EQ(perType[BedrockStateType::boolean], 57);
  EXPECT_EQ(perType[BedrockStateType::integer], 41);
  EXPECT_EQ(perType[BedrockStateType::string], 59);

  EXPECT_EQ(values.at("growing_plant_age").size(), 26u);
  EXPECT_TRUE(values.at("growing_plant_age").contains("0"));
  EXPECT_TRUE(values.at("growing_plant_age").contains("25"));
  EXPECT_EQ(values.at("coral_fan_direction"), (BedrockStateValueSet{"0", "1"}));
  EXPECT_EQ(values.at("color").size(), 16u);
  EXPECT_TRUE(values.at("color").contains("silver"));
  EXPECT_EQ(values.at("minecraft:vertical_half"), (BedrockStateValueSet{"bottom", "top"}));
  EXPECT_FALSE(bedrockStateType("not_a_key"));
  EXPECT_EQ(bedrockStateTypeName(*bedrockStateType("weirdo_direction")), "int");
}

TEST(BedrockStateSchema, TypedStatesQuoteOnlyStrings) {
  struct Case {
    std::string_view state;
    std::string_view typed;
  };
  // The first row gives its keys out of order: "minecraft:vertical_half" sorts before
  // "stone_slab_type", so the output swaps them. "made_up" has no known type and its value stays
  // bare. "stone[]" loses its empty brackets and gains the "minecraft:" namespace.
  const Case cases[] = {
      {"minecraft:stone_block_slab[stone_slab_type=brick,minecraft:vertical_half=top]",
       R"(minecraft:stone_block_slab["minecraft:vertical_half"="top","stone_slab_type"="brick"])"},
      {"minecraft:oak_stairs[weirdo_direction=2,upside_down_bit=false]",
       R"(minecraft:oak_stairs["upside_down_bit"=false,"weirdo_direction"=2])"},
      {"minecraft:thing[made_up=abc]", R"(minecraft:thing["made_up"=abc])"},
      // The connection properties of redstone wire come first.
      {"minecraft:redstone_wire[redstone_signal=7]",
       R"(minecraft:redstone_wire["redstone_signal"=7])"},
      {"minecraft:redstone_wire[redstone_east=side]",
       R"(minecraft:redstone_wire["redstone_east"="side"])"},
      {"minecraft:stone", "minecraft:stone"},
      {"stone[]", "minecraft:stone"},
      {"stone", "minecraft:stone"},
      {"minecraft:wool[color=light_blue]", R"(minecraft:wool["color"="light_blue"])"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bedrockTypedStates(c.state), std::optional<std::string>(c.typed)) << c.state;
}

TEST(BedrockStateSchema, TypedStatesRefuseTextThatCouldChangeTheCommand) {
  // The rows move the bad character between name, key and value. "color" is a string key, so its
  // value is quoted and takes a quote, a backslash or a line break to fail; the boolean
  // "upside_down_bit" is written bare, where a space is enough.
  const std::string_view refused[] = {
      R"(minecraft:wool[color=red"] ~ ~ ~])",  // quote inside a quoted value
      "minecraft:wool[color=red\\]",
      "minecraft:wool[color=red\nsay hi]",
      "minecraft:wool[color=red\r]",
      "minecraft:stone say",  // a space in the name
      "minecraft:stone\n[a=b]",
      "minecraft:stone[made up=1]",
      "minecraft:stone[a\"=1]",
      "minecraft:stone[upside_down_bit=false say]",  // a bare value with a space
  };
  for (std::string_view state : refused) EXPECT_FALSE(bedrockTypedStates(state)) << state;
  EXPECT_EQ(bedrockTypedStates("minecraft:stone[made_up=a b]"), std::nullopt);

  // Quoted values may hold any other text, but no Unicode control character, no line or
  // paragraph separator and nothing that is not UTF-8: each could end the command's line.
  using namespace std::string_literals;
  // These are std::string and not views because of the row with a NUL: its s suffix keeps the full
  // length, while a view made from the plain literal would end at the NUL and lose the "x]" behind
  // it.
  const std::string unicodeRefused[] = {
      "minecraft:wool[color=red\u0085say hi]",  // next line, a C1 control
      "minecraft:wool[color=red\u0080]",       "minecraft:wool[color=red\u009f]",
      "minecraft:wool[color=red\u2028say hi]", "minecraft:wool[color=red\u2029say hi]",
      "minecraft:wool[color=red\xff]",
      "minecraft:wool[color=red\xc0\xa2]",      // an overlong quote
      "minecraft:wool[color=red\xed\xa0\x80]",  // an encoded surrogate
      "minecraft:wool[color=red\xe2\x80]",      // a cut sequence
      "minecraft:wool[color=red\0x]"s,
      "minecraft:wool[color=red]\xff",  // not UTF-8, even after the bracket
  };
  for (const std::string& state : unicodeRefused)
    EXPECT_FALSE(bedrockTypedStates(state)) << ::testing::PrintToString(state);
  // The direct neighbours of the refused ranges pass unchanged: U+00A0 follows U+009F, and U+2027
  // and U+202A enclose U+2028 and U+2029. U+1F600 adds a four-byte sequence.
  EXPECT_EQ(bedrockTypedStates("minecraft:wool[color=gr\u00fcn\u00a0\u2027\u202a\U0001F600]"),
            "minecraft:wool[\"color\"=\"gr\u00fcn\u00a0\u2027\u202a\U0001F600\"]");
  EXPECT_EQ(bedrockTypedStates("minecraft:structure_block[structure_block_type=data]"),
            R"(minecraft:structure_block["structure_block_type"="data"])");
}

// The inputs kept for the fuzz targets, one state per file: those named "accepted_..." give a
// text, every other one gives none.
TEST(BedrockStateSchema, TypedStatesFuzzFixtures) {
  std::size_t seen = 0;
  for (const auto& [path, state] : TestingSupport::fixtureFiles("fuzz/bedrock_typed_states", "")) {
    const std::string name = path.filename().string();
    ++seen;
    EXPECT_EQ(bedrockTypedStates(state).has_value(), name.starts_with("accepted_")) << name;
  }
  // An empty fixture list would run the loop zero times and pass, so a minimum count is required.
  EXPECT_GE(seen, 10u);
}

TEST(BedrockConnectionTables, GeneratedTablesAndTheirTypes) {
  EXPECT_EQ(connectionTable("minecraft:oak_log"), nullptr);
  EXPECT_FALSE(isKnownConnectionState("minecraft:oak_log[pillar_axis=y]"));
  EXPECT_FALSE(connectionStateEntry("minecraft:oak_log[axis=y]"));

  // The sizes are full products of the property values: six booleans give 2^6 = 64, sixteen ages
  // with five booleans 16 * 32 = 512, and sixteen powers with four three-way sides 16 * 81 = 1296.
  EXPECT_EQ(connectionTable("minecraft:chorus_plant")->forward.size(), 64u);
  EXPECT_EQ(connectionTable("minecraft:fire")->forward.size(), 512u);
  const ConnectionTable& wire = *connectionTable("minecraft:redstone_wire");
  EXPECT_EQ(wire.forward.size(), 1296u);
  EXPECT_EQ(wire.reverse.size(), 1296u);
  // With equal sizes, this walk proves the mapping one to one: two Java states sharing a Bedrock
  // state would fail for one of them, and a stray reverse entry would break the size.
  for (const auto& [java, bedrock] : wire.forward) ASSERT_EQ(wire.reverse.at(bedrock), java);
  const std::string_view sides[] = {"none", "side", "up"};
  for (int power = 0; power < 16; ++power) {
    for (std::string_view east : sides) {
      for (std::string_view north : sides) {
        // The map is keyed by exact text, so the properties have to stand in ascending order; the
        // same state with "power" first is not found further down.
        const std::string java = "minecraft:redstone_wire[east=" + std::string(east) +
                                 ",north=" + std::string(north) +
                                 ",power=" + std::to_string(power) + ",south=up,west=none]";
        ASSERT_TRUE(wire.forward.contains(java)) << java;
      }
    }
  }
  EXPECT_EQ(
      wire.forward.at("minecraft:redstone_wire[east=up,north=side,power=3,south=none,west=side]"),
      "minecraft:redstone_wire[redstone_east=up,redstone_north=side,redstone_signal=3,redstone_"
      "south=none,"
      "redstone_west=side]");
  EXPECT_FALSE(wire.forward.contains(
      "minecraft:redstone_wire[power=3,east=up,north=side,south=none,west=side]"));

  // A state without its connection properties counts as plain, not as known; with all five written
  // out it is known. Plain states still have their other values checked, so signal 15 passes and
  // 16 does not.
  EXPECT_FALSE(isKnownConnectionState("minecraft:fire[age=3]"));
  EXPECT_TRUE(isPlainConnectionState("minecraft:fire[age=3]"));
  EXPECT_TRUE(isPlainConnectionState("minecraft:chorus_plant"));
  EXPECT_TRUE(isPlainConnectionState("minecraft:redstone_wire[redstone_signal=15]"));
  EXPECT_FALSE(isPlainConnectionState("minecraft:redstone_wire[redstone_signal=16]"));
  EXPECT_TRUE(isKnownConnectionState(
      "minecraft:fire[age=3,minecraft:connection_east=false,minecraft:connection_north=false,"
      "minecraft:connection_south=false,minecraft:connection_up=false,minecraft:connection_west="
      "false]"));
  EXPECT_EQ(connectionTable("minecraft:fire")
                ->forward.at(
                    "minecraft:fire[age=3,east=true,north=false,south=false,up=false,west=false]"),
            "minecraft:fire[age=3,minecraft:connection_east=true,minecraft:connection_north=false,"
            "minecraft:connection_south=false,minecraft:connection_up=false,minecraft:connection_"
            "west=false]");

  const auto chorus = connectionStateEntry(
      "minecraft:chorus_plant[down=true,east=false,north=false,south=true,up=false,west=true]");
  ASSERT_TRUE(chorus);
  EXPECT_EQ(*chorus, (BedrockStateMap::Entry{
                         BlockID("minecraft:chorus_plant[minecraft:connection_down=true,minecraft:"
                                 "connection_east=false,"
                                 "minecraft:connection_north=false,minecraft:connection_south=true,"
                                 "minecraft:connection_up=false,minecraft:connection_west=true]"),
                         false, true, true}));

  EXPECT_EQ(connectionStateType("redstone_signal", "minecraft:redstone_wire"),
            BedrockStateType::integer);
  EXPECT_EQ(connectionStateType("redstone_west", "minecraft:redstone_wire"),
            BedrockStateType::string);
  EXPECT_EQ(connectionStateType("minecraft:connection_up", "minecraft:fire"),
            BedrockStateType::boolean);
  // The lookup goes by block as well as key: the chorus plant has a "down" connection, fire has
  // none.
  EXPECT_FALSE(connectionStateType("minecraft:connection_down", "minecraft:fire"));
  EXPECT_FALSE(connectionStateType("redstone_signal", "minecraft:stone"));
}

}  // namespace
}  // namespace Tessaria
