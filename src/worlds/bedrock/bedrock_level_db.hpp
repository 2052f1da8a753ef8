// A Bedrock world's database, read only through a private copy: the LevelDB reader with the
// journal's virtual keys ("tessaria:" ...) answered before the database, the layout of the keys
// the store reads, and the positions held in a chunk's block-entity record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/geometry.hpp"
#include "worlds/leveldb/leveldb_reader.hpp"

namespace Tessaria {

// The virtual keys of the pack journal in force for a world (keyed by the key's text).
struct BedrockJournalOverlay {
  std::map<std::string, std::string> values;
  std::set<std::string> removed;
  bool operator==(const BedrockJournalOverlay&) const = default;
};

inline constexpr std::string_view bedrockVirtualKeyPrefix = "tessaria:";

class BedrockLevelDB {
 public:
  // Values larger than this are refused as a read error: no record the store reads comes near it
  // (the largest, a 64 × 256 × 64 structure template, holds about 9 MiB).
  static constexpr std::size_t maxValueBytes = 32u << 20;

  // Opens the database copy in `folder` (64 open files at most, checksums verified). Throws
  // BedrockDatabaseError ("worldError.bedrock.dbOpenDetail" with the reason); nothing is created
  // at the path.
  static std::unique_ptr<BedrockLevelDB> open(const std::filesystem::path& folder);

  // The overlay in force; the opener assigns it right after opening.
  BedrockJournalOverlay journal;

  // A virtual key is answered from the overlay (none when removed, its value when set) and else
  // from the database; other keys from the database only. None for a missing key, and for every
  // database key after close. Throws BedrockDatabaseError ("worldError.bedrock.dbRead") for a
  // read failure or a value over maxValueBytes; the database stays usable.
  std::optional<std::string> get(std::string_view key);

  // Releases the database; harmless when repeated.
  void close() noexcept { reader_.reset(); }
  bool isOpen() const noexcept { return reader_ != nullptr; }

  // The database's iterator, for scans; null after close.
  std::optional<LevelDBReader::Iterator> newIterator();

 private:
  explicit BedrockLevelDB(std::unique_ptr<LevelDBReader> reader) : reader_(std::move(reader)) {}
  std::unique_ptr<LevelDBReader> reader_;
};

// Key tags after a chunk prefix.
enum class BedrockChunkTag : std::uint8_t {
  version = 0x2C,
  subChunk = 0x2F,
  blockEntities = 0x31,
  pendingTicks = 0x33,
  randomTicks = 0x3A,
};

// x and z little-endian, then the dimension number for the nether (1) and the end (2). Throws
// MinecraftNBTError::unsupported ("worldError.bedrock.dimension") for any other dimension name.
std::string bedrockChunkKey(std::int32_t x, std::int32_t z, std::string_view dimension);
// The chunk prefix, 0x2F and the sub-chunk index as one signed byte.
std::string bedrockSubChunkKey(std::int32_t x, std::int32_t z, std::string_view dimension,
                               std::int8_t subChunk);
// The chunk prefix and one tag.
std::string bedrockChunkRecordKey(std::int32_t x, std::int32_t z, std::string_view dimension,
                                  BedrockChunkTag tag);

// The positions of the block entities in a block-entity record (little-endian root compounds one
// after another): "x", "y", "z" of each, integers of any width. Throws MinecraftWorldError::malformed
// (blockEntities) for a missing or non-integer coordinate, MinecraftNBTError::malformed for bytes
// that are no compounds.
std::unordered_set<V3i> blockEntityPositions(std::string_view value);

// The nine Bedrock blocks whose content lives in block-entity data the edit planning must see.
const std::unordered_set<std::string>& bedrockEntityBackedBlocks();

}  // namespace Tessaria
