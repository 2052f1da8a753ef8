/*
 * Checks how region files are read: the header check, the lookup of one chunk's entry, the
 * decoding of its record, and the reading of a whole table at once. The tests build region bytes
 * in memory, either by hand through setEntry and a local record builder or with RegionWriter, then
 * compare the result or the thrown case and text key with the expected one. Only the last test
 * takes its bytes from fixture files. No state passes from one test to another.
 */
#include "worlds/java/region_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/compression.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;

// Gives the case and key of the error that the callable throws, so a row expecting std::nullopt
// asks that nothing is thrown.
constexpr auto failure = worldFailure;

// Overwrites the whole entry, offset big-endian in three bytes and then the count. The region must
// already hold 4 × index + 4 bytes, and bits of the offset above the 24th are lost. Offset
// 0xFFFFF0 with count 255 becomes FF FF F0 FF.
void setEntry(std::string& region, std::size_t index, std::uint32_t offset, std::uint8_t count) {
  region[index * 4] = static_cast<char>(offset >> 16);
  region[index * 4 + 1] = static_cast<char>(offset >> 8);
  region[index * 4 + 2] = static_cast<char>(offset);
  region[index * 4 + 3] = static_cast<char>(count);
}

TEST(RegionFileTest, HeaderChecks) {
  using Case = MinecraftWorldError::Case;
  struct Entry {
    std::size_t index;
    std::uint32_t offset;
    std::uint8_t count;
  };
  struct Row {
    const char* name;
    std::size_t size;
    std::vector<Entry> entries;
    std::optional<std::pair<Case, std::string>> expected;
  };
  // An entry without sectors, one in the header and one past the end all share this key in
  // readRegionHeader; only the overlap has its own.
  const std::pair<Case, std::string> sectors{Case::worldWriteFailed, "worldError.java.chunkSectors"};
  // 12,288 bytes are three sectors, so only sector 2 can hold a chunk: offset 2 with count 2 would
  // need sector 3. 20,480 bytes are five: the first entry takes sectors 2 and 3, so a second one
  // at 3 collides while one at 4 merely touches its end.
  const Row rows[] = {
      {"8192 zero bytes", 8192, {}, std::nullopt},
      {"8193 bytes", 8193, {}, TestingSupport::malformedFailure(WorldFault::regionHeader)},
      {"4096 bytes", 4096, {}, TestingSupport::malformedFailure(WorldFault::regionHeader)},
      {"offset 2 count 1", 12288, {{0, 2, 1}}, std::nullopt},
      {"offset 2 count 2", 12288, {{0, 2, 2}}, sectors},
      {"offset 1", 12288, {{0, 1, 1}}, sectors},
      {"offset 2 count 0", 12288, {{0, 2, 0}}, sectors},
      {"offset past the end", 12288, {{5, 4, 1}}, sectors},
      {"overlap", 20480, {{0, 2, 2}, {1, 3, 1}},
       std::pair{Case::worldWriteFailed, std::string("worldError.java.overlappingSectors")}},
      {"neighbours", 20480, {{0, 2, 2}, {1, 4, 1}}, std::nullopt},
  };
  for (const Row& row : rows) {
    std::string region(row.size, '\0');
    for (const Entry& entry : row.entries) setEntry(region, entry.index, entry.offset, entry.count);
    EXPECT_EQ(failure([&] { readRegionHeader(region); }), row.expected) << row.name;
  }
}

// The check from the header alone and the file's length, as the preview asks it: an entry that
// overlaps is named with the earlier entry whose sector it meets first, whichever lies lower; a
// file of any length costs no more than a short one.
TEST(RegionFileTest, HeaderChecksFromTheHeaderAndTheLength) {
  using Kind = RegionHeaderFault::Kind;
  std::string header(8192, '\0');
  setEntry(header, 0, 10, 2);  // sectors 10 and 11
  setEntry(header, 1, 20, 1);
  setEntry(header, 2, 8, 3);   // 8 to 10: meets entry 0 at sector 10
  // The length is only a number here, 64 sectors; no bytes past the header exist.
  const auto fault = regionHeaderFault(header, 64 * 4096);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, Kind::overlap);
  EXPECT_EQ(fault->entry, 0U);
  EXPECT_EQ(fault->other, 2U);
  // Starting at 11, the entry is caught by the claim before it, which ends at 12; the case above
  // was caught by the claim after it. These are the two separate branches of the overlap check.
  setEntry(header, 2, 11, 10);  // 11 to 20: meets entry 0 at 11 before entry 1 at 20
  EXPECT_EQ(regionHeaderFault(header, 64 * 4096)->entry, 0U);
  // Ends are exclusive: 12 equals the end of entry 0, and 12 + 8 = 20 equals the start of entry 1.
  setEntry(header, 2, 12, 8);  // 12 to 19: between the two
  EXPECT_FALSE(regionHeaderFault(header, 64 * 4096));
  // A file of a terabyte whose entries lie far in.
  setEntry(header, 3, 0xFFFFF0, 255);
  // 2^40 bytes are 2^28 sectors, well beyond this entry's end at sector 16,777,455.
  EXPECT_FALSE(regionHeaderFault(header, std::uint64_t{1} << 40));
  EXPECT_EQ(regionHeaderFault(header, 64 * 4096)->kind, Kind::pastEnd);
  // The length is tested before the entries, so the odd byte is reported.
  EXPECT_EQ(regionHeaderFault(header, (std::uint64_t{1} << 40) + 1)->kind, Kind::partialSector);
  EXPECT_EQ(regionHeaderFault(header.substr(0, 4000), 64 * 4096)->kind, Kind::tooShort);
  EXPECT_EQ(regionHeaderFault(header, 4096)->kind, Kind::tooShort);
}

TEST(RegionFileTest, FindsChunksOfNegativeRegionsAtTheirEntries) {
  // The shift by 5 rounds down, not toward zero: -1 gives -1 and -33 gives -2.
  EXPECT_EQ(regionFileName(-1, -1), "r.-1.-1.mca");
  EXPECT_EQ(regionFileName(-1, 0), "r.-1.0.mca");
  EXPECT_EQ(regionFileName(32, -33), "r.1.-2.mca");
  // -1 & 31 is 31, so the entry is 31 + 32 × 31 = 1023, the last of the table.
  EXPECT_EQ(regionLocationOffset(-1, -1), 4092u);
  EXPECT_EQ(regionLocationOffset(0, 0), 0u);
  EXPECT_EQ(regionLocationOffset(33, 1), 4u * (1 + 32));

  RegionWriter writer;
  // All three chunks fall into region (-1, -1), at entries 1023, 992 and 30.
  writer.addChunk(-1, -1, modernChunk(-1, -1, {}), 1);
  writer.addChunk(-32, -1, modernChunk(-32, -1, {}), 2);
  writer.addChunk(-2, -32, modernChunk(-2, -32, {}), 3);
  const std::string region = writer.bytes();
  EXPECT_NO_THROW(readRegionHeader(region));
  const RegionLocation location = regionLocation(region, 4092 / 4);
  EXPECT_NE(location.sectorOffset, 0u);
  for (const auto& [x, z] : {std::pair{-1, -1}, std::pair{-32, -1}, std::pair{-2, -32}}) {
    const auto chunk = readChunkFromRegion(region, x, z);
    ASSERT_TRUE(chunk) << x << "," << z;
    // The reader accepts a root that names no position, so the position is checked here as well.
    EXPECT_EQ(chunk->intValue("xPos"), x);
    EXPECT_EQ(chunk->intValue("zPos"), z);
  }
  // Entry 957 is zero. In the next call the 100 bytes end before entry 1023, which also counts as
  // absent and does not throw.
  EXPECT_FALSE(readChunkFromRegion(region, -3, -3));
  EXPECT_FALSE(readChunkFromRegion(std::string(100, '\0'), -1, -1));
}

TEST(RegionFileTest, RefusesImpossibleRecords) {
  const std::string nbt = NBTWriter::encodeRoot(modernChunk(0, 0, {}), false);
  // Builds a file with one record at sector 2, reached through entry 0. `length` is written as
  // given, even when it disagrees with the payload, and the final resize pads the file to whole
  // sectors.
  const auto record = [](std::uint32_t length, std::uint8_t compression, std::string_view payload,
                         std::uint8_t count = 1) {
    std::string region(8192, '\0');
    region[2] = 2;
    region[3] = static_cast<char>(count);
    for (int shift = 24; shift >= 0; shift -= 8) region += static_cast<char>((length >> shift) & 0xFF);
    region += static_cast<char>(compression);
    region += payload;
    region.resize(8192 + 4096 * std::size_t{count}, '\0');
    return region;
  };
  // A record's length counts the compression byte too, hence the 1.
  const auto length = static_cast<std::uint32_t>(nbt.size() + 1);
  const std::pair<MinecraftWorldError::Case, std::string> unreadable{
      MinecraftWorldError::Case::unreadableChunk, ""};
  const std::pair<MinecraftWorldError::Case, std::string> external{
      MinecraftWorldError::Case::worldWriteFailed, "worldError.java.externalChunk"};
  struct Row {
    const char* name;
    std::string region;
    std::optional<std::pair<MinecraftWorldError::Case, std::string>> expected;
  };
  // The external flag is bit 0x80, which 130 has, and it is tested before the length; otherwise
  // length 1 would read as unreadable. 4093 + 4 exceeds one sector by a byte. 8000 + 4 fits two
  // sectors, but the cut file holds only 4092 bytes after the length field.
  const Row rows[] = {
      {"uncompressed", record(length, 3, nbt), std::nullopt},
      // The game's own record of a chunk kept in c.0.0.mcc: sound, but not editable in place.
      {"external file flag 130", record(1, 130, ""), external},
      {"external file flag with a payload", record(length, 130, nbt), external},
      {"compression 0", record(length, 0, nbt), unreadable},
      {"length 1", record(1, 3, nbt), unreadable},
      {"longer than its sector", record(4093, 3, nbt), unreadable},
      {"longer than the file", record(8000, 3, nbt, 2).substr(0, 12288), unreadable},
      {"damaged zlib", record(length, 2, nbt), TestingSupport::malformedFailure(WorldFault::unreadableData)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(failure([&] { readChunkFromRegion(row.region, 0, 0); }), row.expected) << row.name;
  }
  // A record whose first five bytes lie past the end is a missing chunk.
  EXPECT_FALSE(readChunkFromRegion(record(length, 3, nbt).substr(0, 8194), 0, 0));
  // The game's error text carries the coordinates.
  try {
    readChunkFromRegion(record(length, 0, nbt), -1, -1);
  } catch (const MinecraftWorldError& error) {
    EXPECT_EQ(error.errorDescription("en"), "Could not read chunk -1, -1.");
  }
  try {
    readChunkFromRegion(record(1, 130, ""), -1, -1);
  } catch (const MinecraftWorldError& error) {
    EXPECT_EQ(error.errorDescription("en"),
              "Could not change the world: Chunk -1, -1 is stored outside its region file, which this program "
              "cannot edit in place. Move the model elsewhere.");
  }
}

// The entries of a whole header at once read as each entry alone does, for headers full of
// overlaps, entries into the header and past the end, and files cut anywhere.
TEST(RegionFileTest, AllEntriesAtOnceReadAsEachAlone) {
  // The fixed seed repeats the same headers on every run.
  std::mt19937 random(20261231);
  const auto name = [](RegionChunkState state) {
    return state == RegionChunkState::absent ? "absent" : state == RegionChunkState::damaged ? "damaged" : "stored";
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const std::size_t sectors = 2 + random() % 40;
    std::string file(sectors * 4096, '\0');
    const std::size_t used = random() % 60;
    for (std::size_t i = 0; i < used; ++i) {
      const std::size_t index = random() % 1024;
      // Reaches from 0 to sectors + 3, so some entries point into the header and some past the
      // end. It is at most 44, which is why the top byte stays 0.
      const std::uint32_t offset = static_cast<std::uint32_t>(random() % (sectors + 4));
      const std::uint32_t count = static_cast<std::uint32_t>(random() % 4);
      file[4 * index] = 0;
      file[4 * index + 1] = static_cast<char>(offset >> 8);
      file[4 * index + 2] = static_cast<char>(offset);
      file[4 * index + 3] = static_cast<char>(count);
    }
    // 4096 bytes hold the full table but no record; 100 bytes hold 25 entries. The last length
    // cuts into the final sector without removing its start, so a record there still counts. The
    // smallest file has 8192 bytes, so the subtraction cannot wrap.
    for (const std::size_t length : {file.size(), std::size_t{4096}, std::size_t{100}, std::size_t{0},
                                     file.size() - 2000}) {
      const std::string_view bytes = std::string_view(file).substr(0, length);
      const std::string_view header = bytes.substr(0, std::min<std::size_t>(bytes.size(), 8192));
      const std::vector<RegionChunkEntry> all = regionChunkEntries(header, bytes.size());
      ASSERT_EQ(all.size(), 1024u);
      for (std::size_t index = 0; index < 1024; ++index) {
        // This call compares one entry with all others, while regionChunkEntries sorts by first
        // sector and makes a single pass; the two must agree on every overlap.
        const RegionChunkEntry one = regionChunkEntry(header, bytes.size(), index);
        // The std::string makes this a comparison of text rather than of pointers.
        ASSERT_EQ(name(all[index].state), std::string(name(one.state))) << length << " " << index;
        ASSERT_EQ(all[index].location.sectorOffset, one.location.sectorOffset);
        ASSERT_EQ(all[index].location.sectorCount, one.location.sectorCount);
      }
    }
  }
}

TEST(RegionFileTest, StopsAChunkPayloadAtItsBudget) {
  // 64 MiB and one byte of zeros pack into some 64 KiB of zlib.
  const std::string bomb =
      deflateData(std::string(std::size_t{64} << 20 | 1, '\0'), CompressionFormat::zlib, 9);
  RegionWriter writer;
  writer.addRecord(0, 0, 2, bomb);
  try {
    readChunkFromRegion(writer.bytes(), 0, 0);
    // Without this line a read that throws nothing would skip the handler and pass.
    ADD_FAILURE() << "the payload was inflated";
  } catch (const MinecraftWorldError& error) {
    EXPECT_TRUE(error.exceededBudget());
  }
}

TEST(RegionFileTest, FuzzSeedsHoldReadableChunks) {
  // The seeds of the region fuzzer start from real structure, so its mutations reach the decoders.
  for (const auto& [path, bytes] : fixtureFiles("fuzz/java_region", ".mca")) {
    EXPECT_NO_THROW(readRegionHeader(bytes)) << path;
    if (path.filename() == "empty.mca") continue;
    // Chunk (-32, -32) is entry 0 of its region, since -32 & 31 is 0.
    const auto chunk = readChunkFromRegion(bytes, -32, -32);
    ASSERT_TRUE(chunk) << path;
    EXPECT_EQ(chunk->intValue("DataVersion"), 4440);
  }
}

}  // namespace
}  // namespace Tessaria
