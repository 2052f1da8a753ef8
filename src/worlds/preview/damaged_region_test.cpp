// Damaged region files through every Java read path: the store's chunk reader, its area read and
// the preview's loader. A damaged chunk is never read as data and costs only itself.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"
#include "platform/user_defaults.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/region_records.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using Case = MinecraftWorldError::Case;
using Key = MinecraftWorldChunkKey;

// Each chunk of the fixtures is filled at y 64 with a block of its own.
std::string blockOf(Key key) {
  static const char* const blocks[] = {"minecraft:stone", "minecraft:dirt", "minecraft:sand",
                                       "minecraft:gravel"};
  return blocks[key.x + 2 * key.z];
}

// The chunk's root as the game saves it (stating its position), filled at y 64..79.
JavaNBTCompound chunkAt(Key key) {
  return modernChunk(key.x, key.z, {modernSection(4, {blockOf(key)}, {})});
}

std::string nbtOf(Key key) { return NBTWriter::encodeRoot(chunkAt(key), false); }

const std::vector<Key> fixtureChunks = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

using KeySet = std::set<std::pair<std::int64_t, std::int64_t>>;
KeySet keys(const std::unordered_set<Key>& chunks) {
  KeySet result;
  for (const Key& key : chunks) result.emplace(key.x, key.z);
  return result;
}
bool holds(const KeySet& set, Key key) { return set.contains({key.x, key.z}); }

// A region holding the four chunks (zlib), written by our writer.
std::string ourRegion() {
  RegionWriter writer;
  for (const Key& key : fixtureChunks) writer.addChunk(key.x, key.z, chunkAt(key));
  return writer.bytes();
}

// The same four chunks as an outside writer saved them (tools/world-fixtures).
std::string outsideRegion() {
  return readWholeFile(fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/worlds/prismarine/region/r.0.0.mca");
}

// The chunk's payload, decompressed (the fixtures store zlib).
std::string chunkNBT(const std::string& region, Key key) {
  return inflateData(std::string_view(region).substr(recordStart(region, key) + 5, recordLength(region, key) - 1),
                     CompressionFormat::zlib, 1 << 24);
}

struct Fixture {
  std::string label;
  std::string bytes;
  // The chunks that read as damaged; every other one reads as its own.
  KeySet damaged;
  // What the store makes of the damaged ones: its chunk reader's error ("unreadableChunk",
  // "malformedNBT"), "nbt" where the NBT reader refuses the record, "contents" where the record
  // reads and the chunk's block-entity list is refused.
  std::string storeRefusal = "unreadableChunk";
};

// The chunk's NBT read, changed by `edit`, encoded again with `from` (once) replaced by `to`, and
// written back zlib-compressed in its own sectors: spoils that no NBT writer makes.
void rewriteChunk(std::string& bytes, Key key, const std::function<void(JavaNBTCompound&)>& edit,
                  const std::string& from = {}, const std::string& to = {}) {
  const std::string nbt = chunkNBT(bytes, key);
  NBTReader reader(nbt, false);
  JavaNBTCompound root = reader.readNextRootCompound();
  edit(root);
  std::string encoded = NBTWriter::encodeRoot(root, false);
  if (!from.empty()) {
    const std::size_t at = encoded.find(from);
    ASSERT_NE(at, std::string::npos);
    encoded.replace(at, from.size(), to);
  }
  replaceRecord(bytes, key, 2, deflateData(encoded, CompressionFormat::zlib));
}

// A chest's block entity at (x, y, z) with one more entry "zz" (int 7), which a spoil replaces.
JavaNBT chestAt(std::int64_t x, std::int64_t y, std::int64_t z) {
  return JavaNBT::ofCompound(compoundOf({{"id", JavaNBT::ofString("minecraft:chest")},
                                         {"x", JavaNBT::ofInt(static_cast<std::int32_t>(x))},
                                         {"y", JavaNBT::ofInt(static_cast<std::int32_t>(y))},
                                         {"z", JavaNBT::ofInt(static_cast<std::int32_t>(z))},
                                         {"\xC3\xA9", JavaNBT::ofInt(1)},
                                         {"zz", JavaNBT::ofInt(7)}}));
}
JavaNBT entityList(std::vector<JavaNBT> elements) { return TestingSupport::listOf(NBTTag::compound, std::move(elements)); }
const std::string zzEntry("\x03\x00\x02zz\x00\x00\x00\x07", 9);

// Each spoil of a sound region, at the level of its bytes, so that it applies to the regions of
// any writer.
std::vector<Fixture> fixtures(const std::string& writer, const std::string& sound) {
  const auto spoiled = [&](const std::function<void(std::string&)>& spoil) {
    std::string bytes = sound;
    spoil(bytes);
    return bytes;
  };
  const std::uint32_t length = recordLength(sound, {1, 0});
  return {
      {writer + ": sound", sound, {}},
      // Chunk (1, 1)'s entry points at chunk (0, 0)'s sectors: either may hold the other's data.
      {writer + ": overlapping sectors",
       spoiled([](std::string& bytes) { bytes.replace(4 * regionEntryOf({1, 1}), 4, bytes.substr(0, 4)); }),
       {{0, 0}, {1, 1}}},
      // Chunk (1, 1)'s own sectors hold chunk (0, 0)'s record, as a copied record leaves it.
      {writer + ": another chunk's data",
       spoiled([](std::string& bytes) {
         bytes.replace(recordStart(bytes, {1, 1}), 4096, bytes.substr(recordStart(bytes, {0, 0}), 4096));
       }),
       {{1, 1}}},
      {writer + ": truncated zlib stream",
       spoiled([&](std::string& bytes) { setRecordLength(bytes, {1, 0}, length / 2); }), {{1, 0}},
       "malformedNBT"},
      // Chunk (1, 0)'s NBT as no writer leaves it: refused by the store as a whole, or its
      // block-entity list refused by the area read and the edit.
      {writer + ": block_entities an int",
       spoiled([](std::string& bytes) {
         rewriteChunk(bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("block_entities", JavaNBT::ofInt(3)); });
       }),
       {{1, 0}}, "contents"},
      {writer + ": block_entities a compound",
       spoiled([](std::string& bytes) {
         rewriteChunk(bytes, {1, 0}, [](JavaNBTCompound& root) {
           root.set("block_entities", JavaNBT::ofCompound(compoundOf({{"x", JavaNBT::ofInt(19)}})));
         });
       }),
       {{1, 0}}, "contents"},
      {writer + ": TileEntities a string",
       spoiled([](std::string& bytes) {
         rewriteChunk(bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("TileEntities", JavaNBT::ofString("chest")); });
       }),
       {{1, 0}}, "contents"},
      {writer + ": a block entity above every world's height",
       spoiled([](std::string& bytes) {
         rewriteChunk(bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("block_entities", entityList({chestAt(19, 5000, 5)})); });
       }),
       {{1, 0}}, "contents"},
      {writer + ": a key twice in a block entity",
       spoiled([](std::string& bytes) {
         rewriteChunk(
             bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("block_entities", entityList({chestAt(19, 64, 5)})); },
             zzEntry, std::string("\x03\x00\x01x\x00\x00\x00\x13", 8));
       }),
       {{1, 0}}, "nbt"},
      {writer + ": two keys of a block entity that are one after NFC",
       spoiled([](std::string& bytes) {
         rewriteChunk(
             bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("block_entities", entityList({chestAt(19, 64, 5)})); },
             zzEntry, std::string("\x03\x00\x03" "e\xCC\x81" "\x00\x00\x00\x02", 10));
       }),
       {{1, 0}}, "nbt"},
      {writer + ": a key twice at the chunk's root",
       spoiled([](std::string& bytes) {
         rewriteChunk(
             bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("zz", JavaNBT::ofInt(7)); }, zzEntry,
             std::string("\x03\x00\x04xPos\x00\x00\x00\x01\x03\x00\x04zPos\x00\x00\x00\x00", 18));
       }),
       {{1, 0}}, "nbt"},
      {writer + ": text that is no modified UTF-8",
       spoiled([](std::string& bytes) {
         rewriteChunk(
             bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("block_entities", entityList({chestAt(19, 64, 5)})); },
             "minecraft:chest", "minecraft:\xFFhest");
       }),
       {{1, 0}}, "nbt"},
      {writer + ": a long xPos naming another chunk",
       spoiled([](std::string& bytes) {
         rewriteChunk(bytes, {1, 0}, [](JavaNBTCompound& root) { root.set("xPos", JavaNBT::ofLong(5)); });
       }),
       {{1, 0}}},
      // The store reads a chunk of the older layout by its "Level" compound's fields alone.
      {writer + ": an older chunk whose Level compound names another chunk",
       spoiled([](std::string& bytes) {
         rewriteChunk(bytes, {1, 0}, [](JavaNBTCompound& root) {
           root.set("DataVersion", JavaNBT::ofInt(2730));
           root.set("Level", JavaNBT::ofCompound(compoundOf({{"xPos", JavaNBT::ofShort(7)}})));
         });
       }),
       {{1, 0}}},
      // Bytes after the stream, as some writers leave them to the end of the record.
      {writer + ": zlib followed by padding",
       spoiled([&](std::string& bytes) {
         const std::size_t end = recordStart(bytes, {1, 0}) + 4 + length;
         bytes.replace(end, 300, std::string(300, '\0'));
         setRecordLength(bytes, {1, 0}, length + 300);
       }),
       {}},
      {writer + ": gzip followed by other bytes",
       spoiled([](std::string& bytes) {
         replaceRecord(bytes, {0, 1}, 1,
                       deflateData(chunkNBT(bytes, {0, 1}), CompressionFormat::gzip) + "bytes of no stream");
       }),
       {}},
  };
}

std::vector<Fixture> allFixtures() {
  std::vector<Fixture> all = fixtures("ours", ourRegion());
  for (Fixture& fixture : fixtures("outside writer", outsideRegion())) all.push_back(std::move(fixture));
  return all;
}

// A chunk of a region of its own beside the damaged one, as a world's other regions are.
const Key neighbour{-1, 0};
JavaNBTCompound neighbourChunk() {
  return modernChunk(neighbour.x, neighbour.z, {modernSection(4, {"minecraft:oak_planks"}, {})});
}
std::string blockAt(Key key) { return key.x == neighbour.x ? "minecraft:oak_planks" : blockOf(key); }

class DamagedRegionTest : public ::testing::Test {
 protected:
  void write(const std::string& bytes) { writeBytes(regionFolder() / "r.0.0.mca", bytes); }
  fs::path regionFolder() const { return scratch.path() / "region"; }
  // The blocks at y 64 of the region's four chunks, through the store.
  JavaAreaRead readArea() {
    AABBInt box;
    box.include(neighbour.x * 16, 64, 0);
    box.include(31, 64, 31);
    return store.readArea(scratch.path(), "minecraft:overworld", box, 384);
  }
  // The four chunks through a fresh preview loader (their rectangle without its margin).
  MinecraftDirectWorldData loadPreview() const {
    MinecraftDirectWorldLoader loader;
    MinecraftDirectPreviewContext context;
    context.regionDirectory = regionFolder();
    context.bounds.min = V3i{neighbour.x * 16 + 2, 0, 2};
    context.bounds.max = V3i{29, 0, 29};
    return loader.load(context);
  }

  ScratchFolder scratch{"damaged-region"};
  UserDefaults defaults{scratch.path() / "defaults.json"};
  MinecraftJavaWorldStore store{{scratch.path(), scratch.path(), &defaults}};
};

TEST_F(DamagedRegionTest, EveryReadPathReadsADamagedChunkAsDamagedAndTheOthersWhole) {
  const std::vector<Fixture> cases = allFixtures();
  ASSERT_EQ(cases.size(), 32u);
  for (const Fixture& fixture : cases) {
    SCOPED_TRACE(fixture.label);
    write(fixture.bytes);

    // The store's chunk reader.
    for (const Key& key : fixtureChunks) {
      SCOPED_TRACE(std::to_string(key.x) + ", " + std::to_string(key.z));
      RegionFileCache cache;
      std::optional<JavaNBTCompound> root;
      std::string refusal;
      try {
        root = MinecraftJavaWorldStore::readChunk(key.x, key.z, regionFolder(), cache);
      } catch (const MinecraftWorldError& error) {
        refusal = error.errorCase() == Case::unreadableChunk ? "unreadableChunk"
                  : error.errorCase() == Case::malformedNBT  ? "malformedNBT"
                                                             : "other";
      } catch (const MinecraftNBTError&) {
        refusal = "nbt";
      }
      if (root && worldErrorCase([&] { checkBlockEntityList(*root, key.x, key.z); }) == Case::malformedNBT) {
        refusal = "contents";
      }
      if (holds(fixture.damaged, key)) {
        EXPECT_EQ(refusal, fixture.storeRefusal);
      } else {
        ASSERT_EQ(refusal, "");
        ASSERT_TRUE(root);
        EXPECT_FALSE(namesOtherChunk(*root, key.x, key.z));
        ASSERT_NE(root->find("xPos"), nullptr);
      }
    }

    // The area read: the damaged chunks are named, the others hold their blocks.
    const JavaAreaRead area = readArea();
    EXPECT_EQ(keys(area.damaged), fixture.damaged);
    std::size_t expectedBlocks = 0;
    for (const Key& key : fixtureChunks) {
      const BlockID* block = area.grid.blocks.find({key.x * 16 + 3, 64, key.z * 16 + 5});
      if (holds(fixture.damaged, key)) {
        EXPECT_EQ(block, nullptr);
        EXPECT_FALSE(area.chunks.contains(key));
      } else {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->raw(), blockOf(key));
        expectedBlocks += 256;
      }
    }
    EXPECT_EQ(area.grid.blocks.size(), expectedBlocks);

    // The preview's loader: the same chunks damaged, the others loaded as their own.
    const MinecraftDirectWorldData data = loadPreview();
    EXPECT_EQ(keys(data.damagedChunks), fixture.damaged);
    for (const Key& key : fixtureChunks) {
      const MinecraftDirectChunk* chunk = data.chunk(key);
      if (holds(fixture.damaged, key)) {
        EXPECT_EQ(chunk, nullptr);
      } else {
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->block(3, 64, 5).raw(), blockOf(key));
      }
    }
  }
}

// What a reader made of one chunk.
enum class Outcome { read, absent, damaged };

const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::read: return "read";
    case Outcome::absent: return "absent";
    case Outcome::damaged: return "damaged";
  }
  return "?";
}

// A region header's faults, and a record kept in a missing external file, read alike by the
// store's chunk reader, its area read and the preview's loader: one outcome per chunk, written in
// the table; every other chunk, and the region beside it, read exactly.
//
// Entries the game drops (into the header, past the end of a file cut short, every entry of a file
// shorter than its header) hold no chunk: absent, so the placement screen calls them unsaved. A
// record whose data is lost where it is said to be (an external file that is not there) is
// damaged.
TEST_F(DamagedRegionTest, HeaderFaultsReadAlikeOnEveryPath) {
  RegionWriter beside;
  beside.addChunk(neighbour.x, neighbour.z, neighbourChunk());
  writeBytes(regionFolder() / regionFileName(neighbour.x, neighbour.z), beside.bytes());

  struct Row {
    std::string label;
    std::string bytes;
    // The outcome of every chunk not listed is `read`.
    std::vector<std::pair<Key, Outcome>> outcomes;
  };
  std::vector<Row> rows;
  for (const auto& [writer, sound] : {std::pair<std::string, std::string>{"ours", ourRegion()},
                                      {"outside writer", outsideRegion()}}) {
    const auto spoiled = [&](const std::function<void(std::string&)>& spoil) {
      std::string bytes = sound;
      spoil(bytes);
      return bytes;
    };
    const auto setEntry = [](std::string& bytes, Key key, std::uint32_t offset, std::uint8_t count) {
      const std::size_t at = 4 * regionEntryOf(key);
      bytes[at] = static_cast<char>(offset >> 16);
      bytes[at + 1] = static_cast<char>(offset >> 8);
      bytes[at + 2] = static_cast<char>(offset);
      bytes[at + 3] = static_cast<char>(count);
    };
    const std::vector<std::pair<Key, Outcome>> allAbsent = {{{0, 0}, Outcome::absent},
                                                            {{1, 0}, Outcome::absent},
                                                            {{0, 1}, Outcome::absent},
                                                            {{1, 1}, Outcome::absent}};
    rows.push_back({writer + ": sound", sound, {}});
    // The external-file flag on chunk (1, 0)'s record, and no "c.1.0.mcc" beside the region.
    rows.push_back({writer + ": record in a missing external file",
                    spoiled([](std::string& bytes) { bytes[recordStart(bytes, {1, 0}) + 4] = '\x82'; }),
                    {{{1, 0}, Outcome::damaged}}});
    rows.push_back({writer + ": empty region file", "", allAbsent});
    rows.push_back({writer + ": region cut to its location table", sound.substr(0, 4096), allAbsent});
    rows.push_back({writer + ": region cut inside the timestamp table", sound.substr(0, 6000), allAbsent});
    const auto sectors = static_cast<std::uint32_t>(sound.size() / 4096);
    rows.push_back({writer + ": entry past the end of the file",
                    spoiled([&](std::string& bytes) { setEntry(bytes, {1, 1}, sectors + 3, 1); }),
                    {{{1, 1}, Outcome::absent}}});
    rows.push_back({writer + ": entry at the file's end",
                    spoiled([&](std::string& bytes) { setEntry(bytes, {1, 1}, sectors, 1); }),
                    {{{1, 1}, Outcome::absent}}});
    rows.push_back({writer + ": entry in the timestamp table",
                    spoiled([&](std::string& bytes) { setEntry(bytes, {0, 1}, 1, 1); }),
                    {{{0, 1}, Outcome::absent}}});
    // An entry the game drops claims no sectors: the chunk it overlaps reads.
    rows.push_back({writer + ": entry over the header and the first record",
                    spoiled([&](std::string& bytes) {
                      setEntry(bytes, {0, 1}, 1, static_cast<std::uint8_t>(regionLocation(bytes, regionEntryOf({0, 0})).sectorOffset));
                    }),
                    {{{0, 1}, Outcome::absent}}});
  }

  // One row per case and reader: label, chunk, what the store, the area read and the preview made
  // of it. They must agree with each other and with the table.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    write(row.bytes);
    const JavaAreaRead area = readArea();
    const MinecraftDirectWorldData data = loadPreview();
    std::vector<Key> keysRead = fixtureChunks;
    keysRead.push_back(neighbour);
    for (const Key& key : keysRead) {
      SCOPED_TRACE(std::to_string(key.x) + ", " + std::to_string(key.z));
      Outcome expected = Outcome::read;
      for (const auto& [listed, outcome] : row.outcomes) {
        if (listed.x == key.x && listed.z == key.z) expected = outcome;
      }

      RegionFileCache cache;
      std::optional<JavaNBTCompound> root;
      Outcome store = Outcome::read;
      try {
        root = MinecraftJavaWorldStore::readChunk(key.x, key.z, regionFolder(), cache);
        if (!root) store = Outcome::absent;
      } catch (const MinecraftWorldError&) {
        store = Outcome::damaged;
      } catch (const MinecraftNBTError&) {
        store = Outcome::damaged;
      }
      const Outcome areaRead = area.damaged.contains(key) ? Outcome::damaged
                               : area.chunks.contains(key) ? Outcome::read
                                                           : Outcome::absent;
      const Outcome preview = data.damagedChunks.contains(key) ? Outcome::damaged
                              : data.chunk(key) != nullptr     ? Outcome::read
                                                               : Outcome::absent;
      EXPECT_EQ(nameOf(store), std::string(nameOf(expected))) << "store";
      EXPECT_EQ(nameOf(areaRead), std::string(nameOf(expected))) << "area read";
      EXPECT_EQ(nameOf(preview), std::string(nameOf(expected))) << "preview";

      // What is read is the chunk's own, exactly; what is not holds no blocks.
      const BlockID* block = area.grid.blocks.find({key.x * 16 + 3, 64, key.z * 16 + 5});
      if (expected == Outcome::read) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->raw(), blockAt(key));
        ASSERT_NE(data.chunk(key), nullptr);
        EXPECT_EQ(data.chunk(key)->block(3, 64, 5).raw(), blockAt(key));
      } else {
        EXPECT_EQ(block, nullptr);
      }
    }
    std::size_t readCount = 1;
    for (const Key& key : fixtureChunks) readCount += area.chunks.contains(key) ? 1 : 0;
    EXPECT_EQ(area.grid.blocks.size(), readCount * 256);
  }
}

// Hostile records cost their chunk only; a fault of the region file as a whole still ends the
// read, and the edit path's strict check still refuses the region.
TEST_F(DamagedRegionTest, HostileRecordsAreDamagedChunksAndTheEditCheckStaysStrict) {
  const std::string nbt = nbtOf({1, 0});
  const auto region = [](const std::function<void(std::string&)>& spoil) {
    std::string bytes = ourRegion();
    spoil(bytes);
    return bytes;
  };
  const std::vector<std::pair<const char*, std::string>> records = {
      {"length past its sectors", region([](std::string& bytes) { bytes[recordStart(bytes, {1, 0}) + 1] = '\x7f'; })},
      {"unknown compression", region([](std::string& bytes) { replaceRecord(bytes, {1, 0}, 9, "x"); })},
      {"gzip of no NBT",
       region([](std::string& bytes) { replaceRecord(bytes, {1, 0}, 1, deflateData("no nbt", CompressionFormat::gzip)); })},
      {"NBT cut short", region([&](std::string& bytes) { replaceRecord(bytes, {1, 0}, 3, nbt.substr(0, nbt.size() - 9)); })},
      {"lists nested past the depth limit",
       region([](std::string& bytes) {
         // A list named "x" of lists of lists ..., 600 deep.
         std::string deep("\x0a\x00\x00\x09\x00\x01x", 7);
         for (int i = 0; i < 600; ++i) deep += std::string("\x09\x00\x00\x00\x01", 5);
         deep += std::string("\x00\x00\x00\x00\x00\x00", 6);
         replaceRecord(bytes, {1, 0}, 3, deep);
       })},
  };
  for (const auto& [label, bytes] : records) {
    SCOPED_TRACE(label);
    write(bytes);
    const JavaAreaRead area = readArea();
    EXPECT_EQ(keys(area.damaged), (KeySet{{1, 0}}));
    EXPECT_EQ(area.grid.blocks.size(), 3u * 256);
    const MinecraftDirectWorldData data = loadPreview();
    EXPECT_EQ(keys(data.damagedChunks), (KeySet{{1, 0}}));
    EXPECT_EQ(data.chunks.size(), 3u);
  }

  // The edit path checks the whole header before it reads a chunk.
  const std::string overlapping = allFixtures()[1].bytes;
  EXPECT_EQ(worldFailure([&] { readRegionHeader(overlapping); }),
            (WorldFailure{Case::worldWriteFailed, "worldError.java.overlappingSectors"}));
}

}  // namespace
}  // namespace Tessaria
