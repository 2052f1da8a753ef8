/*
 * Checks the reading and writing of chunk sections against hand-worked tables and against words
 * packed by the test support's packIndices. Index tests build a known list of 4096 indices, pack
 * it, and compare what the unpackers and the word-wise range check make of it. Palette, section
 * and block-entity tests build small NBT compounds and compare either the result or the error case
 * and reason thrown. The tests share no mutable state, so they can run in any order.
 */
#include "worlds/java/chunk_sections.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/java_world_writer.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Case = MinecraftWorldError::Case;

// Runs the callable and yields the thrown error as a case and text pair, which the tables compare
// with an optional: nullopt there means that the call must not throw.
constexpr auto failure = worldFailure;

// A bad palette and bad block indices are malformed-data errors told apart by their reason, while
// a wrong number of words is a separate write failure. The tables compare the whole pair, so an
// error of the right case with the wrong reason still fails.
const std::pair<Case, std::string> palette = TestingSupport::malformedFailure(WorldFault::sectionPalette);
const std::pair<Case, std::string> blocks = TestingSupport::malformedFailure(WorldFault::sectionBlocks);
const std::pair<Case, std::string> encoding{Case::worldWriteFailed, "worldError.java.encoding"};

// The multiplier gives the same indices on every run, each below paletteSize. With a palette of 17
// the multiplier leaves remainder 1, so the indices simply count 0 to 16 and start again.
std::vector<int> sampleIndices(std::size_t paletteSize) {
  std::vector<int> indices(4096);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<int>((i * 2654435761u) % paletteSize);
  }
  // The last index takes the palette's highest value, so the final field of the final word is
  // never zero and a reader that stops early is noticed.
  indices[4095] = static_cast<int>(paletteSize - 1);
  return indices;
}

TEST(SectionIndicesTest, BothLayoutsRoundTripForEveryWidth) {
  // Most sizes stand on both sides of a power of two, where the width changes: 16 entries need 4
  // bits and 17 need 5. Together they reach every width from 4 to 12.
  for (const std::size_t size : {2, 16, 17, 32, 33, 64, 65, 128, 129, 256, 257, 1000, 2048, 2049, 4096}) {
    const int bits = indexBits(size);
    const std::vector<int> indices = sampleIndices(size);
    const std::vector<std::int64_t> padded = packIndices(indices, bits, false);
    const std::vector<std::int64_t> spanning = packIndices(indices, bits, true);
    EXPECT_EQ(padded.size(), paddedWordCount(bits)) << size;
    // The packer is given the palette length and not the width, so this also checks the width it
    // derives.
    EXPECT_EQ(packBlockStateIndices(indices, static_cast<std::int64_t>(size)), padded) << size;
    // Nothing tells the unpacker which layout it gets; it must conclude that from the word count.
    // At 5 bits the padded vector has 342 words and the spanning one 320.
    for (const auto& words : {padded, spanning}) {
      // Widths that divide 64 have one layout; otherwise spanning words are fewer.
      const SectionIndices unpacked =
          unpackSectionIndices(size, std::span<const std::int64_t>(words));
      EXPECT_TRUE(std::equal(unpacked.begin(), unpacked.end(), indices.begin())) << size;
    }
  }
}

TEST(SectionIndicesTest, PaddedWordCountsByWidth) {
  // A word holds 64 / bits whole indices and the count is rounded up: at 5 bits 12 fit, and 4096 /
  // 12 gives 341 full words and one partly used. Widths 11 and 12 both fit five to a word and so
  // share 820, which means that a word count alone does not reveal the width.
  const std::pair<int, std::size_t> table[] = {{4, 256}, {5, 342}, {6, 410}, {7, 456}, {8, 512},
                                               {9, 586}, {10, 683}, {11, 820}, {12, 820}};
  for (const auto& [bits, words] : table) EXPECT_EQ(paddedWordCount(bits), words) << bits;
  // Palettes up to 16 entries stay at the minimum of 4 bits, even a single entry, whose logarithm
  // is 0. An exact power of two does not need another bit: 4096 entries have the highest index
  // 4095, which fits in 12.
  const std::pair<std::size_t, int> widths[] = {{1, 4}, {2, 4}, {16, 4}, {17, 5}, {32, 5},
                                                {33, 6}, {256, 8}, {257, 9}, {4096, 12}};
  for (const auto& [size, bits] : widths) EXPECT_EQ(sectionIndexBits(size), bits) << size;
}

TEST(SectionIndicesTest, PackingEdges) {
  EXPECT_EQ(packBlockStateIndices(std::vector<int>(4096, 0), 2), std::vector<std::int64_t>(256, 0));
  // Twelve 5-bit fields fill word 0, so index 12 is the lowest field of word 1 and its value
  // appears there unshifted. The value 31 lies outside a palette of 17 but fits the field: packing
  // limits values by width, not by palette. The indices that were not supplied still count towards
  // the 342 words.
  std::vector<int> seventeen(13, 0);
  seventeen[12] = 31;
  const std::vector<std::int64_t> words = packBlockStateIndices(seventeen, 17);
  EXPECT_EQ(words.size(), 342u);
  EXPECT_EQ(words[1], 31);
  // A negative index is written as 0, a large one keeps its low bits, indices past 4095 are ignored.
  std::vector<int> odd(5000, 0);
  odd[0] = -5;
  odd[1] = 0x13;
  odd[4096] = 7;
  // At 4 bits, 0x13 keeps its low bits 3 and goes into the second field, giving 0x30, while the -5
  // before it leaves the first field 0. Had index 4096 been written, there would be a 257th word.
  const std::vector<std::int64_t> packed = packBlockStateIndices(odd, 16);
  EXPECT_EQ(packed[0], 0x30);
  EXPECT_EQ(packed.size(), 256u);
  // 12 five-bit entries leave the top four bits of every word clear.
  const std::vector<std::int64_t> full = packBlockStateIndices(std::vector<int>(4096, 31), 17);
  for (const std::int64_t word : full) EXPECT_EQ(static_cast<std::uint64_t>(word) >> 60, 0u);
  // 320 words for a 17-entry palette are read as the spanning layout.
  const std::vector<int> indices = sampleIndices(17);
  const std::vector<std::int64_t> spanning = packIndices(indices, 5, true);
  // 4096 × 5 / 64 is 320, below the padded 342, and that shortfall is what selects the spanning
  // reader.
  ASSERT_EQ(spanning.size(), 320u);
  const SectionIndices read = unpackSectionIndices(17, std::span<const std::int64_t>(spanning));
  EXPECT_TRUE(std::equal(read.begin(), read.end(), indices.begin()));
}

// Without data the section still has an empty "block_states", which is a different case from a
// section that lacks the compound altogether. The key lets a row use the capitalised spelling.
JavaNBTCompound sectionWithData(std::optional<JavaNBT> data, const char* key = "data") {
  JavaNBTCompound states;
  if (data) states.set(key, std::move(*data));
  return compoundOf({{"block_states", JavaNBT::ofCompound(std::move(states))}});
}

TEST(SectionIndicesTest, CheckedIndicesOfASection) {
  // The value is repeated in every word, so one small number sets the same fields throughout the
  // array.
  const auto words = [](std::size_t count, std::int64_t value = 0) {
    return JavaNBT::ofLongArray(std::vector<std::int64_t>(count, value));
  };
  struct Row {
    const char* name;
    JavaNBTCompound section;
    std::size_t palette;
    std::optional<std::pair<Case, std::string>> expected;
  };
  // Here the count must match the padded layout exactly; unlike unpackSectionIndices, fewer words
  // are not taken as spanning. A palette of one needs no words, but a set bit in them is still an
  // error. In the last row 0x2 puts index 2 in the first 4-bit field, just past a palette of two.
  const Row rows[] = {
      {"17 entries, 342 words", sectionWithData(words(342)), 17, std::nullopt},
      {"17 entries, 341 words", sectionWithData(words(341)), 17, encoding},
      {"17 entries, 343 words", sectionWithData(words(343)), 17, encoding},
      {"2 entries, no words", sectionWithData(std::nullopt), 2, encoding},
      {"16 entries, 256 words", sectionWithData(words(256)), 16, std::nullopt},
      {"2 entries, 256 words in Data", sectionWithData(words(256), "Data"), 2, std::nullopt},
      {"one entry, zero words", sectionWithData(words(256)), 1, std::nullopt},
      {"one entry, a set bit", sectionWithData(words(256, 4)), 1, blocks},
      {"no entries", sectionWithData(std::nullopt), 0, palette},
      {"data not a long array", sectionWithData(JavaNBT::ofIntArray({1, 2})), 2, blocks},
      {"index outside the palette", sectionWithData(words(256, 0x2)), 2, blocks},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(failure([&] { sectionBlockIndices(row.section, row.palette); }), row.expected)
        << row.name;
  }
}

TEST(SectionPaletteTest, RulesOfEachVersion) {
  // With no "block_states" the section is all air: the default palette has one entry, in the form
  // its data version uses, a string in 5023 and a compound in 4440, and every index is 0.
  const JavaNBTCompound air = compoundOf({{"Y", JavaNBT::ofInt(0)}});
  const std::vector<JavaNBT> stringDefault = sectionPalette(air, 5023);
  ASSERT_EQ(stringDefault.size(), 1u);
  EXPECT_EQ(stringDefault[0].stringValue(), std::string_view("minecraft:air"));
  EXPECT_EQ(sectionBlockIndices(air, 1), SectionIndices{});
  const std::vector<JavaNBT> compoundDefault = sectionPalette(air, 4440);
  ASSERT_EQ(compoundDefault.size(), 1u);
  EXPECT_EQ(paletteEntryState(compoundDefault[0]), "minecraft:air");

  // The list's element tag is given apart from its entries, so an empty list can still be typed as
  // a list of compounds.
  const auto withPalette = [](NBTTag tag, std::vector<JavaNBT> entries) {
    JavaNBTCompound states;
    states.set("palette", listOf(tag, std::move(entries)));
    return compoundOf({{"block_states", JavaNBT::ofCompound(std::move(states))}});
  };
  const std::pair<Case, std::string> oldPalette{Case::worldWriteFailed, "worldError.java.oldPalette"};
  struct Row {
    const char* name;
    JavaNBTCompound section;
    std::int64_t dataVersion;
    std::optional<std::pair<Case, std::string>> expected;
  };
  // Plain strings pass for 5023 and fail for 4440. A "Palette" directly in the section marks the
  // older layout and gives the write failure, whereas the same name inside "block_states" is
  // merely malformed.
  const Row rows[] = {
      {"compounds", withPalette(NBTTag::compound, {paletteCompound("minecraft:stone")}), 4440, std::nullopt},
      {"strings in 5023", withPalette(NBTTag::string, {nbtString("minecraft:stone")}), 5023, std::nullopt},
      {"strings elsewhere", withPalette(NBTTag::string, {nbtString("minecraft:stone")}), 4440, palette},
      {"empty", withPalette(NBTTag::compound, {}), 4440, palette},
      {"lower-case properties alone",
       withPalette(NBTTag::compound,
                   {JavaNBT::ofCompound(compoundOf({{"Name", nbtString("minecraft:a")},
                                                    {"properties", JavaNBT()}}))}),
       4440, palette},
      {"older layout", compoundOf({{"Palette", listOf(NBTTag::compound, {})}}), 4440, oldPalette},
      {"capitalised container",
       compoundOf({{"block_states", JavaNBT::ofCompound(compoundOf({{"Palette", listOf(NBTTag::end, {})}}))}}),
       4440, palette},
      {"no palette", sectionWithData(JavaNBT::ofLongArray({})), 4440, palette},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(failure([&] { sectionPalette(row.section, row.dataVersion); }), row.expected)
        << row.name;
  }
}

TEST(SectionPaletteTest, PaletteEntriesAsStates) {
  // The properties are given with half before facing, so the expected text shows that they are
  // sorted by key.
  const JavaNBT stairs = paletteCompound("minecraft:oak_stairs[half=bottom,facing=north]");
  EXPECT_EQ(paletteEntryState(stairs), "minecraft:oak_stairs[facing=north,half=bottom]");
  struct Row {
    const char* name;
    JavaNBT entry;
    std::optional<std::string> state;
  };
  // The entry reader takes no data version, so it accepts forms that sectionPalette would refuse
  // for a given world. Brackets in a name are refused because properties belong in their own
  // compound. The value "wall,powered=true" must fail, since formatting it would yield a state
  // with two properties out of one.
  const Row rows[] = {
      {"plain name", nbtString("minecraft:stone"), "minecraft:stone"},
      {"name with properties in brackets", nbtString("minecraft:oak_stairs[facing=north]"), std::nullopt},
      {"name without namespace", nbtString("stone"), std::nullopt},
      {"empty-key wrapper", JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:dirt")}})), "minecraft:dirt"},
      {"id", JavaNBT::ofCompound(compoundOf({{"id", nbtString("minecraft:dirt")}})), "minecraft:dirt"},
      {"lower-case keys",
       JavaNBT::ofCompound(compoundOf({{"name", nbtString("minecraft:lever")},
                                       {"properties", JavaNBT::ofCompound(compoundOf({{"face", nbtString("wall")}}))}})),
       "minecraft:lever[face=wall]"},
      {"property that is no string",
       JavaNBT::ofCompound(compoundOf({{"Name", nbtString("minecraft:lever")},
                                       {"Properties", JavaNBT::ofCompound(compoundOf({{"face", JavaNBT::ofInt(1)}}))}})),
       std::nullopt},
      {"value that would add a property",
       JavaNBT::ofCompound(compoundOf({{"Name", nbtString("minecraft:lever")},
                                       {"Properties", JavaNBT::ofCompound(compoundOf({{"face", nbtString("wall,powered=true")}}))}})),
       std::nullopt},
      {"number", JavaNBT::ofInt(1), std::nullopt},
  };
  for (const Row& row : rows) {
    // Stays empty when the reader throws, so one column covers both outcomes: nullopt in a row
    // means that a palette error is expected.
    std::optional<std::string> state;
    try {
      state = paletteEntryState(row.entry);
    } catch (const MinecraftWorldError& error) {
      EXPECT_EQ(error.reason(), WorldFault::sectionPalette) << row.name;
    }
    EXPECT_EQ(state, row.state) << row.name;
  }
  const std::vector<BlockID> ids = sectionPaletteBlockIDs(std::vector<JavaNBT>{nbtString("minecraft:a"), stairs});
  EXPECT_EQ(ids[1].raw(), "minecraft:oak_stairs[facing=north,half=bottom]");
}

TEST(ChunkPartsTest, SectionsAndBlockEntitiesByPosition) {
  const auto section = [](int y) { return JavaNBT::ofCompound(compoundOf({{"Y", JavaNBT::ofInt(y)}})); };
  const JavaNBTCompound chunk = modernChunk(0, 0, {section(-4), section(0)}, 4440);
  EXPECT_EQ(sectionsByY(chunk, 4440).size(), 2u);
  EXPECT_EQ(failure([&] { sectionsByY(chunk, 4439); }),
            TestingSupport::malformedFailure(WorldFault::chunkVersion));
  EXPECT_EQ(failure([&] { sectionsByY(modernChunk(0, 0, {section(-4), section(-4)}), 4440); }),
            TestingSupport::malformedFailure(WorldFault::chunkSections));
  // A section list that is present but empty is valid and gives an empty map.
  EXPECT_EQ(sectionsByY(modernChunk(0, 0, {}), 4440).size(), 0u);

  // The coordinates use three different integer tags on purpose, as a position may be stored in
  // any of them.
  const auto entity = [](int x, int y, int z) {
    return JavaNBT::ofCompound(compoundOf({{"id", nbtString("minecraft:chest")}, {"x", JavaNBT::ofInt(x)},
                                           {"y", JavaNBT::ofShort(static_cast<std::int16_t>(y))},
                                           {"z", JavaNBT::ofLong(z)}}));
  };
  JavaNBTCompound withEntities = modernChunk(0, 0, {}, 4440, {entity(1, 2, 3)});
  withEntities.set("TileEntities", listOf(NBTTag::compound, {entity(4, 5, 6)}));
  const CellMap<JavaNBTCompound> entities = blockEntitiesByPosition(withEntities, 0, 0);
  EXPECT_EQ(entities.size(), 2u);
  EXPECT_TRUE(entities.contains({4, 5, 6}));
  // Position (1, 2, 3) now stands in both lists. Duplicates are looked for across the two names
  // together, not within each list.
  withEntities.set("TileEntities", listOf(NBTTag::compound, {entity(1, 2, 3)}));
  EXPECT_EQ(failure([&] { blockEntitiesByPosition(withEntities, 0, 0); }),
            TestingSupport::malformedFailure(WorldFault::blockEntities));

  CellMap<MinecraftBlockEntityData> placed;
  // x = -1 belongs to chunk -1, because the division rounds toward negative infinity; truncation
  // would put it in chunk 0. With 16 falling in chunk 1, only the entry at z = 15 is left for
  // chunk (0, 0).
  placed.insertOrAssign({-1, 0, 0}, MinecraftBlockEntityData{1, "a", 0});
  placed.insertOrAssign({0, 0, 15}, MinecraftBlockEntityData{1, "b", 0});
  placed.insertOrAssign({16, 0, 0}, MinecraftBlockEntityData{1, "c", 0});
  EXPECT_EQ(blockEntitiesInChunk(placed, 0, 0).size(), 1u);
  EXPECT_TRUE(blockEntitiesInChunk(placed, -1, 0).contains({-1, 0, 0}));
  const auto moved = offsetBlockEntities(placed, -0.5, 64.2, 1.0);
  EXPECT_EQ(moved.size(), 3u);
  for (const auto& [position, data] : moved) {
    // The entry is recognised by its data, so the test does not depend on the map's order. The
    // offset is floored to (-1, 64, 1), which takes (-1, 0, 0) to (-2, 64, 1); truncating -0.5
    // would leave x at -1.
    if (data.nbt == "a") {
      EXPECT_EQ(position, (V3i{-2, 64, 1}));
    }
  }
  EXPECT_TRUE(offsetBlockEntities({}, 1, 2, 3).empty());
  // Height decides first: y 64 comes before y 70, although its z of 9 is larger than 1.
  std::vector<V3i> order{{5, 70, 1}, {0, 64, 9}};
  std::sort(order.begin(), order.end(), precedesInBlockEntityOrder);
  EXPECT_EQ(order.front(), (V3i{0, 64, 9}));
}

// The layout a chunk keeps its data in is the one its root's data version says: a "Level" tag
// beside a newer chunk's data is no part of it.
TEST(ChunkPartsTest, TheDataVersionSaysWhereTheDataIs) {
  const JavaNBT level = JavaNBT::ofCompound(compoundOf({{"xPos", JavaNBT::ofInt(3)}}));
  // The limit is 2842 itself, which already counts as the newer layout, and a missing version
  // counts as older. Even in an older chunk a "Level" that is no compound is passed over and the
  // root is used.
  const struct {
    const char* name;
    std::optional<JavaNBT> dataVersion;
    std::optional<JavaNBT> level;
    bool inLevel;
  } rows[] = {
      {"an older chunk", JavaNBT::ofInt(2730), level, true},
      {"a chunk before data versions", std::nullopt, level, true},
      {"an older chunk whose Level is no compound", JavaNBT::ofInt(2730), JavaNBT::ofInt(1), false},
      {"the first chunk of the newer layout", JavaNBT::ofInt(2842), level, false},
      {"a newer chunk, its data version a short", JavaNBT::ofShort(5023), level, false},
      {"a newer chunk with a Level int", JavaNBT::ofInt(5023), JavaNBT::ofInt(1), false},
      {"a newer chunk", JavaNBT::ofInt(4440), std::nullopt, false},
  };
  for (const auto& row : rows) {
    JavaNBTCompound root;
    if (row.dataVersion) root.set("DataVersion", *row.dataVersion);
    if (row.level) root.set("Level", *row.level);
    // Addresses are compared, so the function must return the compound inside the root and not an
    // equal copy. "Level" is looked up only where a row expects it, since other rows may have
    // none.
    EXPECT_EQ(&chunkDataCompound(root), row.inLevel ? root.find("Level")->compoundValue() : &root) << row.name;
  }
}

// The word-at-a-time test of packed indices against the plain one, index by index, for every
// width a palette can need: each index in turn set to the palette's last entry and to its count;
// the bits above the last field of a word and the fields past index 4,095 never count.
TEST(ChunkSectionsTest, PaddedIndicesBelowAgreesWithEveryIndexRead) {
  for (int bits = 4; bits <= 12; ++bits) {
    SCOPED_TRACE(bits);
    const std::size_t perWord = 64 / static_cast<std::size_t>(bits);
    // At 5 bits these are 17, the smallest palette that needs the width, and 31. A count of 32
    // could not be used, because the index equal to the count must itself fit in the field to be
    // refused below.
    for (const std::size_t count : {std::size_t{1} << (bits - 1) | 1, (std::size_t{1} << bits) - 1}) {
      SCOPED_TRACE(count);
      // 37 shares no factor with the 5 to 16 fields a word can hold, so the 111 sampled indices
      // reach every field position without trying all 4096.
      for (std::size_t index = 0; index < 4096; index += 37) {
        std::vector<int> indices(4096, 0);
        indices[index] = static_cast<int>(count - 1);
        std::vector<std::int64_t> packed = packIndices(indices, bits, false);
        // Captures the packed words by reference, so each call converts their current content to
        // the unsigned type the check takes. The temporary vector lives until the call that uses
        // it has ended.
        const auto words = [&] {
          return std::vector<std::uint64_t>(packed.begin(), packed.end());
        };
        ASSERT_EQ(packed.size(), paddedWordCount(bits));
        EXPECT_TRUE(paddedIndicesBelow(words(), bits, count));
        // All other indices are 0, so this one field decides the result: count - 1 is the largest
        // value allowed and count the smallest refused.
        indices[index] = static_cast<int>(count);
        packed = packIndices(indices, bits, false);
        EXPECT_FALSE(paddedIndicesBelow(words(), bits, count)) << index;
      }
      // Set bits above the fields, and in the fields of the last word past index 4,095.
      std::vector<std::uint64_t> spare(paddedWordCount(bits), 0);
      // Widths 4 and 8 fill the word completely; there the shift would be by 64, which is
      // undefined. At 5 bits the fields end at bit 60 and the top four bits are set.
      if (perWord * static_cast<std::size_t>(bits) < 64) {
        for (std::uint64_t& word : spare) word = ~std::uint64_t{0} << (perWord * static_cast<std::size_t>(bits));
      }
      // At 5 bits 341 words hold 4092 indices, which leaves 4 in the last word, so its bits from
      // 20 upwards are set. At widths 4 and 8 the last word is full, and the condition again
      // avoids a shift by 64.
      const std::size_t lastFields = 4096 - (spare.size() - 1) * perWord;
      if (lastFields < perWord) spare.back() |= ~std::uint64_t{0} << (lastFields * static_cast<std::size_t>(bits));
      // Every real index is 0, so the answer must be true. Reading one of the set fields as an
      // index would give the width's largest value, which is never below the count.
      EXPECT_TRUE(paddedIndicesBelow(spare, bits, count));
    }
  }
}

}  // namespace
}  // namespace Tessaria
