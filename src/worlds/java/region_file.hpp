// Region files as the world store reads them: 4096-byte sectors, a table of 1024 location entries
// (3-byte big-endian sector offset, 1-byte sector count), and at each chunk's sectors a record of a
// 4-byte length, a compression byte and the compressed big-endian NBT root of the chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

inline constexpr std::size_t regionSectorBytes = 4096;
// The largest region file whose sectors can all belong to chunks: the two header sectors and 255
// sectors for each of the 1024 chunks. Longer files are refused before they are read.
inline constexpr std::size_t regionFileLimit = (2 + 1024 * 255) * regionSectorBytes;

// The region file of a chunk, "r.<rx>.<rz>.mca", rx and rz the chunk coordinates divided by 32 and
// rounded toward negative infinity.
std::string regionFileName(std::int64_t chunkX, std::int64_t chunkZ);

// The byte of the chunk's location entry: 4 × ((x & 31) + 32 × (z & 31)).
constexpr std::size_t regionLocationOffset(std::int64_t chunkX, std::int64_t chunkZ) noexcept {
  return 4 * static_cast<std::size_t>((chunkX & 31) + 32 * (chunkZ & 31));
}

struct RegionLocation {
  std::uint32_t sectorOffset = 0;
  std::uint32_t sectorCount = 0;
};

// Location entry `index` (0 to 1023) of a file holding at least its four bytes.
RegionLocation regionLocation(std::string_view region, std::size_t index) noexcept;

// The check every region file an edit touches must pass: at least 8,192 bytes and a whole number
// of sectors (else malformedNBT); every used entry with a non-zero count, an offset of 2 or more
// and its sectors inside the file (else worldWriteFailed "worldError.java.chunkSectors"); no sector
// claimed twice (else worldWriteFailed "worldError.java.overlappingSectors").
void readRegionHeader(std::string_view region);

// Whether another location entry of the table (the first 4,096 bytes of `header`) claims one of
// the sectors of entry `index`: then the sectors hold at most one of the two chunks, and neither
// can be trusted to be the one it names. Entries without sectors share none.
bool regionSectorsShared(std::string_view header, std::size_t index) noexcept;

// Whether a chunk's root names another position than (chunkX, chunkZ) in "xPos" and "zPos" (at
// the root, or in "Level" for the older layout). A root without them names none.
bool namesOtherChunk(const JavaNBTCompound& root, std::int64_t chunkX, std::int64_t chunkZ);

// A chunk payload of compression 1 (gzip, `windowBits` 31) or 2 (zlib, 15), inflated within
// chunkPayloadInflateLimit: the first stream only; bytes after its end (padding some writers leave
// up to the end of the sector) are ignored. Throws malformedNBT for a damaged or truncated stream,
// tooLarge past the limit.
std::string inflateChunkStream(std::string_view payload, int windowBits);

// The chunk's root compound out of the region's bytes. None for a file too short for the entry, an
// entry with offset or count 0, or a record whose first five bytes lie past the end. Throws
// unreadableChunk(x, z) for sectors another entry claims too, a length of 1 or less, a record
// longer than its sectors or the file, any compression but 1 (gzip), 2 (zlib) and 3 (none), the
// flag of chunks kept in external files included, and a chunk that names another position;
// inflation stops at chunkPayloadInflateLimit (tooLarge), a damaged stream is malformedNBT.
// NBT faults throw MinecraftNBTError; bytes after the root compound are ignored, as the game does.
std::optional<JavaNBTCompound> readChunkFromRegion(std::string_view region, std::int64_t chunkX,
                                                   std::int64_t chunkZ);

}  // namespace Tessaria
