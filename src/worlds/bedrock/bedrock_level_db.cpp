/*
 * Reads a world's records from LevelDB and builds the keys they lie under. A lookup asks the
 * journal overlay first when the key carries the virtual prefix, then the database, and reader
 * errors leave as BedrockDatabaseError. The key builders stack: the chunk key comes first, a tag
 * byte follows, then the sub-chunk byte. The overlay must be assigned after opening, as an opened
 * database starts with an empty one.
 */
#include "worlds/bedrock/bedrock_level_db.hpp"

#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_reader.hpp"
#include "worlds/bedrock/bedrock_database_error.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria {

std::unique_ptr<BedrockLevelDB> BedrockLevelDB::open(const std::filesystem::path& folder) {
  try {
    return std::unique_ptr<BedrockLevelDB>(new BedrockLevelDB(LevelDBReader::open(folder)));
  } catch (const LevelDBError& error) {
    throw BedrockDatabaseError(BedrockDatabaseError::openDetailKey, error);
  }
}

std::optional<std::string> BedrockLevelDB::get(std::string_view key) {
  if (key.starts_with(bedrockVirtualKeyPrefix)) {
    // The overlay is searched by this text, while the database lookup further down still uses the
    // key's original bytes.
    const std::string text = repairedUTF8(key);
    // Removal is tested first, so a key that is both removed and set counts as missing.
    if (journal.removed.contains(text)) return std::nullopt;
    if (const auto it = journal.values.find(text); it != journal.values.end()) return it->second;
  }
  // Tested only after the overlay, so virtual keys are still answered once the database is closed.
  if (!reader_) return std::nullopt;
  std::optional<std::string> value;
  try {
    value = reader_->get(key);
  } catch (const LevelDBError& error) {
    throw BedrockDatabaseError(BedrockDatabaseError::readKey, error);
  }
  // The bound is inclusive: 33,554,432 bytes pass, one more is refused.
  if (value && value->size() > maxValueBytes) {
    throw BedrockDatabaseError(BedrockDatabaseError::readKey,
                               LevelDBError::limit("a value of " + std::to_string(value->size()) +
                                                   " bytes is larger than " +
                                                   std::to_string(maxValueBytes)));
  }
  return value;
}

std::optional<LevelDBReader::Iterator> BedrockLevelDB::newIterator() {
  if (!reader_) return std::nullopt;
  try {
    return reader_->newIterator();
  } catch (const LevelDBError& error) {
    throw BedrockDatabaseError(BedrockDatabaseError::readKey, error);
  }
}

namespace {

void appendInt32(std::string& key, std::int32_t value) {
  // Shifting the unsigned form gives the low byte first on any host: -1 becomes ff ff ff ff, 2
  // becomes 02 00 00 00.
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) key.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

}  // namespace

std::string bedrockChunkKey(std::int32_t x, std::int32_t z, std::string_view dimension) {
  std::string key;
  // 14 bytes hold the longest key: 8 for x and z, 4 for the dimension, 1 tag and 1 sub-chunk
  // index.
  key.reserve(14);
  appendInt32(key, x);
  appendInt32(key, z);
  // The overworld writes no dimension number, so its prefix stays at 8 bytes.
  if (dimension == "minecraft:overworld") return key;
  if (dimension == "minecraft:the_nether") {
    appendInt32(key, 1);
  } else if (dimension == "minecraft:the_end") {
    appendInt32(key, 2);
  } else {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.dimension");
  }
  return key;
}

std::string bedrockSubChunkKey(std::int32_t x, std::int32_t z, std::string_view dimension,
                               std::int8_t subChunk) {
  std::string key = bedrockChunkRecordKey(x, z, dimension, BedrockChunkTag::subChunk);
  // A negative index keeps its two's complement byte: -4 is stored as 0xfc.
  key.push_back(static_cast<char>(subChunk));
  return key;
}

std::string bedrockChunkRecordKey(std::int32_t x, std::int32_t z, std::string_view dimension,
                                  BedrockChunkTag tag) {
  std::string key = bedrockChunkKey(x, z, dimension);
  key.push_back(static_cast<char>(tag));
  return key;
}

std::unordered_set<V3i> blockEntityPositions(std::string_view value) {
  std::unordered_set<V3i> positions;
  NBTReader reader(value, true);
  // Each read moves the offset past one compound; an empty value skips the loop and gives an empty
  // set.
  while (reader.offset < value.size()) {
    const JavaNBTCompound entity = reader.readNextRootCompound();
    V3i position;
    for (const auto& [name, field] : {std::pair{"x", &position.x}, std::pair{"y", &position.y},
                                      std::pair{"z", &position.z}}) {
      const JavaNBT* tag = entity.find(name);
      const std::optional<std::int64_t> number = tag ? tag->integerValue() : std::nullopt;
      if (!number) throwWorldFault(WorldFault::blockEntities);
      *field = *number;
    }
    positions.insert(position);
  }
  return positions;
}

const std::unordered_set<std::string>& bedrockEntityBackedBlocks() {
  // Built once on the first call, so the returned reference stays valid for later callers.
  static const std::unordered_set<std::string> blocks = {
      "minecraft:cauldron",       "minecraft:lava_cauldron", "minecraft:flower_pot",
      "minecraft:noteblock",      "minecraft:moving_block",  "minecraft:frame",
      "minecraft:glow_frame",     "minecraft:piston_arm_collision",
      "minecraft:sticky_piston_arm_collision",
  };
  return blocks;
}

}  // namespace Tessaria
