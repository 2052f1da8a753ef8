// What a model becomes in a Bedrock world: the game version that last wrote the world (only
// 1.26.50 to 1.26.63 are edited), the Bedrock state of every distinct Java state of a model with
// the note values, signs and banners it carries, and the two blocks of one cell after an edit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/banners.hpp"
#include "blockentities/signs.hpp"
#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {

enum class BedrockWorldEditMode { place, remove };

// The n of the version 1.26.n in "lastOpenedWithVersion" of a "level.dat" (8-byte header, then a
// little-endian root compound). Throws MinecraftWorldError::malformed for a file of 8 bytes or less
// and the NBT reader's errors, "worldError.bedrock.writeVersions" for any other version, and the
// file's read errors.
std::int32_t readBedrockWriterVersion(const std::filesystem::path& levelDat);

struct BedrockEditTranslation {
  BedrockTextMap<BedrockStateMap::Entry> translations;  // by Java state text as in the grid
  BedrockTextMap<std::int8_t> notes;                   // note blocks: 0 to 24
  std::unordered_map<V3i, BedrockSign> signs;
  std::unordered_map<V3i, BedrockBanner> banners;
};

// Translates every distinct state of `grid` once (nothing in mode remove). Refuses pistons in
// motion, Java test blocks, block data Bedrock cannot be given, connection states that changed in
// 1.26.60, powered doors and Bedrock blocks that need data of their own; the exporter's,
// registry's and pair check's errors pass on; the pair check names world positions, the grid's
// cells moved by `anchor`.
BedrockEditTranslation translateEditModel(const BlockGrid& grid, BedrockWorldEditMode mode,
                                          std::int32_t engine,
                                          const MinecraftJavaStateRegistry& registry,
                                          const BedrockTextMap<BedrockStateMap::Entry>& forward,
                                          const V3i& anchor = {});

// The first and second layer of a cell after the edit, from the translation of the model's block
// (none when the cell has no model block) and the two blocks there now. Throws
// "worldError.export.mapping" when a placed cell has no usable translation.
std::pair<BlockID, BlockID> resolveEditCell(const std::optional<BedrockStateMap::Entry>& translation,
                                            const BlockID& existing1, const BlockID& existing2,
                                            BedrockWorldEditMode mode);

}  // namespace Tessaria
