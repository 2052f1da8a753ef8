// What the store's tests share: database copies written by the LevelDB test writer from a map of
// keys and values, little-endian NBT records, and the user text of an error.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "localization/localizer.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"

namespace tessaria::bedrock_testing {

// A database folder holding exactly `entries`, in one table.
inline void writeDatabase(const std::filesystem::path& folder,
                          const std::map<std::string, std::string>& entries) {
  ldb::testing::TableSpec table{1, 5, {}};
  std::uint64_t sequence = 1;
  for (const auto& [key, value] : entries) {
    table.entries.emplace_back(ldb::testing::internalKey(key, sequence++), value);
  }
  if (table.entries.empty()) table.entries.emplace_back(ldb::testing::internalKey("~", 1), "");
  ldb::testing::writeDatabase(folder, {table}, 2);
}

inline std::unique_ptr<BedrockLevelDB> openDatabase(const std::filesystem::path& folder,
                                                    const std::map<std::string, std::string>& entries) {
  writeDatabase(folder, entries);
  return BedrockLevelDB::open(folder);
}

inline std::string littleEndianNBT(const JavaNBTCompound& compound) {
  return NBTWriter::encodeRoot(compound, true);
}

// The English text of what `action` throws; "" when it throws nothing.
inline std::string errorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return localizedText(error, "en");
  }
  return "";
}

inline const std::string invalidText =
    "The Minecraft NBT data is invalid or cannot be represented without data loss.";

}  // namespace tessaria::bedrock_testing
