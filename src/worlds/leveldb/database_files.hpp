// The files of a database folder: their names (NNNNNN.log, NNNNNN.ldb or .sst, MANIFEST-NNNNNN,
// CURRENT) and whole-file reads under a budget, failing with the reader's own error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria::LDB {

enum class DatabaseFileKind { log, table, manifest, current, other };

struct DatabaseFileName {
  DatabaseFileKind kind = DatabaseFileKind::other;
  std::uint64_t number = 0;
};

// What a file name in a database folder is, and its number.
DatabaseFileName parseDatabaseFileName(std::string_view name) noexcept;

// Reads a whole regular file without following a symbolic link. Throws LevelDBError: ioError
// when it cannot be opened or read, limit when it holds more than `maxBytes`.
std::string readDatabaseFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace Tessaria::LDB
