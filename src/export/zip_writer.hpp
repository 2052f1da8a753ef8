// The one ZIP writer of every package the program hands out: stored (uncompressed) entries with
// their CRC-32, one local header each, the central directory and the end record, built in memory.
// No directory entries, extra fields, comments or ZIP64 records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria::ModelExportService {

// One file of a package: its path inside the archive ("/" between folders), written as its UTF-8
// bytes unchanged, and its contents.
struct ArchiveEntry {
  std::string path;
  std::string bytes;
  bool operator==(const ArchiveEntry&) const = default;
};

std::uint32_t dosDateTimeNow();

// The format's limits without ZIP64.
inline constexpr std::size_t maxZipEntries = 65535;
inline constexpr std::size_t maxZipNameBytes = 65535;

// The archive of the entries in their order (duplicate names included), every entry stamped with
// the local time of the call. Throws LimitError ("export.zip.tooLarge") for more than 65,535
// entries, a name over 65,535 bytes, or data, offsets or a directory of 2^32 bytes or more.
std::string zipArchive(const std::vector<ArchiveEntry>& entries);
// The same with a given MS-DOS stamp (date << 16 | time).
std::string zipArchive(const std::vector<ArchiveEntry>& entries, std::uint32_t stamp);

// The same archive written piece by piece to a sink (a file), so that only the entry being added
// and the central directory are ever in memory. The limits are those of zipArchive, checked as
// entries come: add() throws LimitError before it writes anything of an entry that would pass
// them. The sink's own errors pass through; after any error the writer is spent.
class ZipStreamWriter {
 public:
  using Sink = std::function<void(std::string_view bytes)>;

  explicit ZipStreamWriter(Sink sink, std::uint32_t stamp = dosDateTimeNow());

  void add(std::string_view path, std::string_view bytes);
  // Writes the central directory and the end record; nothing may be added afterwards.
  void finish();

  std::uint64_t bytesWritten() const noexcept { return offset_; }
  std::size_t entryCount() const noexcept { return count_; }

 private:
  Sink sink_;
  std::uint32_t stamp_;
  std::string directory_;
  std::uint64_t offset_ = 0;
  std::size_t count_ = 0;
  bool finished_ = false;
};

// True when a name may stand in a package the program hands out: not empty, valid UTF-8, not
// beginning with "/", without "\\", without an empty, "." or ".." folder or file name, and without
// a C0 or C1 control or DEL.
bool isSafeEntryName(std::string_view name) noexcept;

// zipArchive of a package's entries after checking every name; a name that is not safe throws
// Error("export.zip.entryName") before anything is built.
std::string packageArchive(const std::vector<ArchiveEntry>& entries);

// A local date and time in MS-DOS form: date = (year - 1980) << 9 | month << 5 | day, time =
// hour << 11 | minute << 5 | second / 2. Years before 1980 count as 1980 (month and day at least
// 1, the time fields at least 0); a moment after 31 December 2107 23:59:59, which the 7-bit year
// cannot hold, gives that last moment.
std::uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second) noexcept;
// The current local date and time in that form.
std::uint32_t dosDateTimeNow();

}  // namespace Tessaria::ModelExportService
