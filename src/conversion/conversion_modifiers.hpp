// The user's fine-tuning of a converted grid: height layers, random discoloration, a roof on
// every column and overlay blocks above it, then every block's facing and connections from its
// neighbours. The export and the preview run the same sequence on every converted mesh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/raster_cells.hpp"
#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"

namespace Tessaria::ModelExportService {

// Layers and discoloration, roof and overlay (when set), then the orientation of every block. A
// budget that is or becomes exceeded gives an empty grid.
BlockGrid applyModifiers(BlockGrid grid, const ConversionOptions& options,
                         ConversionRasterBudget* budget);

// Height-layer blocks by the percentage of a cell's height and the random discoloration by a
// position hash; the grid unchanged (block entities included) when neither applies.
BlockGrid applyLayersAndRandom(BlockGrid grid, const ConversionOptions& options);

// The roof replaces each column's top block; the overlay blocks stand on top of it, lowest first.
// Each overlay block charges the budget once (with the grid's block count).
void applyRoofAndOverlay(BlockGrid& grid, const std::optional<std::string>& roofBlockID,
                         const std::vector<std::string>& overlayBlockIDs,
                         ConversionRasterBudget* budget);

// The highest occupied y of every column.
CellMap<std::int64_t> columnTops(const CellMap<BlockID>& blocks);

// The roll (0 to 99) of a cell's discoloration and, for a roll below the density, the pick among
// `choices` random blocks.
struct DiscolorationDraw {
  std::int64_t roll = 0;
  std::int64_t pick = 0;
};
DiscolorationDraw discolorationDraw(const V3i& cell, std::int64_t choices) noexcept;

// Trimmed of white space and line breaks at both ends.
std::string trimmedBlockText(std::string_view text);

}  // namespace Tessaria::ModelExportService
