// The ZIP reader for archives from outside (chosen archives, 3MF packages): it reads the central
// directory once, charges every entry to a caller-owned budget before any data is touched, and
// then delivers single entries, inflated and checked against their CRC-32, into a file or in
// chunks to a consumer. It never creates files and never follows a path written in the archive.
//
// Supported: one disk, the end record at the very end of the file (only its comment after it),
// methods 0 (stored) and 8 (raw deflate). No ZIP64 records, no encryption; data descriptors are
// not read (sizes and CRC-32 come from the central directory).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/mesh/import_files.hpp"
#include "platform/error.hpp"

namespace Tessaria {

// The budget of one import, shared by every archive level it opens.
struct ImportArchiveBudget {
  // The largest uncompressed size of one entry; never changed by the readers.
  std::int64_t maxEntryBytes = 0;
  // Uncompressed bytes still allowed in total.
  std::int64_t remainingBytes = 0;
  // Directory entries still allowed.
  std::int64_t remainingEntries = 0;

  bool operator==(const ImportArchiveBudget&) const = default;

  // 128 MiB per entry, 512 MiB in total, 4,096 entries: the budget of every import.
  static constexpr ImportArchiveBudget standard() noexcept {
    return {134'217'728, 536'870'912, 4'096};
  }
};

class BoundedImportZIP {
 public:
  // The two ways an archive fails, in this order.
  enum class Failure : std::uint8_t { invalid, limit };

  // Failure::invalid: not a readable ZIP of the supported subset, an entry name that is not
  // UTF-8 or holds a control character (holdsControlCharacter), or an entry's data disagrees
  // with its record. Shown as "convert.zipError".
  class InvalidArchive : public Error {
   public:
    InvalidArchive() : Error("convert.zipError") {}
    Failure failure() const noexcept { return Failure::invalid; }

   protected:
    explicit InvalidArchive(std::string key) : Error(std::move(key)) {}
  };
  // Failure::invalid for an archive that holds a link (symbolic, or a hard link): no link is
  // imported, so the archive is refused whole. Shown as "convert.zipLink".
  class ArchiveLink : public InvalidArchive {
   public:
    ArchiveLink() : InvalidArchive("convert.zipLink") {}
  };
  // Failure::limit: a budget or size limit was exceeded. Shown as "convert.zipLimit".
  class ArchiveLimit : public LimitError {
   public:
    ArchiveLimit() : LimitError("convert.zipLimit") {}
    Failure failure() const noexcept { return Failure::limit; }
  };

  // The failure an exception stands for, or none for any other error.
  static std::optional<Failure> failureOf(const std::exception& error) noexcept;

  // Fixed limits of the reader.
  static constexpr std::int64_t maxArchiveBytes = 524'288'000;
  static constexpr std::size_t maxNameBytes = 4'096;
  static constexpr std::size_t endRecordBytes = 22;
  static constexpr std::size_t maxTailBytes = endRecordBytes + 65'535;
  static constexpr std::size_t chunkBytes = 65'536;

  // One central-directory record.
  struct Entry {
    // The stored name as UTF-8 without control characters, not normalised; a name ending in "/"
    // is a folder.
    std::string path;
    std::int64_t method = 0;
    std::int64_t compressed = 0;
    std::int64_t expanded = 0;
    // Of the local header.
    std::int64_t offset = 0;
    std::uint32_t crc32 = 0;
    // The Unix file mode from the upper half of the external attributes, under any host byte;
    // 0 where the writing tool stored none (DOS-family hosts).
    std::uint32_t unixMode = 0;

    bool operator==(const Entry&) const = default;
    bool isFolder() const noexcept { return !path.empty() && path.back() == '/'; }
    // A symbolic link: its data is the link's target, which a tool that unpacks links follows.
    bool isSymbolicLink() const noexcept { return (unixMode & 0170000u) == 0120000u; }
  };

  // Opens and reads the directory, charging the budget: the whole entry count first, then every
  // entry's uncompressed size. Throws InvalidArchive, ArchiveLimit, or Error ("error.file.read")
  // when the file cannot be opened or read. The budget keeps what was charged before a failure.
  static BoundedImportZIP open(const std::filesystem::path& path, ImportArchiveBudget& budget);
  // The same on a file already open for reading; the value owns it from now on.
  static BoundedImportZIP open(FileHandle file, ImportArchiveBudget& budget);

  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::int64_t directoryStart() const noexcept { return directoryStart_; }

  // Writes the entry's bytes, in order, to `output` (open for writing; the caller closes it).
  // Throws InvalidArchive (a bad local header, a broken or mis-sized stream, a CRC-32 mismatch,
  // another method), CancellationError between chunks, and Error for read and write faults. What
  // was written before a failure stays in the output.
  void extractEntry(const Entry& entry, int output) const;

  // The same, handing every chunk (at most 65,536 bytes) to `consumer`; an exception of the
  // consumer ends the read and passes on.
  using Consumer = std::function<void(std::string_view chunk)>;
  void readEntry(const Entry& entry, const Consumer& consumer) const;

 private:
  BoundedImportZIP(FileHandle file, std::int64_t directoryStart, std::vector<Entry> entries)
      : file_(std::move(file)), directoryStart_(directoryStart), entries_(std::move(entries)) {}

  FileHandle file_;
  std::int64_t directoryStart_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace Tessaria
