// The terrain around the player in a Bedrock world, read from a preview copy for the placement
// screen: every sub-chunk of the dimension's whole height in a rectangle of chunk columns, each
// cell turned into a preview block (first and second storage layer, block entity), plus what the
// placement screen needs beside the blocks (counts of the Bedrock states found, section hashes
// and column revisions that later tell whether the world changed, the state of the last edit).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "worlds/bedrock/bedrock_player.hpp"
#include "worlds/bedrock/capture/capture_columns.hpp"
#include "worlds/bedrock/database_copy.hpp"

namespace Tessaria {

// Extra blocks of the area beyond its radius, per side.
struct BedrockAreaExpansion {
  std::int64_t negativeX = 0;
  std::int64_t positiveX = 0;
  std::int64_t negativeZ = 0;
  std::int64_t positiveZ = 0;
};

// One section of preview blocks: a palette and, unless the palette has one entry, one palette
// index per cell in Bedrock storage order (x × 256 + z × 16 + y).
struct BedrockPreviewSection {
  std::int32_t y = 0;
  std::vector<BlockID> palette;
  std::optional<std::vector<std::uint16_t>> slots;
};

struct BedrockPreviewChunk {
  std::map<std::int32_t, BedrockPreviewSection> sections;
  // Per block column (x + 16 × z) the y of the highest non-air block; minY − 1 when none.
  std::array<std::int32_t, 256> heights{};
  std::int32_t minY = 0;
  std::int32_t maxY = 0;
};

// The blocks of the area.
struct BedrockAreaBlocks {
  MinecraftWorldDescriptor world;
  MinecraftPlayerSnapshot player;
  std::filesystem::path databaseFolder;
  AABBInt bounds;  // the rectangle, and 48 blocks above and below the player
  std::map<BedrockColumnKey, BedrockPreviewChunk> chunks;
  std::map<BedrockColumnKey, std::string> revisions;  // Base64 SHA-256 of each column's records
  // Columns whose block-entity or sub-chunk records do not decode; they are not in `chunks`.
  std::set<BedrockColumnKey> damaged;
  // The columns of `damaged` whose first record that does not decode is a sound sub-chunk of a
  // version or a state this program does not read (a newer game's format).
  std::set<BedrockColumnKey> newerFormat;
  // Those whose first record that does not decode is a sub-chunk of one of the layouts the game
  // wrote before palettes (versions 0 and 2 … 7), which the game converts when it loads them.
  std::set<BedrockColumnKey> olderFormat;
  double loadMilliseconds = 0;
  std::size_t diskChunks = 0;
  // Door halves completed from their partner half.
  std::unordered_map<V3i, BlockID> doorOverrides;
};

// What the placement screen needs beside the blocks.
struct BedrockAreaEnvironment {
  MinecraftWorldDescriptor world;
  MinecraftPlayerSnapshot player;
  std::int64_t environmentBlockCount = 0;
  V3i insertedModelOrigin;
  std::set<BedrockColumnKey> availableWorldChunks;
  // The columns the read found damaged (BedrockAreaBlocks::damaged): no edit is planned over them.
  std::set<BedrockColumnKey> damagedChunks;
  // Those of a newer format (BedrockAreaBlocks::newerFormat).
  std::set<BedrockColumnKey> newerFormatChunks;
  // And those of an older layout (BedrockAreaBlocks::olderFormat).
  std::set<BedrockColumnKey> olderFormatChunks;
  double loadMilliseconds = 0;
  double totalMilliseconds = 0;
  std::shared_ptr<BedrockPreviewDirectory> previewDirectory;  // keeps the copy alive
  std::set<BedrockColumnKey> capturedColumns;
  std::optional<std::string> undoID;
  std::optional<std::string> inverseID;
  bool undoDiscardsJob = false;
  std::optional<std::string> captureEditStatus;
  std::optional<std::int32_t> bedrockWriterVersion;  // n of 1.26.n; none when not editable
  // Why it is none: the refusal of readBedrockWriterVersion (a version the edits do not support).
  std::exception_ptr writerVersionFailure;
  bool readDimension = true;
  std::unordered_map<V3i, std::string> sectionHashes;  // (chunk x, section, chunk z) → SHA-256
  std::map<std::string, std::int64_t> states;          // Bedrock state key → cells in the window
  std::set<std::string> unmapped;
  std::set<std::string> approximated;
};

struct BedrockAreaRead {
  BedrockAreaBlocks blocks;
  BedrockAreaEnvironment environment;
};

// Reads the area of `radius` blocks (plus `expansion`) around the player from `copy`, with the
// copy's journal in force; `modelSize.x` places the model's origin. A column whose records do not
// decode is named in `damaged` and left out; the others read on. Never writes. Throws
// "worldError.bedrock.missingStates" without the state map, "worldError.bedrock.noSubchunks" when
// no column of the area is saved (none read, none damaged), MinecraftWorldError::malformed for a section of more than 65,536
// preview blocks, the database's, player's and decoders' errors, and CancellationError (checked
// also within each section's cells). The database is closed on every way out.
BedrockAreaRead readBedrockArea(const BedrockPreviewCopy& copy, std::int64_t radius,
                                const BedrockAreaExpansion& expansion, const V3i& modelSize,
                                bool includeCopyTime);

}  // namespace Tessaria
