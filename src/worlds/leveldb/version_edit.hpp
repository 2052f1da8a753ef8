// The MANIFEST: a log of version edits (comparator, log and file numbers, the last sequence, the
// table files added to and deleted from each level), named by the CURRENT file. Replaying every
// edit gives the live tables of each level.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "worlds/leveldb/format.hpp"

namespace Tessaria::LDB {

struct TableFileInfo {
  std::uint64_t number = 0;
  std::uint64_t size = 0;
  std::string smallest;  // internal keys
  std::string largest;
};

struct VersionEdit {
  std::optional<std::string> comparator;
  std::optional<std::uint64_t> logNumber;
  std::optional<std::uint64_t> prevLogNumber;
  std::optional<std::uint64_t> nextFileNumber;
  std::optional<std::uint64_t> lastSequence;
  std::vector<std::pair<int, std::uint64_t>> deletedFiles;  // level, file number
  std::vector<std::pair<int, TableFileInfo>> newFiles;
};

// Decodes one MANIFEST record. Throws LevelDBError (corruption) for an unknown tag, a level
// outside 0..6 or a field cut off.
VersionEdit decodeVersionEdit(std::string_view record);

// The state after every edit of a MANIFEST: level 0 newest file first (its files may overlap),
// deeper levels by smallest key.
struct DatabaseVersion {
  std::array<std::vector<TableFileInfo>, levelCount> levels;
  std::uint64_t logNumber = 0;
  std::uint64_t prevLogNumber = 0;
  std::uint64_t nextFileNumber = 0;
  std::uint64_t lastSequence = 0;
};

// Replays the records of a MANIFEST file's bytes. Throws LevelDBError: corruption as above or
// for an edit log without the comparator or log number, notSupported for a comparator other than
// the bytewise one, limit beyond maxTableFiles.
DatabaseVersion replayManifest(std::string_view manifest, const std::string& origin);

// The MANIFEST file name that CURRENT in `folder` names. Throws LevelDBError (ioError when
// CURRENT cannot be read, corruption when it does not name a manifest).
std::string currentManifestName(const std::filesystem::path& folder);

}  // namespace Tessaria::LDB
