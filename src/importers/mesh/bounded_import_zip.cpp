/*
 * Opens a ZIP archive under fixed limits and a caller's budget, and delivers entries in chunks.
 * open finds the end record, walks the central directory and remembers where it starts; readEntry
 * uses that start as the upper bound for an entry's local header and data. The sizes and checksums
 * in the directory are declarations at first, and readEntry holds the unpacked bytes to them.
 * Broken structure ends in InvalidArchive and an exceeded limit in ArchiveLimit, which failureOf
 * maps back to a Failure.
 */
#include "importers/mesh/bounded_import_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/utf8.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

// Signatures as u32 reads them, lowest byte first: the file bytes 50 4B 05 06 give 0x06054B50.
constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::uint32_t directorySignature = 0x02014B50;
constexpr std::uint32_t localSignature = 0x04034B50;
// The fixed parts only; names and extra fields of varying length follow both kinds of record.
constexpr std::size_t directoryRecordBytes = 46;
constexpr std::size_t localHeaderBytes = 30;

[[noreturn]] void invalid() { throw BoundedImportZIP::InvalidArchive(); }
[[noreturn]] void limit() { throw BoundedImportZIP::ArchiveLimit(); }

// Little-endian, independent of the host. The casts to unsigned char matter where char is signed:
// a byte FF would otherwise widen to -1 and set all the upper bits.
std::uint32_t u16(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8;
}

std::uint32_t u32(const char* p) { return u16(p) | u16(p + 2) << 16; }

// A range that cannot be read in full counts as a broken archive.
void readOrInvalid(int fd, std::int64_t offset, std::span<char> out) {
  if (!readExactlyAt(fd, offset, out)) invalid();
}

// Inflate state released on every way out.
struct Inflater {
  z_stream stream{};
  bool ready = false;
  // Negative window bits select raw deflate, as ZIP stores it, without zlib's header and checksum;
  // readEntry therefore checks the CRC itself.
  Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  // A copy would share zlib's internal state, and both destructors would release it.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

std::optional<BoundedImportZIP::Failure> BoundedImportZIP::failureOf(
    const std::exception& error) noexcept {
  // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, as noexcept
  // requires.
  if (dynamic_cast<const InvalidArchive*>(&error) != nullptr) return Failure::invalid;
  if (dynamic_cast<const ArchiveLimit*>(&error) != nullptr) return Failure::limit;
  return std::nullopt;
}

BoundedImportZIP BoundedImportZIP::open(const std::filesystem::path& path,
                                        ImportArchiveBudget& budget) {
  return open(openFileForReading(path), budget);
}

BoundedImportZIP BoundedImportZIP::open(FileHandle file, ImportArchiveBudget& budget) {
  const int fd = file.get();
  const std::int64_t size = regularFileSize(fd);
  if (size < 0) invalid();
  if (size > maxArchiveBytes) limit();
  // A file shorter than an end record would make the unsigned start value of the search below wrap
  // around.
  if (size < static_cast<std::int64_t>(endRecordBytes)) invalid();

  // The end record: searched backwards from the last possible position; the first that carries
  // the signature and whose comment reaches exactly to the end of the file wins.
  const std::size_t tailBytes = static_cast<std::size_t>(
      std::min<std::int64_t>(size, static_cast<std::int64_t>(maxTailBytes)));
  std::vector<char> tail(tailBytes);
  const std::int64_t tailStart = size - static_cast<std::int64_t>(tailBytes);
  readOrInvalid(fd, tailStart, tail);
  std::optional<std::size_t> found;
  // The decrement in the condition makes the first p tailBytes - endRecordBytes and the last 0.
  // When the tail is just endRecordBytes long, p = 0 is the single position tried.
  for (std::size_t p = tailBytes - endRecordBytes + 1; p-- > 0;) {
    if (u32(&tail[p]) == endSignature && p + endRecordBytes + u16(&tail[p + 20]) == tailBytes) {
      found = p;
      break;
    }
  }
  if (!found) invalid();
  const char* end = &tail[*found];
  const std::uint32_t disk = u16(end + 4);
  const std::uint32_t directoryDisk = u16(end + 6);
  const std::int64_t onThisDisk = u16(end + 8);
  const std::int64_t total = u16(end + 10);
  const std::int64_t directorySize = u32(end + 12);
  const std::int64_t directoryStart = u32(end + 16);
  // Archives split over several disks are refused.
  if (disk != 0 || directoryDisk != 0 || onThisDisk != total) invalid();
  // Entries are charged before the directory is read and before memory is reserved for them. The
  // budget is the caller's object, so archives opened with the same one share it.
  if (budget.remainingEntries < total) limit();
  budget.remainingEntries -= total;
  const std::int64_t endRecordPosition = tailStart + static_cast<std::int64_t>(*found);
  const std::int64_t directoryEnd = directoryStart + directorySize;
  if (directoryEnd > endRecordPosition) invalid();

  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(total));
  std::int64_t position = directoryStart;
  std::array<char, directoryRecordBytes> record{};
  for (std::int64_t i = 0; i < total; ++i) {
    if (position + static_cast<std::int64_t>(directoryRecordBytes) > directoryEnd) invalid();
    readOrInvalid(fd, position, record);
    const char* r = record.data();
    // Bit 0 of the flags marks an encrypted entry.
    if (u32(r) != directorySignature || (u16(r + 8) & 1) != 0) invalid();
    const std::int64_t nameBytes = u16(r + 28);
    // Name, extra field and comment follow the fixed 46 bytes: an 8-byte name with neither of the
    // others ends the record 54 bytes after its start.
    const std::int64_t recordEnd = position + static_cast<std::int64_t>(directoryRecordBytes) +
                                   nameBytes + u16(r + 30) + u16(r + 32);
    if (recordEnd > directoryEnd) invalid();
    if (nameBytes > static_cast<std::int64_t>(maxNameBytes)) limit();
    Entry entry;
    entry.path.resize(static_cast<std::size_t>(nameBytes));
    readOrInvalid(fd, position + static_cast<std::int64_t>(directoryRecordBytes), entry.path);
    if (!isValidUTF8(entry.path) || holdsControlCharacter(entry.path)) invalid();
    entry.method = u16(r + 10);
    entry.crc32 = u32(r + 16);
    entry.compressed = u32(r + 20);
    entry.expanded = u32(r + 24);
    entry.offset = u32(r + 42);
    // The mode sits in the upper half of the external attributes. It is read whatever host the
    // high byte of "version made by" names: Unix is not the only host whose tools store a mode
    // there (Atari, BeOS, Darwin and others do, and Unix tools that mark their entries as FAT),
    // the DOS-family hosts leave it zero, and a link must not pass as a file under an
    // unexpected host byte when an unpacking tool honours the mode anyway.
    entry.unixMode = u32(r + 38) >> 16;
    // The declared size has to fit both the limit per entry and what is left for all entries.
    // Charging the declaration is enough because readEntry refuses data that unpacks to more.
    if (entry.expanded > budget.maxEntryBytes || entry.expanded > budget.remainingBytes) limit();
    budget.remainingBytes -= entry.expanded;
    entries.push_back(std::move(entry));
    position = recordEnd;
  }
  return BoundedImportZIP(std::move(file), directoryStart, std::move(entries));
}

void BoundedImportZIP::extractEntry(const Entry& entry, int output) const {
  // Chunks are written as they arrive, before the final length and checksum test, so after an
  // exception output may already hold part of the entry.
  readEntry(entry, [output](std::string_view chunk) { writeAll(output, chunk); });
}

void BoundedImportZIP::readEntry(const Entry& entry, const Consumer& consumer) const {
  const int fd = file_.get();
  // The fields are signed, and the range checks below only mean something for values that are not
  // negative.
  if (entry.offset < 0 || entry.compressed < 0 || entry.expanded < 0) invalid();
  if (entry.offset + static_cast<std::int64_t>(localHeaderBytes) > directoryStart_) invalid();
  std::array<char, localHeaderBytes> header{};
  readOrInvalid(fd, entry.offset, header);
  if (u32(header.data()) != localSignature || u16(header.data() + 8) != entry.method) invalid();
  // The name and extra lengths come from the local header, not the directory: the two extra fields
  // may differ in length, and the data starts after the local one.
  const std::int64_t dataStart = entry.offset + static_cast<std::int64_t>(localHeaderBytes) +
                                 u16(header.data() + 26) + u16(header.data() + 28);
  const std::int64_t dataEnd = dataStart + entry.compressed;
  if (dataEnd > directoryStart_) invalid();

  uLong crc = crc32(0L, Z_NULL, 0);
  std::int64_t delivered = 0;
  // Both methods pass their bytes through here, so cancellation, checksum and byte count are
  // handled alike. The consumer sees a chunk before the entry as a whole is verified.
  const auto deliver = [&](const char* bytes, std::size_t count) {
    if (count == 0) return;
    checkCancellation();
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(count));
    delivered += static_cast<std::int64_t>(count);
    consumer(std::string_view(bytes, count));
  };
  const auto finish = [&] {
    if (delivered != entry.expanded || static_cast<std::uint32_t>(crc) != entry.crc32) invalid();
  };

  std::vector<char> input(chunkBytes);
  if (entry.method == 0) {
    if (entry.compressed != entry.expanded) invalid();
    for (std::int64_t at = dataStart; at < dataEnd;) {
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(dataEnd - at, static_cast<std::int64_t>(chunkBytes)));
      readOrInvalid(fd, at, std::span<char>(input.data(), count));
      deliver(input.data(), count);
      at += static_cast<std::int64_t>(count);
    }
    finish();
    return;
  }
  if (entry.method != 8) invalid();

  Inflater inflater;
  if (!inflater.ready) invalid();
  z_stream& stream = inflater.stream;
  std::vector<char> output(chunkBytes);
  // Left only by return or exception. Once the input is used up, count is 0 and inflate may still
  // give out pending output; a stream cut short makes no progress then, returns an error code and
  // is refused.
  for (std::int64_t at = dataStart;;) {
    checkCancellation();
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(dataEnd - at, static_cast<std::int64_t>(chunkBytes)));
    if (count > 0) readOrInvalid(fd, at, std::span<char>(input.data(), count));
    at += static_cast<std::int64_t>(count);
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(count);
    while (true) {
      const uInt inputBefore = stream.avail_in;
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(chunkBytes);
      const int result = inflate(&stream, Z_NO_FLUSH);
      const auto produced = static_cast<std::int64_t>(chunkBytes - stream.avail_out);
      // Compared with what is still expected and tested before deliver, so a stream that unpacks
      // beyond its declared size is stopped before the excess reaches the consumer.
      if (produced > entry.expanded - delivered || (result != Z_OK && result != Z_STREAM_END)) {
        invalid();
      }
      deliver(output.data(), static_cast<std::size_t>(produced));
      if (result == Z_STREAM_END) {
        // The stream must end exactly where the compressed data ends; bytes left over make the
        // entry invalid.
        if (stream.avail_in != 0 || at != dataEnd) invalid();
        finish();
        return;
      }
      // A round that neither takes input nor gives output would repeat forever.
      if (stream.avail_in == inputBefore && produced == 0) invalid();
      // Input left over means the output buffer was full, so the inner loop goes on with an empty
      // one; otherwise the next chunk is read.
      if (stream.avail_in == 0) break;
    }
  }
}

}  // namespace Tessaria
