// Chunk columns that a game script saved as structure templates, read back into the shapes the
// sub-chunk decoder gives: block layers per sub-chunk and block entities per sub-chunk and cell.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "nbt/java_nbt.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/capture/capture_columns.hpp"
#include "worlds/bedrock/sha256_stream.hpp"

namespace Tessaria {

struct BedrockColumnTemplates {
  std::map<std::int32_t, std::vector<BedrockChunkLayer>> sections;
  // Sub-chunk index → cell (x × 256 + z × 16 + y mod 16) → "block_entity_data".
  std::map<std::int32_t, std::unordered_map<std::int32_t, JavaNBTCompound>> blockEntities;
};

// Reads the templates of the column's tiles (chunk `chunkX`, `chunkZ`) and feeds each record's
// bytes to `hash`. Throws MinecraftWorldError::malformed for a missing record or one of another
// shape (version, size, origin, palette, layers, indices), the decoders' and the database's
// errors, and CancellationError. Nothing is returned on failure.
BedrockColumnTemplates readColumnTemplates(const std::vector<BedrockCaptureTile>& tiles,
                                           std::int32_t chunkX, std::int32_t chunkZ,
                                           BedrockLevelDB& db, Sha256Stream& hash);

}  // namespace Tessaria
