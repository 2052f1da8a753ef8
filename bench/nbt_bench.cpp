// NBT throughput on a chunk-like compound (long arrays, many small compounds and strings) and on
// string-heavy block entities, in both byte orders and as SNBT, and the tree's memory on the worst
// case: a 16 MiB list of empty compounds, reported as bytes of tree per input byte. The bytes that
// are read carry their compound keys in the game's order (unsorted), as real files do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "support/counting_allocator.hpp"
#include "support/nbt_game_order.hpp"

namespace Tessaria {
namespace {

// A null facing gives a compound with Name alone; otherwise a nested Properties compound with
// three strings is added, of which only facing varies between calls. Palettes built from this
// therefore mix flat entries with nested ones.
JavaNBT blockState(const std::string& name, const char* facing) {
  JavaNBTCompound state;
  state.set("Name", JavaNBT::ofString(name));
  if (facing != nullptr) {
    JavaNBTCompound properties;
    properties.set("facing", JavaNBT::ofString(facing));
    properties.set("half", JavaNBT::ofString("bottom"));
    properties.set("waterlogged", JavaNBT::ofString("false"));
    state.set("Properties", JavaNBT::ofCompound(std::move(properties)));
  }
  return JavaNBT::ofCompound(std::move(state));
}

// Roughly the shape of a Java region chunk: 24 sections with palettes and packed long arrays,
// light arrays, height maps and block entities.
JavaNBTCompound chunkFixture() {
  // The loop below runs y from -4 to 19, which gives 24 sections. Every section has the same
  // contents except for its Y byte.
  std::vector<JavaNBT> sections;
  for (int y = -4; y < 20; ++y) {
    // Eight entries per section: two plain blocks, four stairs that differ only in facing, then
    // two more plain blocks. Over 24 sections that makes 192 small palette compounds.
    std::vector<JavaNBT> palette;
    palette.push_back(blockState("minecraft:stone", nullptr));
    palette.push_back(blockState("minecraft:deepslate", nullptr));
    for (const char* facing : {"north", "south", "east", "west"}) {
      palette.push_back(blockState("minecraft:oak_stairs", facing));
    }
    palette.push_back(blockState("minecraft:iron_ore", nullptr));
    palette.push_back(blockState("minecraft:water", nullptr));
    JavaNBTCompound blockStates;
    blockStates.set("palette", JavaNBT::ofList(NBTTag::compound, std::move(palette)));
    std::vector<std::int64_t> data(256);
    // The product is taken in unsigned 64-bit arithmetic, so it wraps instead of overflowing as a
    // signed multiply could, and the fixture is the same in every run. Element 0 is 0, and later
    // elements spread over all eight bytes.
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<std::int64_t>(i * 0x9E3779B97F4A7C15ULL);
    blockStates.set("data", JavaNBT::ofLongArray(std::move(data)));
    JavaNBTCompound biomes;
    biomes.set("palette", JavaNBT::ofList(NBTTag::string, {JavaNBT::ofString("minecraft:plains"),
                                                           JavaNBT::ofString("minecraft:river")}));
    biomes.set("data", JavaNBT::ofLongArray({1, 2}));
    JavaNBTCompound section;
    // The cast loses nothing, since -4 to 19 fits a signed byte.
    section.set("Y", JavaNBT::ofByte(static_cast<std::int8_t>(y)));
    section.set("block_states", JavaNBT::ofCompound(std::move(blockStates)));
    section.set("biomes", JavaNBT::ofCompound(std::move(biomes)));
    // The two light arrays add 4096 bytes to each section, twice the 2048 bytes of its 256 longs,
    // so a good part of the encoded chunk is plain byte runs rather than elements whose byte order
    // matters.
    section.set("BlockLight", JavaNBT::ofByteArray(std::vector<std::uint8_t>(2048, 0x11)));
    section.set("SkyLight", JavaNBT::ofByteArray(std::vector<std::uint8_t>(2048, 0xFF)));
    sections.push_back(JavaNBT::ofCompound(std::move(section)));
  }
  std::vector<JavaNBT> entities;
  // 40 chests with 5 items each add 200 item compounds that hold only a few short values, the
  // counterpart to the bulk arrays above.
  for (int i = 0; i < 40; ++i) {
    JavaNBTCompound entity;
    entity.set("id", JavaNBT::ofString("minecraft:chest"));
    entity.set("x", JavaNBT::ofInt(i));
    entity.set("y", JavaNBT::ofInt(64));
    entity.set("z", JavaNBT::ofInt(-i));
    std::vector<JavaNBT> items;
    for (int slot = 0; slot < 5; ++slot) {
      JavaNBTCompound item;
      item.set("Slot", JavaNBT::ofByte(static_cast<std::int8_t>(slot)));
      item.set("id", JavaNBT::ofString("minecraft:diamond_sword"));
      item.set("count", JavaNBT::ofInt(1));
      items.push_back(JavaNBT::ofCompound(std::move(item)));
    }
    entity.set("Items", JavaNBT::ofList(NBTTag::compound, std::move(items)));
    entities.push_back(JavaNBT::ofCompound(std::move(entity)));
  }
  JavaNBTCompound heightmaps;
  for (const char* name : {"MOTION_BLOCKING", "OCEAN_FLOOR", "WORLD_SURFACE"}) {
    // The eight bytes of the value all differ, so the two byte orders encode these arrays
    // differently.
    heightmaps.set(name, JavaNBT::ofLongArray(std::vector<std::int64_t>(37, 0x0102030405060708LL)));
  }
  JavaNBTCompound root;
  root.set("DataVersion", JavaNBT::ofInt(4671));
  root.set("xPos", JavaNBT::ofInt(3));
  root.set("zPos", JavaNBT::ofInt(-7));
  root.set("Status", JavaNBT::ofString("minecraft:full"));
  root.set("sections", JavaNBT::ofList(NBTTag::compound, std::move(sections)));
  root.set("block_entities", JavaNBT::ofList(NBTTag::compound, std::move(entities)));
  root.set("Heightmaps", JavaNBT::ofCompound(std::move(heightmaps)));
  return root;
}

// Text lines as the game stores them: JSON text components.
JavaNBT textComponent(const std::string& text) {
  // The text is pasted between the quotes without escaping, so it must hold no quote or backslash
  // to stay valid JSON; the callers here pass only letters, digits, spaces and hyphens. "Book 1-0"
  // becomes {"text":"Book 1-0","color":"dark_blue"}.
  return JavaNBT::ofString("{\"text\":\"" + text + "\",\"color\":\"dark_blue\"}");
}

// The front gets four lines that name the line and the sign, so they differ across the fixture.
// Each back line is a two-character string, just a pair of quotes, which is JSON for an empty
// text, so a sign mixes longer strings with very short ones.
JavaNBT signText(int sign, bool front) {
  std::vector<JavaNBT> messages;
  for (int line = 0; line < 4; ++line) {
    messages.push_back(
        front ? textComponent("Line " + std::to_string(line) + " of sign " + std::to_string(sign))
              : JavaNBT::ofString("\"\""));
  }
  JavaNBTCompound text;
  text.set("messages", JavaNBT::ofList(NBTTag::string, std::move(messages)));
  text.set("color", JavaNBT::ofString("black"));
  text.set("has_glowing_text", JavaNBT::ofByte(0));
  return JavaNBT::ofCompound(std::move(text));
}

JavaNBT namedBook(int chest, int slot) {
  // The suffix keeps names, titles and pages distinct from book to book: chest 1, slot 2 gives
  // "1-2", and with it "Ledger 1-2" and "Book 1-2". The two lore lines are the same in every book.
  const std::string suffix = std::to_string(chest) + "-" + std::to_string(slot);
  JavaNBTCompound title;
  title.set("raw", JavaNBT::ofString("Ledger " + suffix));
  std::vector<JavaNBT> pages;
  // Each page is a compound of its own around a single string, so the string data also comes with
  // nesting.
  for (int page = 0; page < 2; ++page) {
    JavaNBTCompound raw;
    raw.set("raw", textComponent("Page " + std::to_string(page) + " of the ledger " + suffix));
    pages.push_back(JavaNBT::ofCompound(std::move(raw)));
  }
  JavaNBTCompound content;
  content.set("title", JavaNBT::ofCompound(std::move(title)));
  content.set("author", JavaNBT::ofString("Quartermaster " + std::to_string(chest)));
  content.set("pages", JavaNBT::ofList(NBTTag::compound, std::move(pages)));
  JavaNBTCompound components;
  components.set("minecraft:custom_name", textComponent("Book " + suffix));
  components.set("minecraft:lore",
                 JavaNBT::ofList(NBTTag::string, {textComponent("Kept in the east wing"),
                                                  textComponent("Do not remove")}));
  components.set("minecraft:written_book_content", JavaNBT::ofCompound(std::move(content)));
  JavaNBTCompound item;
  item.set("Slot", JavaNBT::ofByte(static_cast<std::int8_t>(slot)));
  item.set("id", JavaNBT::ofString("minecraft:written_book"));
  item.set("count", JavaNBT::ofInt(1));
  item.set("components", JavaNBT::ofCompound(std::move(components)));
  return JavaNBT::ofCompound(std::move(item));
}

// String-heavy data: the block entities of a structure, signs with four lines of text on each side
// and chests of named, written books.
JavaNBTCompound stringFixture() {
  std::vector<JavaNBT> entities;
  // Even indices become signs and odd ones chests of three books: 300 signs, 300 chests and 900
  // books.
  for (int i = 0; i < 600; ++i) {
    JavaNBTCompound entity;
    // The index is laid out on a 32 by 32 layer, so no two entities share a position: i = 599
    // gives x = 23, z = 18. A layer holds 1024 entities, so y stays 64 for all 600.
    entity.set("x", JavaNBT::ofInt(i % 32));
    entity.set("y", JavaNBT::ofInt(64 + i / 1024));
    entity.set("z", JavaNBT::ofInt(i / 32));
    entity.set("keepPacked", JavaNBT::ofByte(0));
    if (i % 2 == 0) {
      entity.set("id", JavaNBT::ofString("minecraft:oak_sign"));
      entity.set("is_waxed", JavaNBT::ofByte(0));
      entity.set("front_text", signText(i, true));
      entity.set("back_text", signText(i, false));
    } else {
      entity.set("id", JavaNBT::ofString("minecraft:chest"));
      entity.set("CustomName", textComponent("Archive " + std::to_string(i)));
      std::vector<JavaNBT> items;
      for (int slot = 0; slot < 3; ++slot) items.push_back(namedBook(i, slot));
      entity.set("Items", JavaNBT::ofList(NBTTag::compound, std::move(items)));
    }
    entities.push_back(JavaNBT::ofCompound(std::move(entity)));
  }
  JavaNBTCompound root;
  root.set("DataVersion", JavaNBT::ofInt(4671));
  root.set("block_entities", JavaNBT::ofList(NBTTag::compound, std::move(entities)));
  return root;
}

// A read includes the tree's teardown. The counters give the allocations of one read and the
// bytes its tree holds.
void readBytes(benchmark::State& state, const std::string& bytes, bool littleEndian) {
  std::size_t allocations = 0;
  std::size_t treeBytes = 0;
  for (auto _ : state) {
    // Both snapshots come before the reader is constructed, so whatever it allocates counts as
    // part of the read. The tree of the previous pass is already destroyed at this point, so it
    // does not shift the baseline.
    const std::size_t allocationsBefore = countedAllocations.load();
    const std::size_t liveBefore = countedLiveBytes.load();
    NBTReader reader(bytes, littleEndian);
    JavaNBTCompound tree = reader.readRootCompound();
    allocations = countedAllocations.load() - allocationsBefore;
    // This must be read while the tree is still in scope, as its memory is released at the end of
    // the pass. Both figures are overwritten on each pass, so the counters report the last one.
    treeBytes = countedLiveBytes.load() - liveBefore;
    benchmark::DoNotOptimize(tree);
  }
  // Throughput is measured in encoded input bytes, not in bytes of the tree.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["input_bytes"] = static_cast<double>(bytes.size());
  state.counters["allocations_per_read"] = static_cast<double>(allocations);
  state.counters["tree_bytes"] = static_cast<double>(treeBytes);
}

// The fixture is built and encoded once, as the argument, before the timed loop starts. The same
// flag has to go to the encoder and to the reader, or the lengths in the data would be read in the
// wrong byte order.
void BM_ReadChunkBigEndian(benchmark::State& state) {
  readBytes(state, TestingSupport::encodeRootInGameOrder(chunkFixture(), false), false);
}
void BM_ReadChunkLittleEndian(benchmark::State& state) {
  readBytes(state, TestingSupport::encodeRootInGameOrder(chunkFixture(), true), true);
}
void BM_ReadStringsBigEndian(benchmark::State& state) {
  readBytes(state, TestingSupport::encodeRootInGameOrder(stringFixture(), false), false);
}
void BM_ReadStringsLittleEndian(benchmark::State& state) {
  readBytes(state, TestingSupport::encodeRootInGameOrder(stringFixture(), true), true);
}

// The caller's tree is built before timing and only read here. A pass covers the encoding and also
// the allocation and release of the output string.
void writeTree(benchmark::State& state, const JavaNBTCompound& tree, bool littleEndian) {
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = NBTWriter::encodeRoot(tree, littleEndian);
    // The encoded length is known only after a write. The tree does not change, so the last length
    // stands for every pass in the byte count below.
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_WriteChunkBigEndian(benchmark::State& state) { writeTree(state, chunkFixture(), false); }
void BM_WriteChunkLittleEndian(benchmark::State& state) { writeTree(state, chunkFixture(), true); }
void BM_WriteStringsBigEndian(benchmark::State& state) { writeTree(state, stringFixture(), false); }

// The rate counts characters of SNBT text, not binary NBT, so it does not compare directly with
// the read and write figures for the same chunk.
void BM_PrintChunkSNBT(benchmark::State& state) {
  const JavaNBTCompound chunk = chunkFixture();
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = snbtText(chunk);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ParseChunkSNBT(benchmark::State& state) {
  const std::string text = snbtText(chunkFixture());
  // The parsed result is a temporary that dies within the statement, so its teardown is timed, as
  // in the binary reads.
  for (auto _ : state) benchmark::DoNotOptimize(parseSNBT(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The worst case of tree size per input byte: one list of empty compounds filling 16 MiB, each
// element a single end byte.
void BM_WorstCaseListOfEmptyCompounds(benchmark::State& state) {
  constexpr std::size_t inputBytes = 16 * 1024 * 1024;
  // The 12 bytes around the elements are the 7-byte header, the 4-byte element count and the final
  // end byte. That leaves 16,777,204 elements and makes the input exactly 16 MiB.
  const std::size_t count = inputBytes - 12;
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would stop at the first one.
  std::string bytes("\x0A\x00\x00\x09\x00\x00\x0A", 7);
  // Writes the count with its highest byte first, here 00 FF FF F4, to match the big-endian reader
  // below.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<char>((count >> shift) & 0xFF));
  // Each zero byte ends one empty compound of the list; the one pushed after them closes the root.
  bytes.append(count, '\0');
  bytes.push_back('\0');
  double peakPerByte = 0;
  double treePerByte = 0;
  for (auto _ : state) {
    const std::size_t baseline = countedLiveBytes.load();
    // Resetting the peak to the current level keeps the building of the input and earlier passes
    // out of this pass's figure. The input string is already live, so it is part of the baseline
    // and is subtracted from both results.
    countedPeakBytes.store(baseline);
    NBTReader reader(bytes, false);
    JavaNBTCompound root = reader.readRootCompound();
    // Taken while the root is alive, this is what remains after reading, whereas the peak also
    // covers memory held only during the read, such as old storage while a list grows.
    treePerByte =
        static_cast<double>(countedLiveBytes.load() - baseline) / static_cast<double>(bytes.size());
    peakPerByte =
        static_cast<double>(countedPeakBytes.load() - baseline) / static_cast<double>(bytes.size());
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["tree_bytes_per_input_byte"] = treePerByte;
  state.counters["peak_bytes_per_input_byte"] = peakPerByte;
}

BENCHMARK(BM_ReadChunkBigEndian);
BENCHMARK(BM_ReadChunkLittleEndian);
BENCHMARK(BM_ReadStringsBigEndian);
BENCHMARK(BM_ReadStringsLittleEndian);
BENCHMARK(BM_WriteChunkBigEndian);
BENCHMARK(BM_WriteChunkLittleEndian);
BENCHMARK(BM_WriteStringsBigEndian);
BENCHMARK(BM_PrintChunkSNBT);
BENCHMARK(BM_ParseChunkSNBT);
// One pass reads 16 MiB, so times are shown in milliseconds instead of the default nanoseconds.
BENCHMARK(BM_WorstCaseListOfEmptyCompounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
