/*
 * Pins down how block-state texts are read and written, mostly with tables of a state and its
 * expected result. The grammar tests compare the free functions with one another as well as with
 * fixed answers: the single-key lookup against the parsed map, the piece formatter against the map
 * formatter, and parsing against formatting. The BlockID tests then build on that grammar and
 * check what interning adds, which is exact-text equality, a hash equal to that of the text, and
 * one shared entry per text even when several threads create it at once. The last test checks the
 * shared block constants against their exact texts.
 */
#include "core/block_id.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "core/block_constants.hpp"
#include "core/json_coding.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

struct NameCase {
  std::string_view state;
  std::string_view name;
};

TEST(BlockStateGrammar, CanonicalName) {
  // The colon is looked for in the whole state but the cut falls at the first "[", so the two
  // steps can disagree: "[a=b]" has no colon, gains the prefix and is then cut to "minecraft:"
  // alone. In "stone]a=b[" the "]" comes before any "[" and so stays part of the name.
  const NameCase cases[] = {
      {"stone", "minecraft:stone"},
      {"minecraft:stone", "minecraft:stone"},
      {"custom:thing[a=b]", "custom:thing"},
      {"oak_stairs[facing=north,half=bottom]", "minecraft:oak_stairs"},
      {"", "minecraft:"},
      // The colon test covers the bracketed part too.
      {"stone[note=a:b]", "stone"},
      {"[a=b]", "minecraft:"},
      {"stone]a=b[", "minecraft:stone]a=b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalBlockName(c.state), c.name) << c.state;
    // The view may point into this string when a prefix had to be added, so it has to outlive the
    // view.
    std::string storage;
    const std::string_view view = canonicalBlockNameView(c.state, storage);
    EXPECT_EQ(view, c.name) << c.state;
    // A written namespace is read in place, never copied.
    if (c.state.find(':') != std::string_view::npos) {
      // Equal text would not show that nothing was copied; equal data pointers do.
      EXPECT_EQ(view.data(), c.state.data());
    }
  }
}

TEST(BlockStateGrammar, DefaultNamespaceOnlyWhereNoColonStands) {
  EXPECT_EQ(withDefaultNamespace("stone[lit=true]"), "minecraft:stone[lit=true]");
  EXPECT_EQ(withDefaultNamespace("custom:thing"), "custom:thing");
  EXPECT_EQ(withDefaultNamespace("stone[note=a:b]"), "stone[note=a:b]");
  EXPECT_EQ(withDefaultNamespace(""), "minecraft:");
  std::string text = "oak_log";
  addDefaultNamespace(text);
  EXPECT_EQ(text, "minecraft:oak_log");
  // The first call wrote a colon, so a second call finds a namespace and changes nothing. Applying
  // the default namespace twice is therefore harmless.
  addDefaultNamespace(text);
  EXPECT_EQ(text, "minecraft:oak_log");
  EXPECT_EQ(BlockID("stone").raw(), withDefaultNamespace("stone"));
}

struct PropertiesCase {
  std::string_view state;
  BlockStateProperties properties;
};

TEST(BlockStateGrammar, Properties) {
  const PropertiesCase cases[] = {
      {"stone", {}},
      {"oak_stairs[facing=north,half=bottom]", {{"facing", "north"}, {"half", "bottom"}}},
      {"", {}},
      {"stone[a=b", {}},
      {"stone]a=b[", {}},
      {"stone[]", {}},
      {"stone[a=b]c[d=e]", {{"a", "b"}}},
      {"stone[a=b,,c=d,]", {{"a", "b"}, {"c", "d"}}},
      {"stone[,a=b]", {{"a", "b"}}},
      {"stone[a=b=c]", {{"a", "b=c"}}},
      {"stone[a==b]", {{"a", "=b"}}},
      {"stone[=a=b]", {{"a", "b"}}},
      {"stone[==a=b]", {{"a", "b"}}},
      {"stone[a=]", {}},
      {"stone[=b]", {}},
      {"stone[a]", {}},
      {"stone[=]", {}},
      {"stone[ a = b ]", {{" a ", " b "}}},
      {"stone[a=1,a=2]", {{"a", "2"}}},
      // A piece without a value does not clear an earlier pair.
      {"stone[a=1,a=]", {{"a", "1"}}},
      {"stone[a=[x]", {{"a", "[x"}}},
  };
  // Each state is read both ways, through the map and through the lookup that builds no map, so a
  // change to one of them that the other does not follow fails here.
  for (const auto& c : cases) {
    EXPECT_EQ(parseBlockStateProperties(c.state), c.properties) << c.state;
    // The single-key lookup agrees with the map for every key it holds, and finds no other.
    for (const auto& [key, value] : c.properties) {
      EXPECT_EQ(blockStateValue(key, c.state), std::optional<std::string_view>(value)) << c.state;
    }
    // No state in the table has the key "zz". An empty key cannot match because only pieces with a
    // non-empty key make pairs, and "a=b" cannot match because a key ends at the first "=" after
    // its start.
    EXPECT_EQ(blockStateValue("zz", c.state), std::nullopt) << c.state;
    EXPECT_EQ(blockStateValue("", c.state), std::nullopt) << c.state;
    EXPECT_EQ(blockStateValue("a=b", c.state), std::nullopt) << c.state;
  }
}

TEST(BlockStateGrammar, ValueViewsPointIntoTheState) {
  const std::string state = "minecraft:oak_stairs[facing=north,half=bottom]";
  const auto value = blockStateValue("half", state);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "bottom");
  // Both bounds are addresses in the buffer of `state`: a value copied elsewhere would fall
  // outside them. The view is usable only while that string lives unchanged.
  EXPECT_GE(value->data(), state.data());
  EXPECT_LT(value->data(), state.data() + state.size());
}

TEST(BlockStateGrammar, KeyOrder) {
  using Keys = std::vector<std::string_view>;
  EXPECT_EQ(blockStateKeyOrder("x[foo]"), Keys{"foo"});
  EXPECT_EQ(blockStateKeyOrder("x[a=1,a=2]"), (Keys{"a", "a"}));
  // The piece "=" is all equals signs and has no key, so it adds nothing, while "a=" is listed
  // although its empty value keeps it from being a property.
  EXPECT_EQ(blockStateKeyOrder("x[b=1,=,a=]"), (Keys{"b", "a"}));
  EXPECT_EQ(blockStateKeyOrder("x"), Keys{});
}

struct FormatCase {
  std::string_view name;
  BlockStateProperties properties;
  std::optional<std::string_view> reference;
  std::string_view expected;
};

TEST(BlockStateGrammar, Format) {
  const BlockStateProperties stairs{
      {"half", "bottom"}, {"facing", "north"}, {"waterlogged", "false"}};
  // The reference state lends only its key order, never its values: with waterlogged=true in the
  // reference and false in the map, the key moves to the front but false is written. Keys the
  // reference does not mention follow in byte order.
  const FormatCase cases[] = {
      {"minecraft:oak_stairs", stairs, std::nullopt,
       "minecraft:oak_stairs[facing=north,half=bottom,waterlogged=false]"},
      {"minecraft:oak_stairs", stairs, "minecraft:oak_stairs[waterlogged=true,facing=east]",
       "minecraft:oak_stairs[waterlogged=false,facing=north,half=bottom]"},
      // Reference keys the map lacks are skipped; a repeated reference key is written once.
      {"x", {{"a", "1"}, {"b", "2"}}, "x[c=1,b=1,b=2]", "x[b=2,a=1]"},
      {"x", {{"a", "1"}, {"b", "2"}}, "x[b]", "x[b=2,a=1]"},
      // Byte order: capitals first.
      {"x",
       {{"a", "1"}, {"Z", "2"}, {"age", "3"}, {"facing", "4"}},
       std::nullopt,
       "x[Z=2,a=1,age=3,facing=4]"},
      // No properties: the name alone, not canonicalised.
      {"stone", {}, "stone[a=1]", "stone"},
      {"", {}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatBlockState(c.name, c.properties, c.reference), c.expected) << c.expected;
  }
}

// A value may hold "=" because only the first one after the key separates, and spaces survive
// because nothing is trimmed. The third map relies on both.
TEST(BlockStateGrammar, FormatThenParseRoundTrips) {
  const BlockStateProperties maps[] = {
      {{"a", "1"}},
      {{"facing", "north"}, {"half", "top"}, {"shape", "outer_left"}, {"waterlogged", "true"}},
      {{" spaced ", " value=with=equals "}},
  };
  for (const auto& properties : maps) {
    const std::string state = formatBlockState("minecraft:oak_stairs", properties);
    EXPECT_EQ(parseBlockStateProperties(state), properties) << state;
  }
}

TEST(BlockStateGrammar, FormatThenParseRoundTripsRandomMaps) {
  // Keys without "=", ",", "]"; values without ",", "]"; neither empty; the name without "[".
  std::mt19937 random(3);
  const std::string keyCharacters = "abz_ Z9[:.";
  const std::string valueCharacters = "ab=[:_ 0";
  const auto text = [&](const std::string& alphabet) {
    // The length is 1 to 4. The added 1 matters, since an empty key or value makes no pair and
    // would be lost on reading back.
    std::string result(1 + random() % 4, ' ');
    for (char& character : result) character = alphabet[random() % alphabet.size()];
    return result;
  };
  for (int round = 0; round < 2000; ++round) {
    BlockStateProperties properties;
    // Between 0 and 4 pairs are drawn, and a repeated key simply overwrites. Zero covers the empty
    // map, which is written as the name without brackets and must still read back as empty.
    const int count = static_cast<int>(random() % 5);
    for (int index = 0; index < count; ++index)
      properties[text(keyCharacters)] = text(valueCharacters);
    // The reference moves the keys "b" and "a" to the front when they were drawn. That changes the
    // text but must not change the map read back from it.
    const std::string state = formatBlockState("custom:block", properties, "x[b=1,a=2]");
    ASSERT_EQ(parseBlockStateProperties(state), properties) << state;
    for (const auto& [key, value] : properties) ASSERT_EQ(blockStateValue(key, state), value);
  }
}

TEST(BlockStateGrammar, NormalisedForm) {
  const std::string_view state = "stone[b=1,,a=2,b=3,junk]tail";
  // The pieces b=1, a=2, b=3 and junk parse to a=2 and b=3, the later b winning. The state then
  // serves as its own reference, so b comes before a as it first appeared; junk has no value and
  // is not in the map, and "tail" lies after the "]".
  EXPECT_EQ(formatBlockState(canonicalBlockName(state), parseBlockStateProperties(state), state),
            "minecraft:stone[b=3,a=2]");
}

TEST(BlockStateGrammar, SplitterPiecesAndViewFormatter) {
  // The pieces as the splitter hands them out, empty ones dropped, views into the state.
  const std::string state = "x[a=1,,b,=c=d,e==f,=,g=]tail";
  std::vector<BlockStatePiece> pieces;
  forEachBlockStatePiece(state, [&](const BlockStatePiece& piece) { pieces.push_back(piece); });
  // An absent value and an empty one are different results: "b" and "=" have no value at all,
  // while "g=" has an empty one. In "=c=d" the leading "=" is skipped, but in "e==f" the second
  // "=" belongs to the value.
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> expected{
      {"a", "1"}, {"b", std::nullopt}, {"c", "d"}, {"e", "=f"}, {"", std::nullopt}, {"g", ""}};
  ASSERT_EQ(pieces.size(), expected.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].key, expected[i].first) << i;
    EXPECT_EQ(pieces[i].value, expected[i].second) << i;
    // Only a=1, c=d and e with the value "=f" have both a key and a value, which are the indexes
    // 0, 2 and 3.
    EXPECT_EQ(pieces[i].isPair(), i == 0 || i == 2 || i == 3) << i;
  }
  EXPECT_EQ(blockStateNameText(state), "x");
  EXPECT_EQ(blockStatePropertyText(state), "a=1,,b,=c=d,e==f,=,g=");
  EXPECT_EQ(blockStatePropertyText("x[a=1"), std::nullopt);
  EXPECT_EQ(blockStatePropertyText("x]a=1["), std::nullopt);
  // The view formatter writes the pairs in the order given, like formatBlockState of the map
  // would in that key order, and leaves out pieces that are no pairs.
  EXPECT_EQ(formatBlockStatePieces("minecraft:x", pieces), "minecraft:x[a=1,c=d,e==f]");
  EXPECT_EQ(formatBlockStatePieces("minecraft:x", std::span<const BlockStatePiece>()),
            "minecraft:x");
  // Passing the state as reference gives the map the order of the pieces, so both formatters must
  // produce the same text.
  EXPECT_EQ(formatBlockState("minecraft:x", {{"a", "1"}, {"c", "d"}, {"e", "=f"}}, state),
            formatBlockStatePieces("minecraft:x", pieces));
}

TEST(BlockStateGrammar, AirIsThreeExactNames) {
  for (const std::string_view air : airBlockNames) EXPECT_TRUE(isAirBlockName(air)) << air;
  // The match is on the whole text and case-sensitive: a missing namespace, added properties, a
  // capital or one extra letter each make a name that is not air.
  for (const std::string_view other :
       {"air", "cave_air", "minecraft:air[x=1]", "minecraft:Air", "", "minecraft:airs"}) {
    EXPECT_FALSE(isAirBlockName(other)) << other;
  }
}

TEST(BlockStateGrammar, TokensTheGrammarCarriesUnchanged) {
  using namespace std::string_literals;
  // A colon, a space and a minus sign have no meaning inside a value. U+00A0 is the first code
  // point after the C1 range, so it marks the accepted side of that limit, with U+009F on the
  // refused side below.
  for (const std::string& token :
       {"minecraft:stone"s, "a b"s, "x:y:z"s, "gr\u00fcn"s, "\u00a0"s, "\u2028"s, "-7"s}) {
    EXPECT_TRUE(isBlockStateToken(token)) << token;
    // As a value, the token reads back as itself.
    EXPECT_EQ(blockStateValue("k", "n[k=" + token + "]"), token) << token;
  }
  // The string suffix keeps the full length of "a\0b"; as a plain C string it would end at the
  // null and pass as "a".
  for (const std::string& token : {""s, "a[b"s, "a]b"s, "a,b"s, "a=b"s, "a\nb"s, "a\tb"s, "a\0b"s,
                                   "a\x7f"s, "a\u0080"s, "a\u0085b"s, "a\u009f"s}) {
    // The token is printed in escaped form because control characters would be unreadable in the
    // failure message.
    EXPECT_FALSE(isBlockStateToken(token)) << ::testing::PrintToString(token);
  }
}

// The hostile strings kept for the fuzz targets: reading never fails, and the normalised form
// reads back as itself.
TEST(BlockStateGrammar, HostileStatesHaveAStableNormalisedForm) {
  // Brings a state to one form: default namespace, last value per key, keys in order of first
  // appearance, and pieces without a value dropped.
  const auto normalised = [](std::string_view state) {
    return formatBlockState(canonicalBlockName(state), parseBlockStateProperties(state), state);
  };
  const auto files = TestingSupport::fixtureFiles("fuzz/block_state", ".txt");
  for (const auto& [path, state] : files) {
    const std::string once = normalised(state);
    // A second pass must change nothing, and the next check makes sure that the first pass kept
    // every property.
    EXPECT_EQ(normalised(once), once) << path;
    EXPECT_EQ(parseBlockStateProperties(once), parseBlockStateProperties(state)) << path;
  }
  // With no fixtures found the loop above would pass without testing anything, so a minimum number
  // of files is required.
  EXPECT_GT(files.size(), 10U);
  // The first "]" closes the property text, so preview_x is "a" and the rest, facing included, is
  // ignored. The map and the single-key lookup must agree on that reading.
  const std::string_view twoMeanings = "minecraft:oak_stairs[preview_x=a]b,facing=south]";
  EXPECT_EQ(parseBlockStateProperties(twoMeanings), (BlockStateProperties{{"preview_x", "a"}}));
  EXPECT_EQ(blockStateValue("facing", twoMeanings), std::nullopt);
}

TEST(BlockIDTest, DefaultNamespace) {
  EXPECT_EQ(BlockID("stone").raw(), "minecraft:stone");
  EXPECT_EQ(BlockID("stone[lit=true]").raw(), "minecraft:stone[lit=true]");
  EXPECT_EQ(BlockID("custom:thing").raw(), "custom:thing");
  EXPECT_EQ(BlockID("stone[note=a:b]").raw(), "stone[note=a:b]");
  // Nothing else is normalised.
  EXPECT_EQ(BlockID(" Stone").raw(), "minecraft: Stone");
  // Constructing from an empty text still adds the prefix, unlike the default constructor and
  // fromRaw(""), which both hold the truly empty text and compare equal.
  EXPECT_EQ(BlockID("").raw(), "minecraft:");
  EXPECT_EQ(BlockID().raw(), "");
  EXPECT_EQ(BlockID::fromRaw(""), BlockID());
  EXPECT_EQ(BlockID::fromRaw("air").raw(), "air");
}

TEST(BlockIDTest, EqualityIsExactText) {
  EXPECT_EQ(BlockID("stone"), BlockID("minecraft:stone"));
  // Property order counts, since the text is compared and not the parsed map.
  EXPECT_NE(BlockID("minecraft:stone[a=1,b=2]"), BlockID("minecraft:stone[b=2,a=1]"));
  EXPECT_NE(BlockID("minecraft:Stone"), BlockID("minecraft:stone"));
  // The hash matches that of a plain string view over the same text, prefix included.
  EXPECT_EQ(BlockID("minecraft:stone").hash(), std::hash<std::string_view>{}("minecraft:stone"));
  EXPECT_EQ(std::hash<BlockID>{}(BlockID("stone")), BlockID("minecraft:stone").hash());
}

TEST(BlockIDTest, NamePropertiesAndAir) {
  const BlockID stairs("oak_stairs[facing=north]");
  EXPECT_EQ(stairs.name(), "minecraft:oak_stairs");
  EXPECT_EQ(stairs.properties(), (BlockStateProperties{{"facing", "north"}}));
  // The constructor adds the namespace first, so "air" becomes the one text that counts as air
  // here. The raw form at the end of this test skips that step and stays a different text.
  EXPECT_TRUE(BlockID("air").isAir());
  EXPECT_FALSE(BlockID("cave_air").isAir());
  EXPECT_FALSE(BlockID("void_air").isAir());
  EXPECT_FALSE(BlockID("minecraft:air[x=1]").isAir());
  EXPECT_FALSE(BlockID::fromRaw("air").isAir());
}

TEST(BlockIDTest, JSON) {
  EXPECT_EQ(toJson(BlockID("stone")), nlohmann::json::parse(R"({"raw":"minecraft:stone"})"));
  // Decoding keeps the text as stored and ignores other keys.
  const BlockID decoded = BlockID::fromJson(nlohmann::json::parse(R"({"raw":"air","x":1})"));
  EXPECT_EQ(decoded.raw(), "air");
  EXPECT_FALSE(decoded.isAir());
  // These cover a missing key, a number, a null, and two documents that are not objects at all.
  // Each must surface as the decoding error and not as an exception of the JSON library.
  for (const char* bad : {R"({})", R"({"raw":5})", R"({"raw":null})", R"(["raw"])", R"("air")"}) {
    EXPECT_THROW(BlockID::fromJson(nlohmann::json::parse(bad)), JSONDecodingError) << bad;
  }
  // The loop above already requires an empty object to throw; this looks at what the error
  // carries, a message key and the name of the field concerned.
  try {
    BlockID::fromJson(nlohmann::json::object());
  } catch (const JSONDecodingError& error) {
    EXPECT_EQ(error.key(), "core.decoding.invalid");
    EXPECT_EQ(error.arguments(), std::vector<FormatArgument>{std::string("raw")});
  }
}

TEST(BlockIDTest, ConcurrentInterningGivesOneIDPerText) {
  constexpr int threadCount = 8;
  constexpr int textCount = 2000;
  // The outer vector gets its full size before the threads start, and each thread appends only to
  // its own inner vector. The threads therefore share nothing but the intern pool under test.
  std::vector<std::vector<BlockID>> made(threadCount);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < threadCount; ++thread) {
    // The thread index is captured by value because the loop variable changes while earlier
    // threads are still running.
    threads.emplace_back([&, thread] {
      for (int index = 0; index < textCount; ++index) {
        made[thread].emplace_back("concurrent_" + std::to_string(index));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int index = 0; index < textCount; ++index) {
    for (int thread = 1; thread < threadCount; ++thread) {
      // Compares addresses, not texts: the same string object behind both ids shows that the
      // threads ended up with one pool entry. Thread 0 serves as the reference, so the loop starts
      // at 1.
      ASSERT_EQ(&made[thread][index].raw(), &made[0][index].raw());
    }
    EXPECT_EQ(made[0][index].raw(), "minecraft:concurrent_" + std::to_string(index));
  }
}

TEST(BlockConstants, Values) {
  EXPECT_EQ(airBlockID(), BlockID("minecraft:air"));
  EXPECT_EQ(airBlockID(), BlockID("air"));
  // Two calls must return a reference to the same object, not a fresh id each time.
  EXPECT_EQ(&airBlockID(), &airBlockID());
  EXPECT_EQ(plainGrassBlockID().raw(), "minecraft:grass_block[snowy=false]");
  // An extra property or a missing one gives a different id, so comparing with this constant does
  // not match other forms of the grass block.
  EXPECT_NE(plainGrassBlockID(), BlockID("minecraft:grass_block[snowy=false,x=1]"));
  EXPECT_NE(plainGrassBlockID(), BlockID("minecraft:grass_block"));
  EXPECT_EQ(snowyGrassBlockID().raw(), "minecraft:grass_block[snowy=true]");
  EXPECT_EQ(oakDoorBlockID().raw(), "minecraft:oak_door");
  EXPECT_EQ(tintedGlassBlockID().raw(), "minecraft:tinted_glass");
}

}  // namespace
}  // namespace Tessaria
