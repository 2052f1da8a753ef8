/*
 * Fetches one chunk record with positional reads and returns it decompressed, and builds the
 * stamps that later tell whether that result still holds. readChunkPayload drives the rest: it
 * reads the five-byte head, checks the length, takes the payload from the region or from the
 * external file, and passes it to decompressChunkPayload. No state is kept between calls, and
 * reads through readAt leave the position of the handle alone. A caller keeps the returned
 * external stamp and gives it to externalChunkUnchanged before it reuses the chunk.
 */
#include "worlds/preview/direct_region.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/cancellation.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria {

namespace {

// Size and times catch a rewrite in place, device and inode a replaced file. The change time also
// moves when a program sets the modification time back. Nanoseconds are not padded, which is fine
// because stamps are only compared for equality.
std::string stampOf(const struct stat& status) {
  return "|file/" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
         std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec) + ":" + std::to_string(status.st_ctim.tv_sec) +
         "." + std::to_string(status.st_ctim.tv_nsec);
}

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
std::string readAt(const FileHandle& file, std::int64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  // pread may return less than asked for before the end of the file, so the loop goes on from
  // `done` until a read gives 0.
  while (done < count) {
    const ssize_t got = ::pread(file.get(), bytes.data() + done, count - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PosixError(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Cut to what was read, so that callers detect a short file by comparing sizes.
  bytes.resize(done);
  return bytes;
}

bool isMissingFile(int code) noexcept { return code == ENOENT || code == ENOTDIR; }

}  // namespace

std::string externalChunkFileName(std::int64_t chunkX, std::int64_t chunkZ) {
  return "c." + std::to_string(chunkX) + "." + std::to_string(chunkZ) + ".mcc";
}

std::string regionFileNameOfRegion(std::int64_t regionX, std::int64_t regionZ) {
  return "r." + std::to_string(regionX) + "." + std::to_string(regionZ) + ".mca";
}

// Needs offset + 4 <= data.size(); nothing is checked here. The unsigned bytes keep values from
// 0x80 up from being sign-extended: 00 00 10 01 gives 4097.
std::uint32_t bigEndianUInt32(std::string_view data, std::size_t offset) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::string readRegionHeaderBytes(const FileHandle& region) { return readAt(region, 0, 8192); }

std::uint64_t fileLength(const FileHandle& file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw PosixError(errno);
  return static_cast<std::uint64_t>(status.st_size);
}

std::string decompressChunkPayload(std::string_view data, int kind) {
  // Stored bytes are copied without passing the inflation or its limit.
  if (kind == 3) return std::string(data);
  if (kind != 1 && kind != 2) throwWorldFault(WorldFault::chunkCompression);
  checkCancellation();
  std::string out = inflateChunkStream(data, kind == 1 ? gzipWindowBits : zlibWindowBits);
  checkCancellation();
  return out;
}

std::string fileStamp(const FileHandle& file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw PosixError(errno);
  return stampOf(status);
}

std::string fileStamp(const std::filesystem::path& file) {
  struct stat status {};
  // lstat describes the entry itself, so a link put in the file's place gives the link's own
  // stamp.
  if (::lstat(file.c_str(), &status) != 0) throw PosixError(errno);
  return stampOf(status);
}

bool externalChunkUnchanged(const std::optional<std::string>& cachedVersion,
                            const std::filesystem::path& externalFile) {
  // A chunk without an external stamp lay in the region file, whose own stamp the loader compares.
  if (!cachedVersion) return true;
  try {
    return fileStamp(externalFile) == *cachedVersion;
  } catch (const PosixError& error) {
    // A file that is gone has changed; reading the chunk again finds out what that means.
    if (isMissingFile(error.code())) return false;
    throw;
  }
}

DirectChunkPayload readChunkPayload(const FileHandle& region, std::int64_t sectorOffset,
                                    std::int64_t sectorCount,
                                    const std::filesystem::path& externalFile, std::int64_t chunkX,
                                    std::int64_t chunkZ) {
  const std::int64_t start = sectorOffset * 4096;
  const std::string head = readAt(region, start, 5);
  if (head.size() < 5) throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  const std::int64_t length = bigEndianUInt32(head, 0);
  // The length counts the compression byte but not its own four bytes, so one sector allows 1 to
  // 4096 - 4 = 4092. Checking it before the payload is read also bounds the buffer allocated
  // below.
  if (length == 0 || length > sectorCount * 4096 - 4) {
    throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  }
  const auto compression = static_cast<std::uint8_t>(head[4]);
  const int kind = compression & 0x7F;
  // The top bit marks an external record and the low seven bits give the kind: 0x82 is zlib data
  // in the external file.
  if ((compression & 0x80) != 0) {
    FileHandle external;
    try {
      external = ConfinedFiles::openRegularFile(FileHandle(), externalFile);
    } catch (const PosixError& error) {
      // The record says the chunk lies in a file that is not there, or where no regular file is
      // (a link, a pipe): that chunk is lost, the others are not.
      if (isMissingFile(error.code()) || isNotRegularFileError(error.code())) {
        throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
      }
      throw;
    }
    // Stamped before the read: if the file is rewritten meanwhile, the kept stamp is already out
    // of date and the next check reads the chunk again.
    std::string stamp = fileStamp(external);
    const std::vector<std::uint8_t> bytes = ConfinedFiles::readAll(
        external, static_cast<std::int64_t>(externalChunkFileLimit),
        [] { throwWorldFault(WorldFault::tooLarge); });
    return {decompressChunkPayload(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kind),
            std::move(stamp)};
  }
  // The compression byte was read with the head, so length 1 means an empty payload.
  const auto payloadLength = static_cast<std::size_t>(length - 1);
  const std::string payload = readAt(region, start + 5, payloadLength);
  if (payload.size() != payloadLength) throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  return {decompressChunkPayload(payload, kind), std::nullopt};
}

}  // namespace Tessaria
