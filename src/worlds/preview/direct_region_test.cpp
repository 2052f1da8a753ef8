/*
 * Exercises the region file layer on real files in scratch folders: names, records kept inline and
 * externally, the limits of a record, the inflation budget and the stamps. Most chunk reads go
 * through readThroughHeader, which finds the record by the header as the loader does. RecordChecks
 * instead writes raw sectors and calls readChunkPayload directly, to reach lengths and compression
 * bytes that a well-formed region would not hold. Each test builds its own files, so the order of
 * the tests does not matter.
 */
#include "worlds/preview/direct_region.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Case = MinecraftWorldError::Case;

FileHandle openFile(const std::filesystem::path& file) {
  return ConfinedFiles::openRegularFile(FileHandle(), file);
}

// The payload of the chunk in the region file, through its header entry.
DirectChunkPayload readThroughHeader(const std::filesystem::path& folder, std::int64_t x,
                                     std::int64_t z) {
  const auto file = folder / regionFileName(x, z);
  const FileHandle handle = openFile(file);
  // Zero-filled, so a file shorter than the header leaves location words of 0 rather than stray
  // bytes.
  std::string header(8192, '\0');
  std::ifstream(file, std::ios::binary).read(header.data(), 8192);
  const std::uint32_t word = bigEndianUInt32(header, regionLocationOffset(x, z));
  // The upper 24 bits of the location word are the first sector and the low 8 the sector count:
  // 0x00000201 is one sector at sector 2.
  return readChunkPayload(handle, word >> 8, word & 0xFF, folder / externalChunkFileName(x, z), x, z);
}

TEST(DirectRegionTest, NamesAndSlots) {
  EXPECT_EQ(regionFileName(-1, -1), "r.-1.-1.mca");
  // Negative coordinates wrap to the far end of the region: chunk (-1, -1) has the local position
  // (31, 31), and 31 + 32 * 31 = 1023.
  EXPECT_EQ(regionLocationOffset(-1, -1) / 4, 1023u);
  EXPECT_EQ(regionFileName(32, 0), "r.1.0.mca");
  EXPECT_EQ(regionLocationOffset(32, 0), 0u);
  // An external name carries chunk coordinates, so -33 stays -33, while a region name carries the
  // coordinates divided by 32 and rounded down.
  EXPECT_EQ(externalChunkFileName(-33, 7), "c.-33.7.mcc");
  EXPECT_EQ(regionFileNameOfRegion(-2, 3), "r.-2.3.mca");
}

TEST(DirectRegionTest, ReadsChunksInlineAndFromExternalFiles) {
  ScratchFolder folder;
  const JavaNBTCompound chunk = modernChunk(-1, -1, {});
  const std::string nbt = NBTWriter::encodeRoot(chunk, false);
  RegionWriter region;
  region.addChunk(-1, -1, chunk, 1);
  // 0x82 is the external flag plus zlib. The record itself is empty; its data is the .mcc file
  // written below.
  region.addRecord(-2, -1, 0x82, "");
  region.addChunk(-3, -1, chunk, 3);
  folder.write(regionFileName(-1, -1), region.bytes());
  const auto external = folder.write(externalChunkFileName(-2, -1), deflateData(nbt, CompressionFormat::zlib));

  const DirectChunkPayload inline_ = readThroughHeader(folder.path(), -1, -1);
  EXPECT_EQ(inline_.payload, nbt);
  EXPECT_EQ(inline_.externalVersion, std::nullopt);
  EXPECT_EQ(readThroughHeader(folder.path(), -3, -1).payload, nbt);

  const DirectChunkPayload outside = readThroughHeader(folder.path(), -2, -1);
  EXPECT_EQ(outside.payload, nbt);
  ASSERT_TRUE(outside.externalVersion);
  // The stamp taken from the open handle must equal the one taken by path, because the cache check
  // compares the two.
  EXPECT_EQ(*outside.externalVersion, fileStamp(external));
  EXPECT_TRUE(externalChunkUnchanged(outside.externalVersion, external));
  // Without a cached stamp the path is not looked at, so a missing file makes no difference.
  EXPECT_TRUE(externalChunkUnchanged(std::nullopt, folder.path() / "missing.mcc"));

  // A missing external file loses that chunk alone; a cached chunk from it has changed.
  std::filesystem::remove(external);
  EXPECT_EQ(worldErrorCase([&] { readThroughHeader(folder.path(), -2, -1); }), Case::unreadableChunk);
  EXPECT_FALSE(externalChunkUnchanged(outside.externalVersion, external));
  // So does anything there that is no regular file (here a folder); nothing of it is read.
  std::filesystem::create_directory(external);
  EXPECT_EQ(worldErrorCase([&] { readThroughHeader(folder.path(), -2, -1); }), Case::unreadableChunk);
}

TEST(DirectRegionTest, RecordChecks) {
  ScratchFolder folder;
  // One sector holding a record of length L and compression 3, the payload bytes after it.
  const auto recordFile = [&](std::uint32_t length, std::uint8_t compression, std::size_t bytes) {
    std::string file(4096, '\0');
    // Written high byte first: 4092 is 0x0FFC and becomes 00 00 0F FC.
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(i)] = static_cast<char>(length >> (24 - 8 * i));
    file[4] = static_cast<char>(compression);
    // The file ends right after the payload bytes, so a record that claims more runs into the end
    // of the file.
    file.resize(std::min<std::size_t>(5 + bytes, 4096), 'x');
    return folder.write("record.bin", file);
  };
  const auto read = [&](std::uint32_t length, std::uint8_t compression, std::size_t bytes) {
    const FileHandle handle = openFile(recordFile(length, compression, bytes));
    return readChunkPayload(handle, 0, 1, folder.path() / "none.mcc", 4, 5).payload;
  };
  // Length 1 covers the compression byte alone and leaves an empty payload.
  EXPECT_EQ(read(1, 3, 0), "");
  // The largest record of one sector: 4096 - 4 = 4092, of which 4091 bytes are payload.
  EXPECT_EQ(read(4092, 3, 4091).size(), 4091u);
  struct Row {
    std::uint32_t length;
    std::uint8_t compression;
    std::size_t bytes;
    WorldFailure expected;
  };
  const WorldFailure unreadable{Case::unreadableChunk, ""};
  // In order: a length of 0, one byte more than the sector allows, 99 payload bytes claimed with
  // 50 present, an unknown compression, and two bytes that are no zlib stream. The first three
  // fail in the record checks, the last two in decompression.
  for (const Row& row : {Row{0, 3, 0, unreadable}, Row{4093, 3, 4091, unreadable}, Row{100, 3, 50, unreadable},
                         Row{3, 4, 2, malformedFailure(WorldFault::chunkCompression)},
                         Row{3, 2, 2, malformedFailure(WorldFault::unreadableData)}}) {
    EXPECT_EQ(worldFailure([&] { read(row.length, row.compression, row.bytes); }), row.expected)
        << row.length;
  }
  // Fewer than five bytes at the sector.
  const FileHandle shortFile = openFile(folder.write("short.bin", "abc"));
  // The external path is not reached, as the short head is refused first.
  EXPECT_EQ(worldErrorCase([&] { readChunkPayload(shortFile, 0, 1, "none.mcc", 0, 0); }),
            Case::unreadableChunk);
}

TEST(DirectRegionTest, InflationAndExternalFileBudgets) {
  // A run of zeros compresses very well, so output at the limit needs only a small input.
  const std::string limit(chunkPayloadInflateLimit, '\0');
  EXPECT_EQ(decompressChunkPayload(deflateData(limit, CompressionFormat::zlib), 2).size(), limit.size());
  const std::string over = limit + '\0';
  try {
    decompressChunkPayload(deflateData(over, CompressionFormat::gzip), 1);
    // Reached only when nothing was thrown; without it the test would pass in silence.
    ADD_FAILURE() << "one byte past the budget was inflated";
  } catch (const MinecraftWorldError& error) {
    EXPECT_EQ(error.errorCase(), Case::malformedNBT);
    // A damaged stream is malformedNBT as well, so this flag is what shows that the budget stopped
    // the inflation.
    EXPECT_TRUE(error.exceededBudget());
  }
  // Padding after the stream changes neither: the stream at the budget reads, one past it does not.
  const std::string padding(64, '\0');
  EXPECT_EQ(decompressChunkPayload(deflateData(limit, CompressionFormat::zlib) + padding, 2).size(),
            limit.size());
  try {
    decompressChunkPayload(deflateData(over, CompressionFormat::zlib) + padding, 2);
    ADD_FAILURE() << "one byte past the budget was inflated";
  } catch (const MinecraftWorldError& error) {
    EXPECT_TRUE(error.exceededBudget());
  }

  // An external file above 64 MiB is refused before it is read.
  ScratchFolder folder;
  RegionWriter region;
  region.addRecord(0, 0, 0x82, "");
  folder.write(regionFileName(0, 0), region.bytes());
  const auto external = folder.write(externalChunkFileName(0, 0), "");
  // The file grows to one byte past the limit without its content being written. Those zeros are
  // no zlib stream either, so the budget flag below proves that the size was refused and not the
  // data.
  std::filesystem::resize_file(external, externalChunkFileLimit + 1);
  try {
    readThroughHeader(folder.path(), 0, 0);
    ADD_FAILURE() << "an oversized external file was read";
  } catch (const MinecraftWorldError& error) {
    EXPECT_TRUE(error.exceededBudget());
  }
}

TEST(DirectRegionTest, StampsFollowRewrites) {
  ScratchFolder folder;
  const auto file = folder.write("r.0.0.mca", "first");
  const std::string before = fileStamp(file);
  EXPECT_TRUE(before.starts_with("|file/"));
  EXPECT_EQ(fileStamp(openFile(file)), before);
  // "first" and "other" are both five bytes long, so the size cannot tell them apart. The fixed
  // old modification time makes the stamps differ even if both writes fall within one step of the
  // file system's clock.
  struct timespec times[2] = {{1'000'000, 5}, {1'000'000, 5}};
  folder.write("r.0.0.mca", "other");
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_NE(fileStamp(file), before);
  EXPECT_THROW(fileStamp(folder.path() / "missing"), PosixError);
}

}  // namespace
}  // namespace Tessaria
