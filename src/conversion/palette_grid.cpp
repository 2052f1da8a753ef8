#include "conversion/palette_grid.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "conversion/conversion_workers.hpp"

namespace tessaria::ModelExportService {
namespace {

using CellBlocks = std::vector<std::pair<V3i, BlockID>>;

// The scan chunks of a pass over `count` cells: fixed by the count, never by the threads.
std::size_t scanChunks(std::size_t count) noexcept {
  return std::clamp<std::size_t>(count / 16384, 1, 64);
}

constexpr V3i gapPatterns[3][4] = {
    {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}},
    {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}},
    {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}},
};

V3i offset(const V3i& cell, const V3i& by) noexcept {
  return {cell.x + by.x, cell.y + by.y, cell.z + by.z};
}

// The block a hole at `gap` takes, by the first matching gap pattern.
const BlockID* gapBlock(const BlockMap& map, const V3i& gap) noexcept {
  if (map.contains(gap)) return nullptr;
  for (const auto& pattern : gapPatterns) {
    const BlockID* first = map.find(offset(gap, pattern[0]));
    if (first == nullptr) continue;
    bool all = true;
    for (int k = 1; k < 4 && all; ++k) {
      const BlockID* other = map.find(offset(gap, pattern[k]));
      all = other != nullptr && *other == *first;
    }
    if (all) return first;
  }
  return nullptr;
}

BlockGrid assembleFromChunks(const std::vector<const CellMap<ColorAccumulator>*>& chunks,
                             const std::vector<PaletteEntry>& palette,
                             ConversionRasterBudget* budget) {
  const std::shared_ptr<const PaletteMatcher> matcher = PaletteMatcher::make(palette);
  if (!matcher) return {};
  std::vector<CellBlocks> matched(chunks.size());
  forEachConversionChunk(chunks.size(), [&](std::size_t index) {
    CellBlocks& out = matched[index];
    out.reserve(chunks[index]->size());
    for (const auto [cell, accumulator] : *chunks[index]) {
      if ((out.size() & 1023) == 0 && isCancelled()) return;
      if (accumulator.sampleCount < 1) continue;
      out.emplace_back(cell, matcher->nearest(averagedColor(accumulator)));
    }
  });
  if (isCancelled()) return {};
  std::size_t total = 0;
  for (const CellBlocks& cells : matched) total += cells.size();
  if (total == 0) return {};
  BlockMap map;
  map.reserve(total);
  for (CellBlocks& cells : matched) {
    for (const auto& [cell, block] : cells) map.insertOrAssign(cell, block);
    CellBlocks().swap(cells);
  }
  map = fillSingleCellGaps(std::move(map), 2, budget);
  return groundedGrid(map);
}

}  // namespace

std::string namespacedBlockID(std::string_view blockID) {
  if (blockID.find(':') != std::string_view::npos) return std::string(blockID);
  std::string id = "minecraft:";
  id += blockID;
  return id;
}

std::shared_ptr<const PaletteMatcher> PaletteMatcher::make(
    const std::vector<PaletteEntry>& palette) {
  if (palette.empty()) return nullptr;
  auto matcher = std::make_shared<PaletteMatcher>();
  std::vector<PaletteColor> colors;
  colors.reserve(palette.size());
  matcher->blocks_.reserve(palette.size());
  for (const PaletteEntry& entry : palette) {
    matcher->blocks_.push_back(BlockID::fromRaw(namespacedBlockID(entry.blockID)));
    colors.push_back({entry.color[0], entry.color[1], entry.color[2]});
  }
  matcher->search_ = ExactPaletteColorSearch::Cache::shared().search(colors);
  return matcher;
}

std::string nearestPaletteBlock(const std::vector<std::string>& blockIDs,
                                const ExactPaletteColorSearch& search, const ColorRGBA& color) {
  return blockIDs[search.nearestIndex({color[0], color[1], color[2]})];
}

BlockMap fillSingleCellGaps(BlockMap map, int passes, ConversionRasterBudget* budget) {
  if (map.empty() || passes <= 0) return map;
  for (int pass = 0; pass < passes; ++pass) {
    if (isCancelled()) return {};
    if (map.empty()) return map;
    if (budget != nullptr && budget->exceeded) return {};
    std::vector<V3i> cells;
    cells.reserve(map.size());
    for (const auto [cell, block] : map) cells.push_back(cell);
    const std::size_t chunkCount = scanChunks(cells.size());
    std::vector<CellBlocks> fills(chunkCount);
    forEachConversionChunk(chunkCount, [&](std::size_t chunk) {
      const std::size_t begin = cells.size() * chunk / chunkCount;
      const std::size_t end = cells.size() * (chunk + 1) / chunkCount;
      CellBlocks& out = fills[chunk];
      for (std::size_t index = begin; index < end; ++index) {
        if (((index - begin) & 1023) == 0 && isCancelled()) return;
        const V3i& cell = cells[index];
        const BlockID& block = *map.find(cell);
        for (const V3i& step : {V3i{1, 0, 0}, V3i{0, 1, 0}}) {
          const V3i gap = offset(cell, step);
          if (map.contains(gap)) continue;
          const BlockID* beyond = map.find(offset(gap, step));
          if (beyond == nullptr || !(*beyond == block)) continue;
          if (const BlockID* fill = gapBlock(map, gap)) out.emplace_back(gap, *fill);
        }
      }
    });
    if (isCancelled()) return {};
    BlockMap fillMap;
    std::int64_t charges = 0;
    for (const CellBlocks& chunk : fills) {
      charges += static_cast<std::int64_t>(chunk.size());
      for (const auto& [cell, block] : chunk) fillMap.insertOrAssign(cell, block);
    }
    if (budget != nullptr) {
      budget->chargeVisits(charges, static_cast<std::int64_t>(map.size() + fillMap.size()));
      if (budget->exceeded) return {};
    }
    if (fillMap.empty()) return map;
    map.reserve(map.size() + fillMap.size());
    for (const auto [cell, block] : fillMap) map.insertOrAssign(cell, block);
  }
  return map;
}

BlockGrid groundedGrid(const BlockMap& map) {
  BlockGrid grid;
  if (map.empty()) return grid;
  std::int64_t minimumY = std::numeric_limits<std::int64_t>::max();
  for (const auto [cell, block] : map) minimumY = std::min(minimumY, cell.y);
  grid.blocks.reserve(map.size());
  for (const auto [cell, block] : map) grid.setBlock({cell.x, cell.y - minimumY, cell.z}, block);
  return grid;
}

BlockGrid assembleChunkedGrid(const ColorCellChunks& chunks,
                              const std::vector<PaletteEntry>& palette,
                              ConversionRasterBudget* budget) {
  std::vector<const CellMap<ColorAccumulator>*> pointers;
  for (const auto& chunk : chunks) pointers.push_back(&chunk);
  return assembleFromChunks(pointers, palette, budget);
}

BlockGrid assemblePreviewGrid(const CellMap<ColorAccumulator>& cells,
                              const std::vector<PaletteEntry>& palette,
                              ConversionRasterBudget* budget) {
  return assembleFromChunks({&cells}, palette, budget);
}

BlockGrid assemblePreviewGrid(const std::vector<SampledCell>& cells,
                              const std::vector<PaletteEntry>& palette,
                              ConversionRasterBudget* budget) {
  const std::shared_ptr<const PaletteMatcher> matcher = PaletteMatcher::make(palette);
  if (!matcher || cells.empty()) return {};
  BlockMap map;
  map.reserve(cells.size());
  for (std::size_t index = 0; index < cells.size(); ++index) {
    if ((index & 1023) == 0 && isCancelled()) return {};
    map.insertOrAssign(cells[index].position, matcher->nearest(cells[index].color));
  }
  map = fillSingleCellGaps(std::move(map), 2, budget);
  return groundedGrid(map);
}

BlockGrid gridFromVoxels(const BlockWorld& world, std::string_view blockID) {
  BlockGrid grid;
  const BlockID block(blockID);
  if (isGridAir(block)) return grid;
  grid.blocks.reserve(world.solid.size());
  for (const V3i& cell : world.solid) grid.setBlock(cell, block);
  return grid;
}

BlockGrid colorGridFromSTL(const SurfaceVoxelizer::TriangleSoup& soup, std::int64_t size,
                           const std::vector<PaletteEntry>& palette,
                           const std::optional<SurfaceVoxelizer::QuickInfo>& summary,
                           ConversionRasterBudget* budget) {
  if (palette.empty()) return {};
  return assembleChunkedGrid(stlCellChunks(soup, size, summary, budget), palette, budget);
}

BlockGrid colorGridFromUSD(const std::vector<USDLoader::PrimitiveSoup>& soups, std::int64_t size,
                           const std::vector<PaletteEntry>& palette,
                           ConversionRasterBudget* budget) {
  if (palette.empty()) return {};
  return assembleChunkedGrid(sceneCellChunks(soups, size, budget), palette, budget);
}

BlockGrid colorGridFromPLY(const std::vector<PLYLoader::PrimitiveSoup>& soups, std::int64_t size,
                           const std::vector<PaletteEntry>& palette,
                           ConversionRasterBudget* budget) {
  if (palette.empty()) return {};
  return assembleChunkedGrid(plyCellChunks(soups, size, budget), palette, budget);
}

}  // namespace tessaria::ModelExportService
