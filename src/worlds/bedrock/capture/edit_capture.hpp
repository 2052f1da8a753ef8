// Planning an edit of a Bedrock world against the preview copy: for every cell of the edit the
// block there now (both storage layers) and the block afterwards, refusing the whole edit when a
// cell holds data it would lose; and the carve, which turns a shape into the cells to remove.
// Nothing is written: the game carries a planned edit out later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/world_carve_shape.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/bedrock/capture/edit_translation.hpp"
#include "worlds/bedrock/jobs/edit_payload.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// Cells relative to the anchor (the player's block), by the world chunk that holds them.
using BedrockRemovalCells = std::map<BedrockColumnKey, std::vector<V3i>>;

// Plans placing `grid` (cells relative to the anchor, mode place) or removing `removalCells`
// (mode remove, with the carve's origin and height) in the area `snapshot` read. Throws
// MinecraftNBTError::unsupported with "worldError.bedrock.noModel" / "worldPreview.carve.empty",
// "worldError.bedrock.modelHeight", "worldError.bedrock.unknownArea",
// "worldError.bedrock.protectedData" (x, y, z), "worldError.bedrock.layer",
// "worldError.bedrock.protectedTarget", "worldError.bedrock.alreadyMatches"; unreadableChunk for a
// column the area read found damaged (`snapshot.damagedChunks`); malformed without a
// copy, state map or registry; and what the translation, templates, decoders, block-data
// conversions, pair and door checks, lodestone scan and payload throw; CancellationError once per
// chunk. The payload's structures are tiled from the edit's reference corner.
BedrockCapturedEdit captureEdit(const BlockGrid& grid, const BedrockAreaEnvironment& snapshot,
                            BedrockWorldEditMode mode,
                            const std::optional<BedrockRemovalCells>& removalCells = std::nullopt,
                            const std::optional<V3i>& carveOrigin = std::nullopt,
                            const std::optional<std::int64_t>& carveHeight = std::nullopt);

// The cells of `shape` turned by `quarterTurns` (low two bits) and moved by `origin`, grouped by
// world chunk around `anchor`. Throws WorldCarveShape::ShapeError past 524,288 cells before any
// other work, and CancellationError (per line and every 4,096 x values).
BedrockRemovalCells carveRemovalCells(const WorldCarveShape& shape, const V3i& origin,
                                      std::int64_t quarterTurns, const V3i& anchor);

// Plans removing the cells of `shape` (see carveRemovalCells) in the area `snapshot` read.
BedrockCapturedEdit carve(const WorldCarveShape& shape, const V3i& origin, std::int64_t quarterTurns,
                      const BedrockAreaEnvironment& snapshot);

// The player's block.
V3i bedrockAnchor(const MinecraftPlayerSnapshot& player);

}  // namespace Tessaria
