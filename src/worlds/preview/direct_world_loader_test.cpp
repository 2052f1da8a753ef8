/*
 * Writes small region files into a scratch folder, loads them with the direct world loader and
 * checks which chunks arrive, which are named as damaged and how many came from the cache or the
 * disk. The usual path is to build region bytes with a RegionWriter, load an area, change one file
 * and load the same area again with the same loader. The loader's cache is the state these tests
 * share between their steps, so the order of the loads within a test decides the expected counts.
 * The last test skips the files and hands encoded entity compounds straight to readItemFrames.
 */
#include "worlds/preview/direct_world_loader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/cancellation.hpp"
#include "platform/compression.hpp"
#include "platform/confined_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/preview/direct_region.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Case = MinecraftWorldError::Case;
using Key = MinecraftWorldChunkKey;

// The one stone section has index 4, which covers y 64 to 79, so a test that expects stone has to
// look inside that range, as the block read at y 70 does.
JavaNBTCompound stoneChunk(std::int64_t x, std::int64_t z) {
  return modernChunk(x, z, {modernSection(4, {"minecraft:stone"}, {})});
}

// Region files holding a stone chunk at each key, grouped by region.
void writeChunks(const std::filesystem::path& folder, const std::vector<Key>& keys) {
  // The map is keyed by file name, so chunks of one region end up in one writer and one file: (0,
  // 0) and (1, 0) share r.0.0.mca, while (32, 0) opens r.1.0.mca. Writing a file per chunk instead
  // would leave only the last chunk of each region.
  std::map<std::string, RegionWriter> regions;
  for (const Key& key : keys) regions[regionFileName(key.x, key.z)].addChunk(key.x, key.z, stoneChunk(key.x, key.z));
  for (const auto& [name, writer] : regions) writeBytes(folder / name, writer.bytes());
}

// The rectangle of blocks whose chunks (with the two-block margin) are exactly the given range.
MinecraftDirectPreviewContext area(const std::filesystem::path& folder, std::int64_t minX,
                                   std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ) {
  // The bounds stop two blocks short of the chunk edges because the loader widens them by two. For
  // chunk 1 they run from 18 to 29, which the margin turns into 16 to 31, exactly that chunk.
  // Bounds on the edges themselves would pull in the neighbouring chunks and change every count.
  MinecraftDirectPreviewContext context;
  context.regionDirectory = folder;
  context.bounds.min = V3i{minX * 16 + 2, 0, minZ * 16 + 2};
  context.bounds.max = V3i{maxX * 16 + 13, 0, maxZ * 16 + 13};
  return context;
}

// Sets the access and modification times to a fixed second. A file rewritten within the clock's
// resolution could keep its old time, so tests that need a changed stamp set it here rather than
// rely on the write.
void touch(const std::filesystem::path& file, std::int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(DirectWorldLoaderTest, CacheFollowsTheFilesOnDisk) {
  ScratchFolder world;
  const auto region = world.path() / "region";
  writeChunks(region, {{0, 0}, {1, 0}, {0, 1}, {32, 0}, {33, 1}, {-1, 0}});
  MinecraftDirectWorldLoader loader;

  // A rectangle of one chunk reaches its two neighbours through the margin.
  MinecraftDirectPreviewContext single;
  single.regionDirectory = region;
  single.bounds.min = V3i{0, 0, 0};
  single.bounds.max = V3i{15, 0, 15};
  // With the margin the blocks run from -2 to 17, so chunks -1 to 1 are wanted on both axes. Four
  // of the six written chunks lie there; (32, 0) and (33, 1) do not.
  const auto one = loader.load(single);
  EXPECT_EQ(one.chunks.size(), 4u);  // (-1, 0) (0, 0) (1, 0) (0, 1)
  EXPECT_TRUE(one.chunks.contains(Key{-1, 0}));
  EXPECT_EQ(one.diskChunks, 4);

  // Chunks 0 to 33 by 0 to 1 hold five written chunks. Three were cached by the first load, so
  // only (32, 0) and (33, 1) are read from disk; (-1, 0) is outside this area but stays in the
  // cache.
  const auto context = area(region, 0, 0, 33, 1);
  const auto first = loader.load(context);
  EXPECT_EQ(first.chunks.size(), 5u);
  EXPECT_EQ(first.cacheHits, 3);
  EXPECT_EQ(first.diskChunks, 2);
  EXPECT_EQ(first.chunk(Key{33, 1})->block(3, 70, 3), BlockID("minecraft:stone"));

  const auto second = loader.load(context);
  EXPECT_EQ(second.cacheHits, 5);
  EXPECT_EQ(second.diskChunks, 0);
  EXPECT_EQ(second.revisions, first.revisions);
  // Compares the shared pointers, not the contents, so a chunk decoded again to equal data would
  // fail here.
  EXPECT_EQ(second.chunks.at(Key{0, 0}), first.chunks.at(Key{0, 0}));  // the cached chunk itself

  // Only the stamp of the region holding (32, 0) and (33, 1) changes. Both are reread although
  // their bytes are the same, and the three chunks of r.0.0.mca remain hits with their old
  // revisions.
  touch(region / "r.1.0.mca", 1'000'000);
  const auto third = loader.load(context);
  EXPECT_EQ(third.cacheHits, 3);
  EXPECT_EQ(third.diskChunks, 2);
  EXPECT_NE(third.revisions.at(Key{32, 0}), first.revisions.at(Key{32, 0}));
  EXPECT_EQ(third.revisions.at(Key{0, 0}), first.revisions.at(Key{0, 0}));
  EXPECT_TRUE(third.itemFrames.empty());
  EXPECT_EQ(third.entityDiskChunks, 0);
  // Six distinct chunks were loaded over the three calls. The two reread ones replaced their
  // entries instead of adding new ones.
  EXPECT_EQ(loader.cacheCount(), 6u);
}

TEST(DirectWorldLoaderTest, ExternalChunkFilesJoinTheRevision) {
  ScratchFolder world;
  RegionWriter writer;
  // In the compression byte the high bit says that the data lies in a separate chunk file, and the
  // 2 below it names zlib. The record itself is therefore empty.
  writer.addRecord(0, 0, 0x82, "");
  writeBytes(world.path() / "r.0.0.mca", writer.bytes());
  const std::string nbt = NBTWriter::encodeRoot(stoneChunk(0, 0), false);
  const auto external = world.write(externalChunkFileName(0, 0), deflateData(nbt, CompressionFormat::zlib));
  MinecraftDirectWorldLoader loader;
  const auto context = area(world.path(), 0, 0, 0, 0);
  const auto first = loader.load(context);
  ASSERT_TRUE(first.chunks.contains(Key{0, 0}));
  EXPECT_TRUE(first.revisions.at(Key{0, 0}).ends_with(fileStamp(external)));
  EXPECT_EQ(loader.load(context).cacheHits, 1);
  // Only the external file changes: the chunk is read again.
  world.write(externalChunkFileName(0, 0), deflateData(nbt, CompressionFormat::zlib));
  // The bytes written just before equal the old ones, so size and content cannot tell the versions
  // apart. The new time is what changes the file's stamp, while the region file is left alone.
  touch(external, 2'000'000);
  const auto third = loader.load(context);
  EXPECT_EQ(third.diskChunks, 1);
  EXPECT_NE(third.revisions.at(Key{0, 0}), first.revisions.at(Key{0, 0}));
  // A vanished external file loses its chunk, which is named as damaged, and nothing else.
  std::filesystem::remove(external);
  const auto gone = loader.load(context);
  EXPECT_FALSE(gone.chunks.contains(Key{0, 0}));
  EXPECT_TRUE(gone.damagedChunks.contains(Key{0, 0}));
}

TEST(DirectWorldLoaderTest, EvictsTheLeastRecentlyUsedEntryPastTheEntryLimit) {
  ScratchFolder world;
  std::vector<Key> keys;
  // 32 rows of 64 chunks give 2,048 keys, exactly the entry limit, so the first load fills the
  // cache without evicting. The extra chunk at (100, 100) lies far outside that area and is the
  // one that pushes it over.
  for (std::int64_t z = 0; z < 32; ++z) {
    for (std::int64_t x = 0; x < 64; ++x) keys.push_back({x, z});
  }
  keys.push_back({100, 100});
  writeChunks(world.path(), keys);
  MinecraftDirectWorldLoader loader;
  const auto full = loader.load(area(world.path(), 0, 0, 63, 31));
  EXPECT_EQ(full.diskChunks, 2048);
  EXPECT_EQ(loader.cacheCount(), 2048u);
  const std::int64_t cost = loader.cost();
  EXPECT_GT(cost, 0);

  loader.load(area(world.path(), 100, 100, 100, 100));
  EXPECT_EQ(loader.cacheCount(), 2048u);
  EXPECT_FALSE(loader.isCached(world.path(), Key{0, 0}));  // the first chunk visited
  EXPECT_TRUE(loader.isCached(world.path(), Key{1, 0}));
  EXPECT_TRUE(loader.isCached(world.path(), Key{100, 100}));
  // The total must fall by the evicted chunk's cost as well as rise by the new one's. Both chunks
  // are built alike, so the sum comes out unchanged.
  EXPECT_EQ(loader.cost(), cost);  // one stone chunk out, one in
}

// No header fault fails the load: each entry reads as regionChunkEntry says, and a region file
// too short for its header holds no chunk (damaged_region_test reads them through every path).
TEST(DirectWorldLoaderTest, RegionHeaderFaultsCostOnlyTheirChunks) {
  // Each call gets its own folder and its own loader, so no row can be answered from chunks
  // another row has cached.
  const auto load = [](const std::function<void(const std::filesystem::path&)>& prepare) {
    ScratchFolder world;
    prepare(world.path() / "region");
    MinecraftDirectWorldLoader loader;
    return loader.load(area(world.path() / "region", 0, 0, 1, 0));
  };
  const auto withEntry = [](std::uint32_t word) {
    RegionWriter writer;
    writer.addChunk(1, 0, stoneChunk(1, 0));
    std::string bytes = writer.bytes();
    // The first four bytes of a region file are the location entry of chunk (0, 0), big-endian:
    // three bytes of sector offset, then one of sector count. The word 0x101 thus reads as offset
    // 1, count 1, and 0x200 as offset 2, count 0. Chunk (1, 0) keeps its own valid entry.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(word >> (24 - 8 * i));
    return bytes;
  };
  struct Row {
    const char* label;
    std::function<void(const std::filesystem::path&)> prepare;
    std::size_t loaded;
    std::size_t damaged;
  };
  // An entry pointing into the header or counting no sectors leaves its chunk absent, so only the
  // sound (1, 0) is loaded and nothing is damaged. In the last row the entry is valid but its
  // uncompressed payload fails to decode, which makes the chunk damaged.
  const std::vector<Row> rows = {
      {"region of 100 bytes", [](const auto& folder) { writeBytes(folder / "r.0.0.mca", std::string(100, '\0')); }, 0, 0},
      {"offset 1", [&](const auto& folder) { writeBytes(folder / "r.0.0.mca", withEntry(0x101)); }, 1, 0},
      {"count 0", [&](const auto& folder) { writeBytes(folder / "r.0.0.mca", withEntry(0x200)); }, 1, 0},
      {"payload not NBT",
       [](const auto& folder) {
         RegionWriter writer;
         writer.addRecord(0, 0, 3, "not nbt");
         writeBytes(folder / "r.0.0.mca", writer.bytes());
       },
       0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    MinecraftDirectWorldData data;
    ASSERT_NO_THROW(data = load(row.prepare));
    EXPECT_EQ(data.chunks.size(), row.loaded);
    EXPECT_EQ(data.damagedChunks.size(), row.damaged);
  }

  // A 100-byte region beside a sound one: the sound one loads.
  ScratchFolder world;
  writeBytes(world.path() / "r.-1.-1.mca", std::string(100, '\0'));
  writeChunks(world.path(), {{0, -1}});
  MinecraftDirectWorldLoader loader;
  // The area spans two regions: x -2 and -1 fall in the short r.-1.-1.mca and x 0 falls in
  // r.0.-1.mca.
  const MinecraftDirectWorldData data = loader.load(area(world.path(), -2, -2, 0, -1));
  EXPECT_EQ(data.chunks.size(), 1u);
  EXPECT_TRUE(data.chunks.contains(Key{0, -1}));
  EXPECT_TRUE(data.damagedChunks.empty());
}

TEST(DirectWorldLoaderTest, CancelledLoadKeepsWhatItDecoded) {
  ScratchFolder world;
  writeChunks(world.path(), {{0, 0}, {1, 0}});
  MinecraftDirectWorldLoader loader;
  std::stop_source stop;
  // The stop is requested before the load begins, so its first poll throws with nothing decoded
  // yet and the cache stays empty.
  stop.request_stop();
  {
    // The scope ends before the next load. That load must run without the stopped token, or it
    // would throw as well.
    const CancellationScope scope(stop.get_token());
    EXPECT_THROW(loader.load(area(world.path(), 0, 0, 1, 0)), CancellationError);
  }
  EXPECT_EQ(loader.cacheCount(), 0u);
  EXPECT_EQ(loader.load(area(world.path(), 0, 0, 1, 0)).diskChunks, 2);
}

TEST(DirectWorldLoaderTest, ItemFramesFromTheEntityRegions) {
  ScratchFolder world;
  const auto region = world.path() / "region";
  writeChunks(region, {{0, 0}, {1, -1}, {0, -1}});
  RegionWriter entities;
  // Block (17, -3) lies in chunk (1, -1), so this frame is kept. The painting beside it is an
  // entity of another kind and must not appear among the frames.
  entities.addChunk(1, -1, entityChunk(1, -1, {itemFrameEntity(17, 70, -3, "minecraft:glow_item_frame", 1),
                                               JavaNBT::ofCompound(compoundOf({{"id", nbtString("minecraft:painting")}}))}));
  entities.addChunk(0, 0, entityChunk(0, 0, {itemFrameEntity(16, 64, 2)}));  // stored in the wrong chunk
  entities.addChunk(0, -1, entityChunk(0, -1, {}));
  writeBytes(world.path() / "entities" / "r.0.-1.mca", entities.bytes());
  RegionWriter entitiesAtZero;
  // Block x 16 belongs to chunk 1 (16 >> 4), but this entity is listed by chunk 0, so the frame is
  // dropped and chunk (0, 0) gets no frame text in its revision.
  entitiesAtZero.addChunk(0, 0, entityChunk(0, 0, {itemFrameEntity(16, 64, 2)}));
  writeBytes(world.path() / "entities" / "r.0.0.mca", entitiesAtZero.bytes());

  MinecraftDirectWorldLoader loader;
  const auto context = area(region, 0, -1, 1, 0);
  const auto first = loader.load(context);
  ASSERT_EQ(first.itemFrames.size(), 1u);
  const auto& frames = first.itemFrames.at(Key{1, -1});
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].position, (V3i{17, 70, -3}));
  EXPECT_TRUE(frames[0].blockID.raw().starts_with("minecraft:glow_item_frame[facing=up"));
  EXPECT_NE(first.revisions.at(Key{1, -1}).find("|frames/"), std::string::npos);
  EXPECT_EQ(first.revisions.at(Key{0, 0}).find("|frames/"), std::string::npos);
  // Counts entity chunks read, not chunks with frames: (0, -1) has an empty list and (0, 0) loses
  // its only frame, yet both count. Their empty results are cached too, which is why the next load
  // reads none.
  EXPECT_EQ(first.entityDiskChunks, 3);

  const auto second = loader.load(context);
  EXPECT_EQ(second.entityDiskChunks, 0);
  EXPECT_EQ(second.itemFrames.at(Key{1, -1}), frames);
  EXPECT_EQ(second.revisions, first.revisions);

  // The entity entries read as the block entries do: one without sectors, and every chunk of a
  // file cut short, holds no entities; a damaged one (sectors another entry claims) costs its
  // chunk, which is damaged as a whole, and the others load.
  std::string noSectors = entities.bytes();
  // The fourth byte of a location entry is the sector count. Zero makes the entity chunk absent,
  // so the frame goes but the block chunk is not damaged.
  noSectors[regionLocationOffset(1, -1) + 3] = 0;
  writeBytes(world.path() / "entities" / "r.0.-1.mca", noSectors);
  EXPECT_FALSE(loader.load(context).itemFrames.contains(Key{1, -1}));
  writeBytes(world.path() / "entities" / "r.0.-1.mca", std::string(10, '\0'));
  EXPECT_TRUE(loader.load(context).itemFrames.empty());
  std::string overlapping = entities.bytes();
  // Gives (0, -1) the location of (1, -1), so both entries claim the same sectors. Neither claim
  // is preferred, so both chunks are damaged and only (0, 0), whose entities are in another file,
  // remains.
  overlapping.replace(regionLocationOffset(0, -1), 4, overlapping.substr(regionLocationOffset(1, -1), 4));
  writeBytes(world.path() / "entities" / "r.0.-1.mca", overlapping);
  const MinecraftDirectWorldData damaged = loader.load(context);
  EXPECT_EQ(damaged.damagedChunks, (std::unordered_set<Key>{{0, -1}, {1, -1}}));
  EXPECT_EQ(damaged.chunks.size(), 1u);
  EXPECT_TRUE(damaged.chunks.contains(Key{0, 0}));
  EXPECT_TRUE(damaged.itemFrames.empty());
  EXPECT_FALSE(damaged.revisions.contains(Key{1, -1}));
}

TEST(DirectWorldLoaderTest, ReadsFramesOfOneEntityChunk) {
  const auto read = [](const JavaNBTCompound& root, std::int64_t x, std::int64_t z) {
    return MinecraftDirectWorldLoader::readItemFrames(NBTWriter::encodeRoot(root, false), x, z, "r", std::nullopt);
  };
  // A root without "Entities" and one where it is an int rather than a list both count as having
  // no frames; neither is an error.
  JavaNBTCompound noEntities;
  noEntities.set("Entities", JavaNBT::ofInt(3));
  for (const JavaNBTCompound& root : {JavaNBTCompound{}, noEntities}) {
    const auto frames = read(root, 0, 0);
    EXPECT_TRUE(frames.entries.empty());
    EXPECT_EQ(frames.meshRevision, "");
    EXPECT_EQ(frames.byteCost, 0);
  }
  // A list of three ints is a position; a list of two falls back to TileX, TileY and TileZ.
  JavaNBTCompound listed = *itemFrameEntity(0, 0, 0).compoundValue();
  listed.set("block_pos", listOf(NBTTag::int_, {JavaNBT::ofInt(5), JavaNBT::ofInt(60), JavaNBT::ofInt(6)}));
  JavaNBTCompound fallback = listed;
  fallback.set("block_pos", listOf(NBTTag::int_, {JavaNBT::ofInt(5), JavaNBT::ofInt(60)}));
  // The three fallback coordinates use different integer tags on purpose: a short, a long and a
  // byte must all be accepted.
  fallback.set("TileX", JavaNBT::ofShort(7));
  fallback.set("TileY", JavaNBT::ofLong(61));
  fallback.set("TileZ", JavaNBT::ofByte(8));
  const auto frames = read(entityChunk(0, 0, {JavaNBT::ofCompound(listed), JavaNBT::ofCompound(fallback)}), 0, 0);
  ASSERT_EQ(frames.entries.size(), 2u);
  EXPECT_EQ(frames.entries[0].position, (V3i{5, 60, 6}));
  EXPECT_EQ(frames.entries[1].position, (V3i{7, 61, 8}));
  EXPECT_GT(frames.byteCost, 80);
  const auto again = read(entityChunk(0, 0, {JavaNBT::ofCompound(listed), JavaNBT::ofCompound(fallback)}), 0, 0);
  EXPECT_EQ(again.meshRevision, frames.meshRevision);
  // The same two frames in the other order give another mesh revision, so list order is part of
  // what it identifies.
  const auto swapped = read(entityChunk(0, 0, {JavaNBT::ofCompound(fallback), JavaNBT::ofCompound(listed)}), 0, 0);
  EXPECT_NE(swapped.meshRevision, frames.meshRevision);

  // Hostile payloads: trailing bytes, a cut, nesting past the reader's depth.
  const std::string whole = NBTWriter::encodeRoot(entityChunk(0, 0, {itemFrameEntity(1, 2, 3)}), false);
  EXPECT_THROW(MinecraftDirectWorldLoader::readItemFrames(whole + "x", 0, 0, "", std::nullopt), MinecraftNBTError);
  EXPECT_THROW(MinecraftDirectWorldLoader::readItemFrames(whole.substr(0, whole.size() / 2), 0, 0, "", std::nullopt),
               MinecraftNBTError);
  // A root compound with an empty name opens a list named "E". The literal is split before the E
  // because E is a hex digit and would join the \x01 escape. The length is passed explicitly since
  // the bytes contain zeros, at which a plain C string would end.
  std::string nested("\x0A\x00\x00\x09\x00\x01" "E", 7);
  // Each round adds five bytes: element type 9 (list) and a big-endian count of 1. The result is
  // 600 lists, each the single element of the one before.
  for (int i = 0; i < 600; ++i) nested += std::string("\x09\x00\x00\x00\x01", 5);
  EXPECT_THROW(MinecraftDirectWorldLoader::readItemFrames(nested, 0, 0, "", std::nullopt), MinecraftNBTError);
}

}  // namespace
}  // namespace Tessaria
