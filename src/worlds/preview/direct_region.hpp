// The file layer under the preview's loader: the names of region and external chunk files, one
// chunk record fetched and decompressed, and the stamps of files that tell whether anything on
// disk changed since a chunk was cached. Reads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/confined_files.hpp"

namespace Tessaria {

// The most bytes an external chunk file may hold; larger files are refused before they are read.
inline constexpr std::size_t externalChunkFileLimit = std::size_t{64} << 20;

// "c.<x>.<z>.mcc" of a chunk (chunk coordinates, not region coordinates).
std::string externalChunkFileName(std::int64_t chunkX, std::int64_t chunkZ);
// "r.<rx>.<rz>.mca" of a region.
std::string regionFileNameOfRegion(std::int64_t regionX, std::int64_t regionZ);

struct DirectChunkPayload {
  std::string payload;
  // The stamp of the external chunk file the payload came from.
  std::optional<std::string> externalVersion;
};

// The chunk record at `sectorOffset` of an open region file, decompressed. Throws unreadableChunk
// for a record shorter than 5 bytes, a length of 0 or past the allotted sectors, a short payload,
// and a record kept in an external file that is not there or is no regular file (a symbolic link,
// a named pipe: nothing of it is read); malformedNBT for an unknown
// compression or a damaged stream; tooLarge past 64 MiB of output or for an external file above
// externalChunkFileLimit; PosixError for the other failures to open or read a file.
DirectChunkPayload readChunkPayload(const FileHandle& region, std::int64_t sectorOffset,
                                    std::int64_t sectorCount,
                                    const std::filesystem::path& externalFile, std::int64_t chunkX,
                                    std::int64_t chunkZ);

// Kind 1 gzip and 2 zlib inflated within 64 MiB (the first stream; bytes after it are ignored), 3
// unchanged; any other kind is malformedNBT.
std::string decompressChunkPayload(std::string_view data, int kind);

// "|file/<device>:<inode>:<size>:<mtime s>.<ns>:<ctime s>.<ns>" of an open file; PosixError when
// the status call fails.
std::string fileStamp(const FileHandle& file);
// The same stamp of the file at a path (not following a final link).
std::string fileStamp(const std::filesystem::path& file);

// True without a cached stamp; otherwise whether the file's stamp is still the cached one (false
// when the file is gone). PosixError when its status cannot be read.
bool externalChunkUnchanged(const std::optional<std::string>& cachedVersion,
                            const std::filesystem::path& externalFile);

// The first 8,192 bytes of a region file, fewer when the file is shorter; PosixError on a read
// failure.
std::string readRegionHeaderBytes(const FileHandle& region);

// The length in bytes of an open file; PosixError when the status call fails.
std::uint64_t fileLength(const FileHandle& file);

// The big-endian word at `offset` of a header.
std::uint32_t bigEndianUInt32(std::string_view data, std::size_t offset) noexcept;

}  // namespace Tessaria
