/*
 * Feeds chunk payloads to the decoder and compares the sections, height range, top blocks, block
 * entities and failure texts with what went in. Payloads are built as compound trees in a newer
 * and an older layout and then encoded, written out byte by byte, cut from a whole one or read
 * from seed files. Where blocks are compared, the expected ones come from the palette and indices
 * the payload was built from, so a slip in bit unpacking or cell order shows up as a wrong block.
 * Refusals are checked by their fault and by their detail text.
 */
#include "worlds/preview/direct_chunk.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nbt/nbt_writer.hpp"
#include "support/java_world_writer.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;

std::string encode(const JavaNBTCompound& root) { return NBTWriter::encodeRoot(root, false); }

// Returns the detail text of the refusal and checks its fault on the way. An empty result means
// that decoding went through, which is why callers compare against "" or look for a prefix. An
// exception of another type is not caught and fails the test.
std::string failureDetail(std::string_view payload, WorldFault reason = WorldFault::chunkData) {
  try {
    MinecraftDirectChunk::decode(payload);
  } catch (const MinecraftWorldError& failure) {
    EXPECT_EQ(failure.reason(), reason);
    return failure.detail();
  }
  return "";
}

std::vector<std::string> fivePalette() {
  return {"minecraft:air", "minecraft:stone", "minecraft:dirt", "minecraft:oak_log[axis=y]",
          "minecraft:water[level=0]"};
}

// One palette index per cell, in the order y, z, x with x fastest. The factor 7 shares no divisor
// with 5 or 17, the moduli used here, so every palette entry occurs; i / 256 adds the layer
// number. With modulo 5, cell 1 gets 7 % 5 = 2 and cell 256, the first of layer 1, gets (1792 + 1)
// % 5 = 3.
std::vector<int> patternIndices(int modulo) {
  std::vector<int> indices(4096);
  for (int i = 0; i < 4096; ++i) indices[static_cast<std::size_t>(i)] = (i * 7 + i / 256) % modulo;
  return indices;
}

TEST(DirectChunkTest, BothLayoutsDecodeToTheSameSections) {
  const auto palette = fivePalette();
  const auto indices = patternIndices(5);
  const auto modern = MinecraftDirectChunk::decode(
      encode(modernChunk(0, 0, {modernSection(-1, palette, indices), modernSection(3, palette, indices)})));
  const auto legacy = MinecraftDirectChunk::decode(
      encode(legacyChunk(0, 0, {legacySection(-1, palette, indices), legacySection(3, palette, indices)})));
  ASSERT_EQ(modern.sections.size(), 2u);
  ASSERT_EQ(legacy.sections.size(), 2u);
  EXPECT_TRUE(modern.sections.at(3).padded);
  // Section −1 covers y −16 to −1, so the loop also checks that negative heights find their
  // section and the right layer within it.
  for (const std::int64_t sectionY : {-1, 3}) {
    EXPECT_EQ(modern.sections.at(sectionY).palette, legacy.sections.at(sectionY).palette);
    for (int i = 0; i < 4096; ++i) {
      // Takes the cell number apart: 4 bits of x, then 4 of z, then y. Cell 1000 is x 8, z 14, y
      // 3, since 3 · 256 + 14 · 16 + 8 = 1000.
      const int x = i & 15, z = (i >> 4) & 15, y = i >> 8;
      const BlockID expected(palette[static_cast<std::size_t>(indices[static_cast<std::size_t>(i)])]);
      // An assertion rather than an expectation, so that a wrong layout stops at its first bad
      // cell instead of reporting up to 4,096 of them.
      ASSERT_EQ(modern.block(x, sectionY * 16 + y, z), expected) << i;
      ASSERT_EQ(legacy.block(x, sectionY * 16 + y, z), expected) << i;
    }
  }
  // The range comes from whole sections: the lowest starts at −1 · 16 = −16 and the highest ends
  // at 3 · 16 + 15 = 63.
  EXPECT_EQ(modern.minY, -16);
  EXPECT_EQ(modern.maxY, 63);
  EXPECT_EQ(modern.dataVersion, 4440);
  EXPECT_EQ(legacy.dataVersion, 1343);
  // A height without a section, here far above the highest one, reads as air.
  EXPECT_EQ(modern.block(0, 200, 0), BlockID("minecraft:air"));
}

TEST(DirectChunkTest, PaletteFormsAndLimits) {
  const auto chunkWithPalette = [](JavaNBT palette) {
    JavaNBTCompound states;
    // A palette of two or more entries comes with its indices (all 0 here).
    if (const std::size_t count = palette.listValue()->size(); count >= 2 && count <= 4096) {
      states.set("data", JavaNBT::ofLongArray(std::vector<std::int64_t>(paddedWordCount(blockStateBits(count)), 0)));
    }
    // The palette's size has to be read before this line, because the move hands the list over.
    states.set("palette", std::move(palette));
    return encode(modernChunk(
        0, 0,
        {JavaNBT::ofCompound(compoundOf({{"Y", JavaNBT::ofByte(0)},
                                         {"block_states", JavaNBT::ofCompound(std::move(states))}}))}));
  };
  const auto strings = [](std::size_t count) {
    std::vector<JavaNBT> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back(nbtString("block_" + std::to_string(i)));
    return listOf(NBTTag::string, std::move(entries));
  };
  // A section has 4,096 cells and so cannot use more distinct states than that. A palette of
  // exactly that size is accepted, and one entry more is refused as a palette fault.
  const auto full = MinecraftDirectChunk::decode(chunkWithPalette(strings(4096)));
  EXPECT_EQ(full.sections.at(0).palette.size(), 4096u);
  EXPECT_EQ(full.sections.at(0).palette[5], BlockID("minecraft:block_5"));
  // Entries given as plain strings set this flag, as do an empty palette and a name under "id"
  // further down; the ordinary compound entry leaves it off.
  EXPECT_TRUE(full.requiresModernPaletteWriter);
  EXPECT_NE(failureDetail(chunkWithPalette(strings(4097)), WorldFault::sectionPalette), "");

  // A palette without entries is not an error: the whole section reads as air.
  const auto empty = MinecraftDirectChunk::decode(chunkWithPalette(strings(0)));
  EXPECT_TRUE(empty.requiresModernPaletteWriter);
  EXPECT_EQ(empty.block(3, 3, 3), BlockID("minecraft:air"));

  const auto single = MinecraftDirectChunk::decode(
      chunkWithPalette(listOf(NBTTag::compound, {paletteCompound("minecraft:grass_block[snowy=false]")})));
  // One entry needs no index data. The last cell of the section is read to show that the entry
  // fills it to the end.
  EXPECT_EQ(single.block(15, 15, 15), BlockID("minecraft:grass_block[snowy=false]"));
  EXPECT_FALSE(single.requiresModernPaletteWriter);

  // Names under "id" or an empty key, properties sorted, the namespace put in front.
  const auto idNamed = MinecraftDirectChunk::decode(chunkWithPalette(listOf(
      NBTTag::compound,
      {JavaNBT::ofCompound(compoundOf(
          {{"id", nbtString("oak_stairs")},
           {"Properties", JavaNBT::ofCompound(compoundOf({{"half", nbtString("top")},
                                                          {"facing", nbtString("east")}}))}}))})));
  EXPECT_EQ(idNamed.block(0, 0, 0), BlockID("minecraft:oak_stairs[facing=east,half=top]"));
  EXPECT_TRUE(idNamed.requiresModernPaletteWriter);

  // The first entry has properties but no name; the second has a name, but its property value is a
  // byte instead of a string.
  const std::vector<JavaNBT> broken = {
      JavaNBT::ofCompound(compoundOf({{"Properties", JavaNBT::ofCompound({})}})),
      JavaNBT::ofCompound(compoundOf(
          {{"Name", nbtString("stone")},
           {"Properties", JavaNBT::ofCompound(compoundOf({{"lit", JavaNBT::ofByte(1)}}))}})),
  };
  for (const JavaNBT& entry : broken) {
    EXPECT_NE(failureDetail(chunkWithPalette(listOf(NBTTag::compound, {entry})), WorldFault::sectionPalette), "");
  }
}

TEST(DirectChunkTest, OlderPackingDependsOnTheWordCount) {
  std::vector<std::string> palette;
  // Seventeen entries are the fewest that need 5 bits. As 64 is not a multiple of 5, the spanning
  // and the padded layout differ in length, which widths such as 4 bits would not show.
  for (int i = 0; i < 17; ++i) palette.push_back("minecraft:wool_" + std::to_string(i));
  const auto indices = patternIndices(17);
  struct Case {
    std::int32_t dataVersion;
    bool spanning;  // how the words are written
    std::size_t wordCount;
    bool padded;
  };
  // Spanning, 4,096 · 5 / 64 gives 320 words. Padded, a word holds 12 values and leaves 4 bits
  // unused, so 341 words take 4,092 values and the last 4 need word 342. At data version 2528 both
  // counts are accepted and the count tells the layout.
  for (const Case& c : {Case{2528, true, 320, false}, Case{2528, false, 342, true},
                        Case{2529, false, 342, true}}) {
    auto section = legacySection(0, palette, indices);
    JavaNBTCompound compound = *section.compoundValue();
    const auto words = packIndices(indices, 5, c.spanning);
    // Makes sure the words really have the layout the case names before the decoder's verdict on
    // them is judged.
    ASSERT_EQ(words.size(), c.wordCount);
    // Replaces the words that the section helper packed, so that each case decides the layout
    // itself.
    compound.set("BlockStates", JavaNBT::ofLongArray(words));
    const auto chunk = MinecraftDirectChunk::decode(
        encode(legacyChunk(0, 0, {JavaNBT::ofCompound(std::move(compound))}, c.dataVersion)));
    EXPECT_EQ(chunk.sections.at(0).padded, c.padded) << c.dataVersion << " " << c.wordCount;
    // The step of 97 is odd, so the 43 sampled cells move through all values of x and spread over
    // the layers.
    for (int i = 0; i < 4096; i += 97) {
      EXPECT_EQ(chunk.block(i & 15, i >> 8, (i >> 4) & 15),
                BlockID(palette[static_cast<std::size_t>(indices[static_cast<std::size_t>(i)])]));
    }
  }
  // Since 2529 the words are always padded: the spanning layout's count is a damaged section.
  auto section = legacySection(0, palette, indices);
  EXPECT_NE(failureDetail(encode(legacyChunk(0, 0, {section}, 2529)), WorldFault::sectionBlocks), "");
}

TEST(DirectChunkTest, RangeHeightsAndTopBlocks) {
  const auto stone = std::vector<std::string>{"minecraft:stone"};
  const auto sectionsAt = [&](int from, int to) {
    std::vector<JavaNBT> sections;
    for (int y = from; y <= to; ++y) sections.push_back(modernSection(y, stone, {}));
    return sections;
  };
  struct Case {
    int from, to;
    std::int64_t minY, maxY;
  };
  // A section y of 19 ends at 19 · 16 + 15 = 319. The last case shows that the bottom is not
  // simply the lowest section: section 2 starts at y 32, yet the range still begins at 0.
  for (const Case& c : {Case{-4, 19, -64, 319}, Case{0, 15, 0, 255}, Case{2, 5, 0, 95}}) {
    const auto chunk = MinecraftDirectChunk::decode(encode(modernChunk(0, 0, sectionsAt(c.from, c.to))));
    EXPECT_EQ(chunk.minY, c.minY);
    EXPECT_EQ(chunk.maxY, c.maxY);
  }
  // Without any section the range falls back to 0 to 255, and no column has a top block.
  const auto bare = MinecraftDirectChunk::decode(encode(modernChunk(0, 0, {})));
  EXPECT_EQ(bare.minY, 0);
  EXPECT_EQ(bare.maxY, 255);
  EXPECT_EQ(bare.topBlockY(0, 0), std::nullopt);

  // The stored heightmap wins over the blocks; a raw 0 is an empty column.
  std::vector<int> raw(256, 70);
  // Entry 1 is the column x 1, z 0. Its blocks are stone up to y 63 like the others, so an empty
  // result can only come from the stored 0.
  raw[1] = 0;
  JavaNBTCompound root = modernChunk(0, 0, sectionsAt(-4, 3));
  root.set("yPos", JavaNBT::ofInt(-4));
  root.set("Heightmaps", JavaNBT::ofCompound(compoundOf(
                             {{"WORLD_SURFACE", JavaNBT::ofLongArray(heightmapWords(raw))}})));
  const auto mapped = MinecraftDirectChunk::decode(encode(root));
  ASSERT_EQ(mapped.heights.size(), 256u);
  // A stored height counts from the bottom of the world and points one above the top block: −64 +
  // 70 − 1 = 5, while the blocks themselves reach 63.
  EXPECT_EQ(mapped.topBlockY(0, 0), 70 - 64 - 1);
  EXPECT_EQ(mapped.topBlockY(1, 0), std::nullopt);
  EXPECT_EQ(mapped.topBlockY(16 + 2, 0), 70 - 64 - 1);  // only the low four bits count

  // An empty height array is dropped rather than refused, and the top is then found from the
  // blocks: 3 · 16 + 15 = 63.
  root.set("Heightmaps", JavaNBT::ofCompound(compoundOf(
                             {{"WORLD_SURFACE", JavaNBT::ofLongArray(std::vector<std::int64_t>{})}})));
  const auto unmapped = MinecraftDirectChunk::decode(encode(root));
  EXPECT_TRUE(unmapped.heights.empty());
  EXPECT_EQ(unmapped.topBlockY(5, 5), 63);
}

TEST(DirectChunkTest, KeepsOnlyThePreviewBlockEntities) {
  const auto entity = [](std::string_view id, int x) {
    return JavaNBT::ofCompound(compoundOf({{"id", nbtString(id)},
                                           {"x", JavaNBT::ofInt(x)},
                                           {"y", JavaNBT::ofInt(64)},
                                           {"z", JavaNBT::ofInt(2)},
                                           {"Items", listOf(NBTTag::end, {})}}));
  };
  const std::vector<JavaNBT> entities = {entity("minecraft:banner", 1), entity("minecraft:chest", 2),
                                         entity("minecraft:decorated_pot", 3)};
  const auto chunk = MinecraftDirectChunk::decode(encode(modernChunk(0, 0, {}, 4440, entities)));
  // The banner and the pot are kept; the chest is dropped.
  ASSERT_EQ(chunk.previewBlockEntities.size(), 2u);
  const MinecraftBlockEntityData& banner = chunk.previewBlockEntities.at(V3i{1, 64, 2});
  EXPECT_EQ(banner.dataVersion, 4440);
  // The kept bytes form a root of their own: a compound tag followed by a name of length 0. The
  // explicit length 3 is needed because the text contains zero bytes.
  EXPECT_EQ(banner.nbt.substr(0, 3), std::string("\x0A\x00\x00", 3));
  EXPECT_TRUE(chunk.previewBlockEntities.contains(V3i{3, 64, 2}));
  // The cost counts the bytes of the two kept entities only; the chest adds nothing.
  EXPECT_EQ(chunk.byteCost, static_cast<std::int64_t>(
                                banner.nbt.size() + chunk.previewBlockEntities.at(V3i{3, 64, 2}).nbt.size()));

  JavaNBTCompound versionless = legacyChunk(0, 0, {});
  // Kept entities carry the chunk's data version, and a chunk that states none keeps no entities,
  // not even a banner.
  versionless.erase("DataVersion");
  versionless.set("TileEntities", listOf(NBTTag::compound, {entity("minecraft:banner", 1)}));
  EXPECT_TRUE(MinecraftDirectChunk::decode(encode(versionless)).previewBlockEntities.empty());
}

TEST(DirectChunkTest, HostilePayloadsFailWithThePosition) {
  // Root, a list "a" of element type 0 and count 3, the end tag.
  const std::string endList("\x0A\x00\x00\x09\x00\x01" "a" "\x00\x00\x00\x00\x03\x00", 13);
  // The list's count ends at byte 11, so position 12 means the refusal comes right after reading
  // it, before the end tag.
  EXPECT_EQ(failureDetail(endList), "NBT byte 12/13: The data of a chunk is damaged.");

  // A count larger than the whole payload fails before any element.
  const std::string hugeCount("\x0A\x00\x00\x07\x00\x01" "b" "\x00\x00\x10\x00\x00", 12);
  // The count asks for 4,096 bytes where a single one is left, and the position is again the one
  // directly after the count.
  EXPECT_EQ(failureDetail(hugeCount), "NBT byte 11/12: The data of a chunk is damaged.");

  // Lists nested 70 deep inside a skipped field.
  std::string nested("\x0A\x00\x00\x09\x00\x01" "c", 7);
  for (int i = 0; i < 70; ++i) nested += std::string("\x09\x00\x00\x00\x01", 5);
  nested += std::string("\x01\x00\x00\x00\x01\x05", 6);
  EXPECT_NE(failureDetail(nested), "");

  EXPECT_NE(failureDetail(""), "");
  // A root that is a string tag instead of a compound is refused as well.
  EXPECT_NE(failureDetail(std::string("\x08\x00\x00", 3)), "");

  // Every cut of a real chunk fails cleanly.
  const std::string whole = encode(modernChunk(0, 0, {modernSection(0, fivePalette(), patternIndices(5))}));
  // Every length tried is shorter than the whole, starting with the empty payload, so each lacks
  // at least the final end tag. The step of 61 lets the cuts fall at many different places within
  // the fields.
  for (std::size_t cut = 0; cut < whole.size(); cut += 61) {
    EXPECT_TRUE(failureDetail(whole.substr(0, cut)).starts_with("NBT byte ")) << cut;
  }
}

TEST(DirectChunkTest, PackedIndexRefusals) {
  const std::vector<std::uint64_t> words = {~std::uint64_t{0}, 0};
  // An index below 0 and bit widths of 0 and 32 are refused. With 4 bits a word holds 16 values,
  // so the two words end at index 31 and index 32 is refused too.
  EXPECT_EQ(packedPaletteIndex(-1, 4, words, true), std::nullopt);
  EXPECT_EQ(packedPaletteIndex(0, 0, words, true), std::nullopt);
  EXPECT_EQ(packedPaletteIndex(0, 32, words, true), std::nullopt);
  EXPECT_EQ(packedPaletteIndex(32, 4, words, true), std::nullopt);
  // The last 5-bit value of word 0 in the spanning layout reads 4 bits of word 0 and 1 of word 1.
  EXPECT_EQ(packedPaletteIndex(12, 5, words, false), 15);
  // With the second word gone, the missing fifth bit must not be taken as 0: the answer is no
  // value instead of 15.
  EXPECT_EQ(packedPaletteIndex(12, 5, std::vector<std::uint64_t>{~std::uint64_t{0}}, false),
            std::nullopt);
}

TEST(DirectChunkTest, FuzzSeedsDecode) {
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/fuzz/direct_chunk")) {
    // Binary mode keeps the bytes as stored; a text mode may translate line ends and so damage the
    // payload.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A seed that no longer decodes throws here and fails the test, so the seeds have to stay
    // valid chunks with at least one section.
    const auto chunk = MinecraftDirectChunk::decode(bytes);
    EXPECT_FALSE(chunk.sections.empty()) << entry.path();
  }
}

}  // namespace
}  // namespace Tessaria
