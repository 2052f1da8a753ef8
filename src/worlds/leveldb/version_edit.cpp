/*
 * Turns the bytes of a manifest log into the set of live tables, and finds which manifest to read.
 * The replay hands each log record to the record decoder, then applies the resulting edit to one
 * map per level, so later records override or delete what earlier ones set. Only after the last
 * record are the maps flattened into sorted vectors. Input that breaks the format raises a
 * LevelDBError, so no partial version is returned.
 */
#include "worlds/leveldb/version_edit.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "worlds/leveldb/coding.hpp"
#include "worlds/leveldb/database_files.hpp"
#include "worlds/leveldb/leveldb_error.hpp"
#include "worlds/leveldb/log_reader.hpp"

namespace Tessaria::LDB {
namespace {

// These numbers are stored in the file and must not be renumbered. 8 is absent, so a record using
// it is refused as an unknown tag.
enum Tag : std::uint32_t {
  comparatorTag = 1,
  logNumberTag = 2,
  nextFileNumberTag = 3,
  lastSequenceTag = 4,
  compactPointerTag = 5,
  deletedFileTag = 6,
  newFileTag = 7,
  prevLogNumberTag = 9,
};

[[noreturn]] void damaged(const char* what) {
  throw LevelDBError::corruption(std::string("version edit: ") + what);
}

// Like the two readers below, it moves the caller's cursor past the field and throws before a null
// cursor can be used again.
int readLevel(const char*& p, const char* limit) {
  std::uint32_t level = 0;
  if ((p = decodeVarint32(p, limit, level)) == nullptr) damaged("level cut off");
  // Compared while still unsigned: 4294967295 cast to int first would typically become -1, pass an
  // upper bound check and then index the level array out of range.
  if (level >= static_cast<std::uint32_t>(levelCount)) damaged("level out of range");
  return static_cast<int>(level);
}

std::uint64_t readNumber(const char*& p, const char* limit, const char* what) {
  std::uint64_t value = 0;
  if ((p = decodeVarint64(p, limit, value)) == nullptr) damaged(what);
  return value;
}

// The returned view points into the record, so a caller that keeps the key must copy it, as the
// new file case does by assigning to strings.
std::string_view readInternalKey(const char*& p, const char* limit, const char* what) {
  std::string_view key;
  if ((p = decodeLengthPrefixed(p, limit, key)) == nullptr) damaged(what);
  // An internal key ends in an 8-byte trailer holding sequence and type. Exactly 8 bytes is
  // accepted and means an empty user key.
  if (key.size() < 8) damaged("internal key too short");
  return key;
}

}  // namespace

VersionEdit decodeVersionEdit(std::string_view record) {
  VersionEdit edit;
  const char* p = record.data();
  const char* limit = record.data() + record.size();
  // Fields may come in any order. A repeated single field keeps its last value, deleted and new
  // files accumulate, and an empty record gives an edit with nothing set.
  while (p < limit) {
    std::uint32_t tag = 0;
    if ((p = decodeVarint32(p, limit, tag)) == nullptr) damaged("tag cut off");
    switch (tag) {
      case comparatorTag: {
        std::string_view name;
        if ((p = decodeLengthPrefixed(p, limit, name)) == nullptr) damaged("comparator name");
        edit.comparator = std::string(name);
        break;
      }
      case logNumberTag:
        edit.logNumber = readNumber(p, limit, "log number");
        break;
      case prevLogNumberTag:
        edit.prevLogNumber = readNumber(p, limit, "previous log number");
        break;
      case nextFileNumberTag:
        edit.nextFileNumber = readNumber(p, limit, "next file number");
        break;
      case lastSequenceTag:
        edit.lastSequence = readNumber(p, limit, "last sequence number");
        break;
      case compactPointerTag:
        // Compaction pointers are not kept, but both parts must still be read so that the cursor
        // lands on the next tag.
        readLevel(p, limit);
        readInternalKey(p, limit, "compaction pointer");
        break;
      case deletedFileTag: {
        // Read in its own statement because the level precedes the number in the record, and the
        // evaluation order of call arguments is not fixed.
        const int level = readLevel(p, limit);
        edit.deletedFiles.emplace_back(level, readNumber(p, limit, "deleted file"));
        break;
      }
      case newFileTag: {
        const int level = readLevel(p, limit);
        TableFileInfo file;
        file.number = readNumber(p, limit, "new file number");
        file.size = readNumber(p, limit, "new file size");
        file.smallest = readInternalKey(p, limit, "new file smallest key");
        file.largest = readInternalKey(p, limit, "new file largest key");
        edit.newFiles.emplace_back(level, std::move(file));
        break;
      }
      default:
        // Fields carry no common length prefix, so an unknown one cannot be skipped and decoding
        // has to stop here.
        damaged("unknown tag");
    }
  }
  return edit;
}

DatabaseVersion replayManifest(std::string_view manifest, const std::string& origin) {
  // Per level: file number to file, so that a deletion finds its file at once.
  std::array<std::map<std::uint64_t, TableFileInfo>, levelCount> live;
  std::size_t liveCount = 0;
  DatabaseVersion version;
  bool haveComparator = false;
  bool haveLogNumber = false;
  readLogRecords(manifest, origin, [&](std::string_view record) {
    VersionEdit edit = decodeVersionEdit(record);
    if (edit.comparator) {
      // Key order depends on the comparator, so tables sorted by another one could not be searched
      // with the comparison used here.
      if (*edit.comparator != "leveldb.BytewiseComparator") {
        throw LevelDBError::notSupported("comparator " + *edit.comparator);
      }
      haveComparator = true;
    }
    if (edit.logNumber) {
      version.logNumber = *edit.logNumber;
      haveLogNumber = true;
    }
    if (edit.prevLogNumber) version.prevLogNumber = *edit.prevLogNumber;
    if (edit.nextFileNumber) version.nextFileNumber = *edit.nextFileNumber;
    if (edit.lastSequence) version.lastSequence = *edit.lastSequence;
    // Deletions go before additions, so an edit that lists the same level and number in both
    // leaves the file live. erase returns 0 or 1, so deleting an unknown number leaves the count
    // unchanged.
    for (const auto& [level, number] : edit.deletedFiles) liveCount -= live[level].erase(number);
    for (auto& [level, file] : edit.newFiles) {
      // Copied out first, because the file is moved from in the same call that uses its number as
      // the key.
      const std::uint64_t number = file.number;
      // Adding a number already live on that level replaces its entry and is not counted twice.
      if (live[level].insert_or_assign(number, std::move(file)).second) ++liveCount;
      // Checked after each addition, so a manifest with too many tables is stopped before the maps
      // grow further.
      if (liveCount > maxTableFiles) {
        throw LevelDBError::limit("more than " + std::to_string(maxTableFiles) + " tables in " +
                                  origin);
      }
    }
  });
  // Only the comparator and the log number are required. The other numbers stay 0 when no record
  // sets them.
  if (!haveComparator) throw LevelDBError::corruption("no comparator entry in " + origin);
  if (!haveLogNumber) throw LevelDBError::corruption("no log file number entry in " + origin);
  for (int level = 0; level < levelCount; ++level) {
    auto& files = version.levels[static_cast<std::size_t>(level)];
    for (auto& [number, file] : live[static_cast<std::size_t>(level)]) files.push_back(std::move(file));
    if (level == 0) {
      // Files 5, 9 and 7 come out as 9, 7, 5, so a reader meets the newest of several overlapping
      // files first.
      std::sort(files.begin(), files.end(),
                [](const TableFileInfo& a, const TableFileInfo& b) { return a.number > b.number; });
    } else {
      std::sort(files.begin(), files.end(), [](const TableFileInfo& a, const TableFileInfo& b) {
        return compareInternalKeys(a.smallest, b.smallest) < 0;
      });
    }
  }
  return version;
}

std::string currentManifestName(const std::filesystem::path& folder) {
  std::string current = readDatabaseFile(folder / "CURRENT", maxCurrentBytes);
  // The closing newline shows that the name was written to its end. It is then removed, since it
  // is not part of the file name.
  if (current.empty() || current.back() != '\n') {
    throw LevelDBError::corruption("CURRENT file does not end with newline");
  }
  current.pop_back();
  if (parseDatabaseFileName(current).kind != DatabaseFileKind::manifest) {
    throw LevelDBError::corruption("CURRENT file does not name a manifest");
  }
  return current;
}

}  // namespace Tessaria::LDB
