// The end of every colour road: each coloured cell takes the palette block of the nearest colour,
// one-cell holes between equal blocks are closed, the model is moved onto y = 0 and the BlockGrid
// is built. The geometry road ends here too: solid cells become one block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/exact_palette_color_search.hpp"
#include "conversion/color_cells.hpp"
#include "core/block_grid.hpp"

namespace Tessaria::ModelExportService {

// One palette block and its colour (RGBA in [0, 1]; only red, green and blue are matched). A
// palette is an ordered list of them; the earlier of two equally near entries wins.
struct PaletteEntry {
  std::string blockID;
  ColorRGBA color{1, 1, 1, 1};

  bool operator==(const PaletteEntry&) const = default;
};

// A palette made ready for matching: its namespaced blocks and the shared search index.
class PaletteMatcher {
 public:
  // Null for an empty palette. The search index comes from `searches`, built there when new.
  static std::shared_ptr<const PaletteMatcher> make(const std::vector<PaletteEntry>& palette,
                                                    ExactPaletteColorSearch::Cache& searches);

  const BlockID& nearest(const ColorRGBA& color) const noexcept {
    return blocks_[nearestIndex(color)];
  }
  // The same as a palette position, with the entry's block and whether it is an air id.
  std::size_t nearestIndex(const ColorRGBA& color) const noexcept {
    return search_->nearestIndex({color[0], color[1], color[2]});
  }
  const BlockID& block(std::size_t index) const noexcept { return blocks_[index]; }
  std::size_t size() const noexcept { return blocks_.size(); }
  bool isAir(std::size_t index) const noexcept { return air_[index] != 0; }

 private:
  std::vector<BlockID> blocks_;
  std::vector<std::uint8_t> air_;
  std::shared_ptr<const ExactPaletteColorSearch> search_;
};

// The block of the palette colour nearest to `color` (bucket candidates when the colour lies in
// the unit cube and the index has buckets, else a scan of all colours; ties to the earlier).
std::string nearestPaletteBlock(const std::vector<std::string>& blockIDs,
                                const ExactPaletteColorSearch& search, const ColorRGBA& color);

// Cells and their blocks before a grid is built (air ids included).
using BlockMap = CellMap<BlockID>;

// Closes one-cell holes: an empty cell between two equal blocks along x or y whose four
// neighbours of a gap pattern (x–y, x–z, y–z plane, tried in that order) hold one block takes that
// block. Each pass reads the map as it was before the pass. Charges the budget once per fill; an
// exceeded budget or a cancellation gives an empty map.
BlockMap fillSingleCellGaps(BlockMap map, int passes, ConversionRasterBudget* budget);

// The grid of a block map moved so that its lowest cell (air ids included) stands on y = 0; cells
// of air ids stay empty.
BlockGrid groundedGrid(const BlockMap& map);

// Matching, gap fill (2 passes), ground shift and grid, for the cells of every accumulator with a
// sample. Empty for an empty palette, no cells, a cancellation or a tripped budget.
// The chunks are released as they are matched. The palette's search comes from `searches`; the
// block map's table from `memory` when given (the grid's table then holds its blocks until it
// goes).
BlockGrid assembleChunkedGrid(ColorCellChunks chunks, const std::vector<PaletteEntry>& palette,
                              ExactPaletteColorSearch::Cache& searches,
                              ConversionRasterBudget* budget, ConversionMemory* memory = nullptr);
BlockGrid assemblePreviewGrid(const std::vector<SampledCell>& cells,
                              const std::vector<PaletteEntry>& palette,
                              ExactPaletteColorSearch::Cache& searches,
                              ConversionRasterBudget* budget);

// Every solid cell set to the block (an air id gives an empty grid).
BlockGrid gridFromVoxels(const BlockWorld& world, std::string_view blockID);

// The colour road of every reader's records: their colours (sampleCellChunks) through the palette.
// Empty for an empty palette and for records without a usable triangle.
// The colour lists' pages and the assembly's memory come from `memory` when given.
BlockGrid colorGrid(std::span<const TriangleSoup> soups, std::int64_t size,
                    const std::vector<PaletteEntry>& palette,
                    ExactPaletteColorSearch::Cache& searches, ConversionRasterBudget* budget,
                    ConversionMemory* memory = nullptr);

}  // namespace Tessaria::ModelExportService
