/*
 * Builds sub-chunk records byte by byte and checks the layers the decoder returns or the kind of
 * error it throws. The small builders nest: a palette entry becomes NBT bytes, layerBytes puts
 * header, packed words and count in front of the entries, and v8 adds the version and layer count.
 * Damage is then done by forging one argument or overwriting one byte of a good record, so that a
 * refusal can be traced to that change. Expected failures go through two helpers that tell
 * malformed from unsupported. The state text of single entries is also checked directly on the
 * compound, without a record around it.
 */
#include "bedrock/bedrock_chunk_layer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "localization/localizer.hpp"
#include "nbt/nbt_writer.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

using Layer = BedrockChunkLayer;

JavaNBTCompound compoundOf(std::vector<JavaNBTCompound::Entry> entries) {
  // The result of fromEntries is dereferenced unchecked, so callers must pass entries it accepts.
  return *JavaNBTCompound::fromEntries(std::move(entries));
}

JavaNBTCompound paletteCompound(std::string name, JavaNBTCompound states) {
  // "version" is a member the state text does not use, so each record built from this also shows
  // that extra members of an entry are tolerated.
  return compoundOf({{"name", JavaNBT::ofString(std::move(name))},
                     {"states", JavaNBT::ofCompound(std::move(states))},
                     {"version", JavaNBT::ofInt(18163713)}});
}

std::string paletteEntry(std::string name, JavaNBTCompound states = {}) {
  return NBTWriter::encodeRoot(paletteCompound(std::move(name), std::move(states)), true);
}

// Lowest byte first: 65537, or 0x00010001, is written as 01 00 01 00. Packed words and palette
// counts both go through here.
void appendWord(std::string& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

// Packs indices at `bits` per index; the padding bits of every word and the unused slots of the
// last one are set, so a decoder that read them would see indices outside the palette.
std::string packedWords(unsigned bits, const std::vector<std::uint32_t>& indices) {
  // An index does not straddle two words. At 3 bits a word takes 10 indices and leaves 2 bits
  // over, at 5 bits 6 indices and 2 bits, at 6 bits 5 indices and 2 bits.
  const unsigned perWord = 32 / bits;
  std::string out;
  for (std::size_t p = 0; p < indices.size(); p += perWord) {
    // Starting from all ones is what leaves padding and unused slots set; the loop below clears
    // just the slots that receive an index.
    std::uint32_t word = ~std::uint32_t{0};
    for (unsigned j = 0; j < perWord; ++j) {
      const std::uint32_t mask = ((std::uint64_t{1} << bits) - 1) << (j * bits);
      // An index wider than `bits` would spill into the next slot, so callers keep indices below
      // 2^bits. With 3 bits and j = 2 the mask is 0x1C0, and index 5 lands as 0x140.
      if (p + j < indices.size()) word = (word & ~mask) | (indices[p + j] << (j * bits));
    }
    appendWord(out, word);
  }
  return out;
}

// Width 0 writes neither words nor a count, so `indices` and `paletteCount` are ignored and the
// single entry follows the header at once. For other widths the count is written as given, not
// taken from `entries`, which lets a test forge a count that does not match.
std::string layerBytes(unsigned bits, const std::vector<std::uint32_t>& indices,
                       std::uint32_t paletteCount, const std::vector<std::string>& entries) {
  // The width sits above bit 0, which stays clear: width 5 gives 0x0A and width 16 gives 0x20.
  std::string out(1, static_cast<char>(bits << 1));
  if (bits > 0) {
    out += packedWords(bits, indices);
    appendWord(out, paletteCount);
  }
  for (const std::string& entry : entries) out += entry;
  return out;
}

// The entries differ in color_index alone, so a mixed-up palette order shows in the state text.
std::vector<std::string> paletteOf(std::size_t count) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back(paletteEntry(
        "minecraft:wool", compoundOf({{"color_index", JavaNBT::ofInt(static_cast<int>(i))}})));
  }
  return entries;
}

// Each index is below `paletteCount`, which must not be 0. The i / 5 term breaks the plain repeat
// of i * 7, so an index read from a shifted slot is likely to differ: with 8 entries, cell 5 gets
// (35 + 1) % 8 = 4 where i * 7 alone would give 3.
std::vector<std::uint32_t> cycle(std::size_t paletteCount) {
  std::vector<std::uint32_t> indices(Layer::cellCount);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint32_t>((i * 7 + i / 5) % paletteCount);
  return indices;
}

std::string v8(const std::vector<std::string>& layers) {
  // Braces select the character-list constructor, so this is two bytes, version 8 and the layer
  // count, and not a run of eight equal characters. The same form is used for the other short
  // headers below.
  std::string out{8, static_cast<char>(layers.size())};
  for (const std::string& layer : layers) out += layer;
  return out;
}

std::string stoneLayer() { return layerBytes(0, {}, 1, {paletteEntry("minecraft:stone")}); }

// Just MinecraftNBTError is caught, so another exception type escapes and fails the test. An
// unsupported error fails too, because a damaged record must not be reported as a format that is
// merely unknown.
void expectMalformed(std::string_view record, int y = 0) {
  try {
    Layer::decode(record, y);
    ADD_FAILURE() << "decoded a bad record of " << record.size() << " bytes";
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isMalformed()) << error.key();
  }
}

MinecraftNBTError unsupportedError(std::string_view record, int y = 0) {
  try {
    Layer::decode(record, y);
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isUnsupported());
    return error;
  }
  // Reached when nothing was thrown. The failure is recorded without ending the test, and the
  // malformed error returned gives the caller something to inspect.
  ADD_FAILURE() << "no error";
  return MinecraftNBTError::malformed();
}

TEST(BedrockChunkLayer, VersionsAndLayerCounts) {
  expectMalformed("");
  // A layer count of 0 is a valid record that ends right after the count.
  EXPECT_TRUE(Layer::decode(std::string{8, 0}, 0).empty());

  // Version 9 carries the signed vertical index.
  const std::string v9 = std::string{9, 1, static_cast<char>(0xFC)} + stoneLayer();
  // The byte 0xFC is 252 unsigned and -4 as a signed byte, so the record matches -4 and is refused
  // for 4.
  ASSERT_EQ(Layer::decode(v9, -4).size(), 1u);
  expectMalformed(v9, 4);

  // The record announces three layers but holds one. The count must be judged before the layers
  // are read, or the missing bytes would turn this into a malformed error.
  MinecraftNBTError layers = unsupportedError(std::string{8, 3} + stoneLayer());
  EXPECT_EQ(layers.key(), "worldError.subchunk.layers");
  EXPECT_EQ(layers.arguments(), (std::vector<FormatArgument>{std::int64_t{3}}));
  MinecraftNBTError version = unsupportedError(std::string{10, 1} + stoneLayer());
  EXPECT_EQ(version.key(), "worldError.subchunk.version");
  EXPECT_EQ(version.arguments(), (std::vector<FormatArgument>{std::int64_t{10}}));
  // Worded where it is shown, in the language asked for.
  EXPECT_EQ(localizedText(version, "en"), "Bedrock subchunk version 10 is unsupported.");
  EXPECT_EQ(localizedText(version, "de"), "Bedrock-Subchunk-Version 10 wird nicht unterstützt.");
  // The layouts before palettes (0, 2 … 7) are older, not newer.
  for (const char old : {0, 2, 7}) {
    const MinecraftNBTError older = unsupportedError(std::string{old, 1} + stoneLayer());
    EXPECT_EQ(older.key(), "worldError.subchunk.oldVersion");
    EXPECT_EQ(older.arguments(), (std::vector<FormatArgument>{std::int64_t{old}}));
  }
  EXPECT_EQ(localizedText(unsupportedError(std::string{7, 1} + stoneLayer()), "en"),
            "Bedrock subchunk version 7 is an older layout that Tessaria does not read.");
  // A single byte is enough to refuse a version, so nothing after it may be needed. The value is
  // reported unsigned, as 200 and not -56.
  EXPECT_EQ(unsupportedError(std::string(1, static_cast<char>(0xC8))).arguments(),
            (std::vector<FormatArgument>{std::int64_t{200}}));

  // Version 1 reads no count: the header follows at once.
  const std::vector<Layer> one = Layer::decode(std::string{1} + stoneLayer(), 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].palette, std::vector<BlockID>{BlockID("minecraft:stone")});
  // A layer of width 0 stores no indices, yet the result still has 4,096 entries, all pointing at
  // its one state.
  EXPECT_EQ(one[0].indices, std::vector<std::uint16_t>(4096, 0));

  const std::vector<Layer> two = Layer::decode(
      v8({stoneLayer(),
          layerBytes(0, {}, 1,
                     {paletteEntry("minecraft:water",
                                   compoundOf({{"liquid_depth", JavaNBT::ofInt(0)}}))})}),
      0);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].palette[0].raw(), "minecraft:water[liquid_depth=0]");
}

TEST(BedrockChunkLayer, EveryWidthUnpacksAndIgnoresPadding) {
  struct WidthCase {
    unsigned bits;
    // Words needed for 4,096 indices, rounded up: width 3 holds 10 per word, so 409.6 becomes 410,
    // and width 6 holds 5, so 819.2 becomes 820.
    std::size_t words;
    std::size_t paletteCount;
  };
  const WidthCase cases[] = {{1, 128, 2},  {2, 256, 4},  {3, 410, 8},    {4, 512, 16},
                             {5, 683, 32}, {6, 820, 64}, {8, 1024, 200}, {16, 2048, 4096}};
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::vector<std::uint32_t> indices = cycle(c.paletteCount);
    // Checks the packing helper itself against the expected size, so a mistake in it is not blamed
    // on the decoder.
    ASSERT_EQ(packedWords(c.bits, indices).size(), 4 * c.words);
    const std::string record = v8({layerBytes(
        c.bits, indices, static_cast<std::uint32_t>(c.paletteCount), paletteOf(c.paletteCount))});
    const std::vector<Layer> layers = Layer::decode(record, 0);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].palette.size(), c.paletteCount);
    EXPECT_EQ(layers[0].palette[1].raw(), "minecraft:wool[color_index=1]");
    ASSERT_EQ(layers[0].indices.size(), 4096u);
    for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(layers[0].indices[i], indices[i]) << i;
  }
  // The last of the 820 words of width 6 carries one index, in its lowest 6 bits.
  std::vector<std::uint32_t> lastOnly(4096, 0);
  // 819 full words of 5 indices cover cells 0 to 4094, which leaves cell 4095 alone in the last
  // word.
  lastOnly[4095] = 63;
  const std::string words = packedWords(6, lastOnly);
  // Words are stored lowest byte first, so the fourth byte from the end holds the lowest bits of
  // the last word. The mask drops the two bits that belong to the next, unused slot.
  EXPECT_EQ(static_cast<unsigned char>(words[words.size() - 4]) & 0x3f, 63);
  EXPECT_EQ(Layer::decode(v8({layerBytes(6, lastOnly, 64, paletteOf(64))}), 0)[0].indices[4095],
            63);
}

TEST(BedrockChunkLayer, HeadersOutsideTheWidthsAreRefused) {
  // Writes a well-formed layer of width `bits` and then replaces the header byte alone. The two
  // headers that match their bodies are accepted below, which shows that the body is sound and
  // that the refusals come from the header.
  const auto withHeader = [](std::uint8_t header, unsigned bits) {
    std::string layer = layerBytes(bits, std::vector<std::uint32_t>(4096, 0), 1, paletteOf(1));
    layer[0] = static_cast<char>(header);
    return v8({layer});
  };
  EXPECT_NO_THROW(Layer::decode(withHeader(0x10, 8), 0));
  EXPECT_NO_THROW(Layer::decode(withHeader(0x20, 16), 0));
  // Width 7 would also fit 32 / 7 = 4 indices in a word and so need the same 1,024 words as width
  // 8. The length therefore cannot give this header away; the width itself has to be refused.
  expectMalformed(withHeader(0x0E, 8));  // 7 bits
  expectMalformed(withHeader(0x11, 8));  // bit 0 set
  expectMalformed(withHeader(0x01, 0));
  expectMalformed(withHeader(0xFE, 16));
}

TEST(BedrockChunkLayer, PaletteCountsAndIndicesAreChecked) {
  const std::vector<std::uint32_t> zeros(4096, 0);
  // A layer without states cannot resolve an index, so a count of 0 is refused even though the
  // record ends where that count says it should.
  expectMalformed(v8({layerBytes(4, zeros, 0, {})}));
  std::vector<std::uint32_t> outside(4096, 0);
  // Index 3 is the first one outside a palette of 3 and the last one inside a palette of 4, so the
  // two records below pin the bound from both sides.
  outside[1234] = 3;
  expectMalformed(v8({layerBytes(4, outside, 3, paletteOf(3))}));
  EXPECT_NO_THROW(Layer::decode(v8({layerBytes(4, outside, 4, paletteOf(4))}), 0));
  // Forged counts fail on the missing bytes without reserving for them.
  expectMalformed(v8({layerBytes(16, zeros, 65537, paletteOf(1))}));
  expectMalformed(v8({layerBytes(16, zeros, 0xFFFFFFFFu, paletteOf(1))}));
  // 65536 is the largest count allowed, so this one passes the limit and fails when the third
  // entry is missing.
  expectMalformed(v8({layerBytes(16, zeros, 65536, paletteOf(2))}));
  // One byte too many after the last layer.
  expectMalformed(v8({stoneLayer()}) + std::string(1, '\0'));
}

TEST(BedrockChunkLayer, DamagedRecordsFailCleanly) {
  // One layer has packed words and a long palette, the other has width 0. The cuts below thus fall
  // in the version, the count, both headers, the words, the palette count and the NBT of both
  // layers.
  const std::string record = v8({layerBytes(5, cycle(20), 20, paletteOf(20)), stoneLayer()});
  ASSERT_EQ(Layer::decode(record, 0).size(), 2u);
  // Every proper prefix must fail, the empty one included. A cut that was accepted would mean that
  // missing bytes went unnoticed.
  for (std::size_t cut = 0; cut < record.size(); ++cut)
    expectMalformed(std::string_view(record).substr(0, cut));

  // The fixed seed makes each run try the same 300 records.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = record;
    for (int flips = 0; flips < 3; ++flips) {
      damaged[random() % damaged.size()] = static_cast<char>(random());
    }
    // A changed record may still decode, for instance when an index moves to another valid one, so
    // success and MinecraftNBTError both pass. What fails here is a crash or another exception
    // type.
    try {
      Layer::decode(damaged, 0);
    } catch (const MinecraftNBTError&) {
    }
  }

  // The palette entry must be a named compound root with a valid name.
  std::string entry = paletteEntry("minecraft:stone");
  std::string notCompound = entry;
  // An entry starts with the tag type, 10 for a compound, followed by a two-byte name length. Tag
  // 8 is a string, which cannot be the root.
  notCompound[0] = 8;
  // The zero byte is the header of a width 0 layer. It is built by count because a plain "\0"
  // literal would convert to an empty string.
  expectMalformed(v8({std::string(1, '\0') + notCompound}));
  // Replaces the first three bytes with a name length of 1 and the byte 0xFF, which does not occur
  // in UTF-8.
  std::string badName = std::string{10, 1, 0, static_cast<char>(0xFF)} + entry.substr(3);
  expectMalformed(v8({std::string(1, '\0') + badName}));
  // Announces a root name of 65,535 bytes, far more than the record still holds.
  std::string longName =
      std::string{10, static_cast<char>(0xFF), static_cast<char>(0xFF)} + entry.substr(3);
  expectMalformed(v8({std::string(1, '\0') + longName}));
}

TEST(BedrockChunkLayer, RepeatedEntriesDecodeAlike) {
  // Entries are remembered by their bytes between calls; neighbours that differ in one byte and
  // entries that fail must not be confused with them.
  const auto entry = [](int value) {
    return paletteEntry("minecraft:wool", compoundOf({{"age", JavaNBT::ofInt(value)}}));
  };
  const std::string record = v8({layerBytes(1, cycle(2), 2, {entry(1), entry(2)})});
  const std::vector<Layer> first = Layer::decode(record, 0);
  EXPECT_EQ(Layer::decode(record, 0), first);
  EXPECT_EQ(first[0].palette[1].raw(), "minecraft:wool[age=2]");
  // The entry with age 2 was second in the first record and is first here, so its state must
  // follow its bytes and not its place in the palette.
  const std::vector<Layer> other =
      Layer::decode(v8({layerBytes(1, cycle(2), 2, {entry(2), entry(3)})}), 0);
  EXPECT_EQ(other[0].palette[0].raw(), "minecraft:wool[age=2]");
  EXPECT_EQ(other[0].palette[1].raw(), "minecraft:wool[age=3]");

  const std::string bad =
      v8({std::string(1, '\0') +
          paletteEntry("minecraft:stone", compoundOf({{"made_up", JavaNBT::ofByte(2)}}))});
  // The second round proves that a refused entry is refused again and did not leave a usable
  // result behind the first time.
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(unsupportedError(bad).key(), "worldError.subchunk.state");
  // A known entry followed by a cut record still fails.
  expectMalformed(record.substr(0, record.size() - 1));
}

// One block state value and its outcome. An empty `expected` can stand for the error because an
// accepted state text holds at least the block name.
struct StateCase {
  std::string name;
  std::string key;
  JavaNBT value;
  std::string expected;  // empty: the state error
};

TEST(BedrockChunkLayer, StateValuesAreTypedByTheSchema) {
  // The pairs to watch are the ones that share a key: open_bit of a door takes a byte and refuses
  // an int, and direction of a trapdoor does the reverse. For a key without a known type the kind
  // of the value decides, but a byte still has to be 0 or 1, and shorts and longs are refused.
  const StateCase cases[] = {
      {"minecraft:oak_door", "direction", JavaNBT::ofInt(2), "minecraft:oak_door[direction=2]"},
      {"minecraft:oak_door", "open_bit", JavaNBT::ofByte(1), "minecraft:oak_door[open_bit=true]"},
      {"minecraft:oak_door", "minecraft:cardinal_direction", JavaNBT::ofString("east"),
       "minecraft:oak_door[minecraft:cardinal_direction=east]"},
      {"minecraft:oak_door", "open_bit", JavaNBT::ofInt(1), ""},
      {"minecraft:spruce_trapdoor", "direction", JavaNBT::ofInt(3),
       "minecraft:spruce_trapdoor[direction=3]"},
      {"minecraft:spruce_trapdoor", "direction", JavaNBT::ofByte(1), ""},
      {"minecraft:stone_button", "facing_direction", JavaNBT::ofInt(5),
       "minecraft:stone_button[facing_direction=5]"},
      {"minecraft:kelp", "kelp_age", JavaNBT::ofInt(25), "minecraft:kelp[kelp_age=25]"},
      {"minecraft:redstone_wire", "redstone_signal", JavaNBT::ofInt(15),
       "minecraft:redstone_wire[redstone_signal=15]"},
      {"minecraft:chorus_plant", "minecraft:connection_up", JavaNBT::ofByte(0),
       "minecraft:chorus_plant[minecraft:connection_up=false]"},
      {"minecraft:oak_leaves", "update_bit", JavaNBT::ofByte(0),
       "minecraft:oak_leaves[update_bit=false]"},
      {"minecraft:lever", "lever_direction", JavaNBT::ofString("north"),
       "minecraft:lever[lever_direction=north]"},
      {"minecraft:lever", "open_bit", JavaNBT::ofInt(1), ""},
      {"minecraft:cauldron", "fill_level", JavaNBT::ofString("6"), ""},
      // Other blocks take no types from the schema, only from their connection properties.
      {"minecraft:stone", "stone_type", JavaNBT::ofInt(1), "minecraft:stone[stone_type=1]"},
      // A key neither the families nor the connections know takes the value's own kind.
      {"minecraft:stone", "made_up", JavaNBT::ofByte(0), "minecraft:stone[made_up=false]"},
      {"minecraft:stone", "made_up", JavaNBT::ofInt(-7), "minecraft:stone[made_up=-7]"},
      {"minecraft:stone", "made_up", JavaNBT::ofString("x y"), "minecraft:stone[made_up=x y]"},
      {"minecraft:stone", "made_up", JavaNBT::ofByte(2), ""},
      {"minecraft:wheat", "growth", JavaNBT::ofShort(3), ""},
      {"minecraft:wheat", "growth", JavaNBT::ofLong(3), ""},
      {"custom_block", "made_up", JavaNBT::ofInt(1), "minecraft:custom_block[made_up=1]"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name + " " + c.key);
    const JavaNBTCompound compound = paletteCompound(c.name, compoundOf({{c.key, c.value}}));
    if (!c.expected.empty()) {
      EXPECT_EQ(Layer::blockIDFromPaletteEntry(compound).raw(), c.expected);
      continue;
    }
    try {
      Layer::blockIDFromPaletteEntry(compound);
      ADD_FAILURE() << "accepted";
    } catch (const MinecraftNBTError& error) {
      EXPECT_TRUE(error.isUnsupported());
      EXPECT_EQ(error.key(), "worldError.subchunk.state");
      // The error carries the block name and the key, in that order, so the message can say which
      // state was not understood.
      EXPECT_EQ(error.arguments(), (std::vector<FormatArgument>{c.name, c.key}));
    }
  }
  // The state error travels out of the decoder unchanged.
  const std::string record =
      v8({std::string(1, '\0') +
          paletteEntry("minecraft:stone", compoundOf({{"made_up", JavaNBT::ofByte(2)}}))});
  EXPECT_EQ(unsupportedError(record).key(), "worldError.subchunk.state");

  // Without states the text has no brackets at all.
  EXPECT_EQ(Layer::blockIDFromPaletteEntry(paletteCompound("dirt", {})).raw(), "minecraft:dirt");
  // The keys go in as pillar_axis, deprecated and come out sorted, so entries that list the same
  // states in another order give the same text.
  EXPECT_EQ(
      Layer::blockIDFromPaletteEntry(
          paletteCompound("minecraft:oak_log", compoundOf({{"pillar_axis", JavaNBT::ofString("y")},
                                                           {"deprecated", JavaNBT::ofInt(0)}})))
          .raw(),
      "minecraft:oak_log[deprecated=0,pillar_axis=y]");
  // The first compound has no name, the second has a "states" member that is no compound.
  EXPECT_THROW(Layer::blockIDFromPaletteEntry(compoundOf({{"states", JavaNBT()}})),
               MinecraftNBTError);
  EXPECT_THROW(
      Layer::blockIDFromPaletteEntry(compoundOf(
          {{"name", JavaNBT::ofString("minecraft:stone")}, {"states", JavaNBT::ofInt(0)}})),
      MinecraftNBTError);
}

// Names, keys and values that the state text could not carry unchanged: each would become other
// properties, another block or no block at all.
TEST(BedrockChunkLayer, EntriesTheStateGrammarCannotCarryAreRefused) {
  struct Case {
    std::string name;
    std::string key;
    JavaNBT value;
  };
  using namespace std::string_literals;
  // The `s` suffix keeps a zero byte inside the text; a plain literal would end there. "re\x7f" is
  // joined to "d" at run time because a hex escape would take the d as another digit. U+0085 is a
  // control character outside ASCII, two bytes in UTF-8, so a check of single bytes below 0x20
  // would miss it.
  const Case cases[] = {
      {"minecraft:wool", "color", JavaNBT::ofString("red,facing=north")},
      {"minecraft:wool", "color", JavaNBT::ofString("red]x")},
      {"minecraft:wool", "color", JavaNBT::ofString("[red")},
      {"minecraft:wool", "color", JavaNBT::ofString("a=b")},
      {"minecraft:wool", "color", JavaNBT::ofString("")},
      {"minecraft:wool", "color", JavaNBT::ofString("re\nd")},
      {"minecraft:wool", "color", JavaNBT::ofString("re\td")},
      {"minecraft:wool", "color", JavaNBT::ofString("re\x7f"s + "d")},
      {"minecraft:wool", "color", JavaNBT::ofString("re\u0085d")},
      {"minecraft:wool", "color", JavaNBT::ofString("re\0d"s)},
      {"minecraft:wool", "a=b", JavaNBT::ofString("red")},
      {"minecraft:wool", "a,b", JavaNBT::ofInt(1)},
      {"minecraft:wool", "a]", JavaNBT::ofByte(1)},
      {"minecraft:wool", "", JavaNBT::ofInt(1)},
      {"minecraft:wool", "a\x01", JavaNBT::ofInt(1)},
      {"minecraft:wo\0ol"s, "color", JavaNBT::ofString("red")},
      {"", "color", JavaNBT::ofString("red")},
      {"minecraft:wool[color=red]", "age", JavaNBT::ofInt(1)},
      {"minecraft:wool]", "age", JavaNBT::ofInt(1)},
      {"minecraft:wool,x", "age", JavaNBT::ofInt(1)},
      {"wool=x", "age", JavaNBT::ofInt(1)},
      {"minecraft:wool\n", "age", JavaNBT::ofInt(1)},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the control characters that several of these names and keys contain,
    // which keeps the trace readable.
    SCOPED_TRACE(::testing::PrintToString(c.name) + " " + ::testing::PrintToString(c.key));
    const JavaNBTCompound compound = paletteCompound(c.name, compoundOf({{c.key, c.value}}));
    try {
      Layer::blockIDFromPaletteEntry(compound);
      ADD_FAILURE() << "accepted";
    } catch (const MinecraftNBTError& error) {
      EXPECT_TRUE(error.isMalformed()) << error.key();
    }
    // The same compound is refused inside a whole record, which shows that the decoder applies the
    // same check to its palette.
    expectMalformed(v8({std::string(1, '\0') + NBTWriter::encodeRoot(compound, true)}));
  }
  // An empty name stays refused without states too.
  EXPECT_THROW(Layer::blockIDFromPaletteEntry(paletteCompound("", {})), MinecraftNBTError);

  // What the grammar carries passes unchanged; a name without a namespace takes "minecraft:"
  // whatever the rest of the state holds.
  EXPECT_EQ(Layer::blockIDFromPaletteEntry(
                paletteCompound("stone", compoundOf({{"made_up", JavaNBT::ofString("a:b")}})))
                .raw(),
            "minecraft:stone[made_up=a:b]");
  // The colon in the key must not be taken for a namespace of the block name.
  EXPECT_EQ(Layer::blockIDFromPaletteEntry(
                paletteCompound("fence_gate", compoundOf({{"minecraft:cardinal_direction",
                                                           JavaNBT::ofString("east")}})))
                .raw(),
            "minecraft:fence_gate[minecraft:cardinal_direction=east]");
  // Spaces, letters outside ASCII and the smallest int pass through. That int is written as a
  // difference because the literal 2147483648 does not fit an int.
  EXPECT_EQ(
      Layer::blockIDFromPaletteEntry(
          paletteCompound("custom:flag", compoundOf({{"label", JavaNBT::ofString("x y é")},
                                                     {"n", JavaNBT::ofInt(-2147483647 - 1)}})))
          .raw(),
      "custom:flag[label=x y é,n=-2147483648]");
}

// The hostile records kept for the fuzz targets: each file is one raw sub-chunk record; those
// named "accepted_..." decode, every other one is refused as malformed.
TEST(BedrockChunkLayer, FuzzFixturesFailCleanly) {
  // Without this count a missing or empty fixture folder would skip the loop and pass.
  std::size_t seen = 0;
  for (const auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/subchunk", "")) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    ++seen;
    if (name.starts_with("accepted_")) {
      // Decoded with vertical index 0, so an accepted version 9 fixture has to carry that index.
      EXPECT_FALSE(Layer::decode(bytes, 0).empty());
    } else {
      expectMalformed(bytes);
    }
  }
  EXPECT_GE(seen, 10u);
}

}  // namespace
}  // namespace Tessaria
