// Region files as the world store reads them: 4096-byte sectors, a table of 1024 location entries
// (3-byte big-endian sector offset, 1-byte sector count), and at each chunk's sectors a record of a
// 4-byte length, a compression byte and the compressed big-endian NBT root of the chunk.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The first fault readRegionHeader finds: the file too short for its header or not of whole
// sectors; or the entry (0 to 1023) with no sectors, one pointing into the header or past the
// end of the file, or the entry `other` claiming a sector that the earlier `entry` claims.
struct RegionHeaderFault {
  enum class Kind : std::uint8_t { tooShort, partialSector, noSectors, inHeader, pastEnd, overlap };
  Kind kind = Kind::tooShort;
  std::size_t entry = 0;
  std::size_t other = 0;
};
std::optional<RegionHeaderFault> regionHeaderFault(std::string_view region);
// The same from the file's first 8,192 bytes (fewer for a shorter file) and its length, for a
// reader that reads only the header; its cost does not grow with the file's length.
std::optional<RegionHeaderFault> regionHeaderFault(std::string_view header, std::uint64_t fileBytes);

// A region file as the refusals name it: relative to the world folder ("region/r.0.0.mca",
// "DIM-1/region/r.0.-1.mca"), or whole where it lies outside the folder.
std::string regionFileShownName(const std::filesystem::path& worldFolder, const std::filesystem::path& file);

// The words of checkEditedRegionHeader's refusal of `fault` in the region file `file` (as shown
// to the user) of `fileBytes` bytes at region (regionX, regionZ): the text key and its arguments.
LocalizedArgument regionHeaderRefusal(const RegionHeaderFault& fault, std::uint64_t fileBytes,
                                      const std::string& file, std::int64_t regionX, std::int64_t regionZ);

// readRegionHeader as the edit path asks it, with refusals that name the file (`file`, as shown
// to the user) and, for a bad entry, its chunk (region (regionX, regionZ)): worldWriteFailed with
// "worldError.java.regionShort" or "worldError.java.regionLength" (the file and its length),
// "worldError.java.regionEntryEmpty", "worldError.java.regionEntryInHeader",
// "worldError.java.regionEntryPastEnd" (the file and the chunk), "worldError.java.regionOverlap"
// (the file and both chunks).
void checkEditedRegionHeader(std::string_view region, const std::string& file,
                             std::int64_t regionX, std::int64_t regionZ);

// What a region file's header says of one chunk. Every reader of region files asks this one
// function (the store's chunk reader and so its area read and the edit path, the preview's loader
// and its entity pass), so that each entry reads alike everywhere:
// - absent: no chunk is stored there, and the chunk counts as never saved. The entry is zero or
//   has no sectors (offset or count 0); it points into the header itself (offset 1, the timestamp
//   table); or the first five bytes of its record (length and compression) lie past the end of
//   the file. A file cut short by a crash (an empty one, one shorter than its header, one whose
//   last records are gone) holds nothing past its end. The game drops such entries in the same
//   way and generates those chunks anew, so calling them unsaved tells the user what the game
//   will do with them. An entry that is absent claims no sectors.
// - damaged: its sectors overlap those of another entry that is not absent: the sectors hold at
//   most one of the two chunks, and neither can be trusted to be the one it names.
// - stored: its record starts inside the file; reading it may still find the chunk damaged (a
//   record running past the end of the file, a stream, compound or external file that cannot be
//   read).
// The edit path checks the whole header with readRegionHeader first, which refuses every one of
// these faults.
// `header` is the start of the file (its first 8,192 bytes are enough, fewer for a shorter
// file), `fileBytes` the file's length.
enum class RegionChunkState : std::uint8_t { absent, damaged, stored };

struct RegionChunkEntry {
  RegionChunkState state = RegionChunkState::absent;
  RegionLocation location{};
};

RegionChunkEntry regionChunkEntry(std::string_view header, std::uint64_t fileBytes,
                                  std::size_t index) noexcept;

// regionChunkEntry of all 1024 entries at once, in entry order, for a reader that visits many
// chunks of one file (the sectors are compared once, not once per chunk).
std::vector<RegionChunkEntry> regionChunkEntries(std::string_view header, std::uint64_t fileBytes);

// Whether opening a region or external chunk file failed because no regular file is there (a
// symbolic link, a named pipe, a device: ConfinedFiles refuses them with ELOOP or EINVAL). Such a
// file holds no chunk this program reads; its chunks are damaged, and nothing of what a link
// points to is read.
constexpr bool isNotRegularFileError(int posixCode) noexcept {
  return posixCode == ELOOP || posixCode == EINVAL;
}

// Whether a chunk's root names another position than (chunkX, chunkZ) in "xPos" and "zPos" of its
// data compound (chunkDataCompound: "Level" for the older layout). A root without them names none.
bool namesOtherChunk(const JavaNBTCompound& root, std::int64_t chunkX, std::int64_t chunkZ);

// A chunk payload of compression 1 (gzip, `windowBits` 31) or 2 (zlib, 15), inflated within
// chunkPayloadInflateLimit: the first stream only; bytes after its end (padding some writers leave
// up to the end of the sector) are ignored. Throws malformedNBT for a damaged or truncated stream,
// tooLarge past the limit.
std::string inflateChunkStream(std::string_view payload, int windowBits);

// The chunk's root compound out of the region's bytes. None for a chunk regionChunkEntry calls
// absent. Throws unreadableChunk(x, z) for one it calls damaged, a length of 1 or less, a record
// longer than its sectors or the file, any compression but 1 (gzip), 2 (zlib) and 3 (none), and a
// chunk that names another position; worldWriteFailed "worldError.java.externalChunk" (x, z) for
// the flag of a chunk kept in an external file, which no edit changes in place;
// inflation stops at chunkPayloadInflateLimit (tooLarge), a damaged stream is malformedNBT.
// NBT faults throw MinecraftNBTError; bytes after the root compound are ignored, as the game does.
std::optional<JavaNBTCompound> readChunkFromRegion(std::string_view region, std::int64_t chunkX,
                                                   std::int64_t chunkZ);

}  // namespace Tessaria
