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
#include "worlds/bedrock/undo/undo_records.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"

namespace Tessaria::TestingSupport {

// A database folder holding exactly `entries`, in one table.
inline void writeDatabase(const std::filesystem::path& folder,
                          const std::map<std::string, std::string>& entries) {
  LDB::Testing::TableSpec table{1, 5, {}};
  std::uint64_t sequence = 1;
  for (const auto& [key, value] : entries) {
    table.entries.emplace_back(LDB::Testing::internalKey(key, sequence++), value);
  }
  if (table.entries.empty()) table.entries.emplace_back(LDB::Testing::internalKey("~", 1), "");
  LDB::Testing::writeDatabase(folder, {table}, 2);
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

// A "DynamicProperties" record: per pack id a compound whose receipt property holds the text.
inline std::string dynamicProperties(const std::vector<std::pair<std::string, std::string>>& receipts) {
  JavaNBTCompound root;
  for (const auto& [pack, receipt] : receipts) {
    JavaNBTCompound properties;
    properties.set("tessaria_capture:editReceipt", JavaNBT::ofString(receipt));
    properties.set("other", JavaNBT::ofInt(1));
    root.set(pack, JavaNBT::ofCompound(std::move(properties)));
  }
  return littleEndianNBT(root);
}

// The same with the receipt "<id>|<word>" of each job under its own id.
inline std::string jobReceipts(const std::map<std::string, std::string>& words) {
  std::vector<std::pair<std::string, std::string>> receipts;
  for (const auto& [id, word] : words) receipts.emplace_back(id, id + "|" + word);
  return dynamicProperties(receipts);
}

// A cell without block data and with air in both second layers.
inline BedrockUndoCell undoCell(V3i p, const char* before, const char* after) {
  BedrockUndoCell cell;
  cell.p = p;
  cell.before = BlockID(before);
  cell.fluidBefore = BlockID("minecraft:air");
  cell.after = BlockID(after);
  cell.fluidAfter = BlockID("minecraft:air");
  return cell;
}

// A Bedrock world found in `folder`, its "level.dat" inside.
inline MinecraftWorldDescriptor bedrockWorld(std::string id, std::string name,
                                             const std::filesystem::path& folder) {
  MinecraftWorldDescriptor world;
  world.id = std::move(id);
  world.displayName = std::move(name);
  world.folderURL = folder;
  world.levelDataURL = folder / "level.dat";
  world.edition = MinecraftWorldDescriptor::Edition::bedrock;
  return world;
}

inline const std::string invalidText =
    "The Minecraft NBT data is invalid or cannot be represented without data loss.";

// The English text of a world error for `fault`, as errorText gives it.
inline std::string faultText(WorldFault fault) { return localizedString(worldFaultKey(fault), {}, "en"); }

}  // namespace Tessaria::TestingSupport
