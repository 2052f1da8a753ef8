/*
 * Rewrites a grid in passes whose order matters: band and hash replacements come first, then the
 * roof and overlay, so these cover what the first pass chose, and orientation last, once the
 * neighbours are final. The first pass builds a new grid, while the roof and overlay edit theirs
 * in place. A layer rule is looked up once per y and the random draw depends on the cell alone, so
 * the order in which cells are visited does not change the result. A null budget means no limit;
 * an exceeded one discards the partly changed grid.
 */
#include "conversion/conversion_modifiers.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "core/conversion_workers.hpp"
#include "conversion/palette_grid.hpp"
#include "core/unicode_text.hpp"
#include "java/orientation.hpp"

namespace Tessaria::ModelExportService {
namespace {

// Both percentages are inclusive, so a band of 13 to 13 still matches a height that rounds to 13.
struct LayerRule {
  std::int64_t minPercent;
  std::int64_t maxPercent;
  BlockID block;
};

// The first rule whose band holds the height of `y`, or -1; remembered per y.
class LayerLookup {
 public:
  // Keeps a reference to `rules`, which must outlive the lookup. `divisor` must not be zero, as
  // find() divides by it.
  LayerLookup(const std::vector<LayerRule>& rules, std::int64_t minY, std::int64_t divisor,
              std::int64_t height)
      : rules_(rules), minY_(minY), divisor_(divisor) {
    // The table has one entry for each y from minY to minY + height, hence the + 1. Above the
    // limit it stays empty and every y goes through the hash map, so a very tall grid does not
    // allocate a huge array.
    if (height >= 0 && height < (std::int64_t{1} << 22)) {
      byOffset_.assign(static_cast<std::size_t>(height) + 1, unknown);
    }
  }

  int ruleFor(std::int64_t y) {
    const std::int64_t offset = y - minY_;
    // The sign is tested before the cast: a negative offset would turn into a huge unsigned
    // number.
    if (offset >= 0 && static_cast<std::size_t>(offset) < byOffset_.size()) {
      int& rule = byOffset_[static_cast<std::size_t>(offset)];
      if (rule == unknown) rule = find(y);
      return rule;
    }
    const auto [it, inserted] = byY_.try_emplace(y, unknown);
    if (inserted) it->second = find(y);
    return it->second;
  }

 private:
  // Differs from the -1 of "no rule matches", so that a miss is remembered too and not searched
  // again.
  static constexpr int unknown = -2;

  int find(std::int64_t y) const {
    // Rounded to a whole percent before the comparison, so neighbouring bands such as 0 to 50 and
    // 51 to 100 leave no gap. With divisor 9, offset 4 gives 44.4, taken as 44, and offset 5 gives
    // 55.6, taken as 56.
    const double percent =
        std::round(static_cast<double>(y - minY_) / static_cast<double>(divisor_) * 100.0);
    for (std::size_t index = 0; index < rules_.size(); ++index) {
      if (static_cast<double>(rules_[index].minPercent) <= percent &&
          percent <= static_cast<double>(rules_[index].maxPercent)) {
        return static_cast<int>(index);
      }
    }
    return -1;
  }

  const std::vector<LayerRule>& rules_;
  std::int64_t minY_;
  std::int64_t divisor_;
  std::vector<int> byOffset_;
  std::unordered_map<std::int64_t, int> byY_;
};

// Negative coordinates wrap in unsigned arithmetic, which is well defined. The rotations keep the
// three products from lining up in the same bits. The cell at the origin hashes to 0.
std::uint64_t positionHash(const V3i& cell) noexcept {
  const auto x = static_cast<std::uint64_t>(cell.x), y = static_cast<std::uint64_t>(cell.y),
             z = static_cast<std::uint64_t>(cell.z);
  return (x * 73'856'093ULL) ^ std::rotl(y * 19'349'663ULL, 21) ^ std::rotl(z * 83'492'791ULL, 42);
}

// The salt gives different draws from one hash. `modulus` must be positive. The remainder is taken
// before the absolute value, so the result lies in 0 to modulus - 1 and llabs never sees the
// smallest 64-bit value, which has no positive counterpart.
std::int64_t mixedRemainder(std::uint64_t h, std::uint64_t salt, std::int64_t modulus) noexcept {
  std::uint64_t m = (h ^ salt) * 0xFF51AFD7ED558CCDULL;
  m ^= m >> 33;
  return std::llabs(static_cast<std::int64_t>(m) % modulus);
}

}  // namespace

std::string trimmedBlockText(std::string_view text) { return trimWhitespaceAndNewlines(text); }


DiscolorationDraw discolorationDraw(const V3i& cell, std::int64_t choices) noexcept {
  const std::uint64_t h = positionHash(cell);
  DiscolorationDraw draw;
  draw.roll = mixedRemainder(h, 0xA81AF14C1ULL, 100);
  // Without choices the pick stays 0; taking a remainder by zero would be undefined.
  if (choices > 0) draw.pick = mixedRemainder(h, 0x1328B7BC6FULL, choices);
  return draw;
}

BlockGrid applyLayersAndRandom(BlockGrid grid, const ConversionOptions& options) {
  std::vector<LayerRule> rules;
  if (options.heightLayers) {
    for (const HeightLayerRule& rule : options.heightLayers->rules) {
      // Blank rules are dropped here, so the indices that LayerLookup returns refer to `rules`,
      // not to the list in the options. The order is kept, as the first match wins.
      if (trimmedBlockText(rule.blockID).empty()) continue;
      rules.push_back({rule.minPercent, rule.maxPercent, BlockID(rule.blockID)});
    }
  }
  std::int64_t density = 0;
  std::vector<BlockID> randomBlocks;
  if (options.randomDiscoloration && options.randomDiscoloration->densityPercent >= 0) {
    // Rolls run from 0 to 99, so a density of 100 already replaces every cell. At 0 no random
    // blocks are collected, which switches the step off.
    density = std::min<std::int64_t>(options.randomDiscoloration->densityPercent, 100);
    if (density > 0) {
      for (const std::string& id : options.randomDiscoloration->blockIDs) {
        const std::string trimmed = trimmedBlockText(id);
        if (!trimmed.empty()) randomBlocks.emplace_back(trimmed);
      }
    }
  }
  if (grid.blocks.empty() || (rules.empty() && randomBlocks.empty())) return grid;

  const std::int64_t minY = grid.bounds.min.y;
  const std::int64_t height = grid.bounds.max.y - grid.bounds.min.y;
  // `height` is the distance between the lowest and the highest layer, one less than their number.
  // A flat grid has height 0 and needs the divisor 1; its cells are then at 0 %.
  LayerLookup layers(rules, minY, height >= 2 ? height : 1, height);
  const auto choices = static_cast<std::int64_t>(randomBlocks.size());
  BlockGrid result;
  result.blocks.reserve(grid.blocks.size());
  for (const auto [cell, original] : grid.blocks) {
    BlockID block = original;
    if (!rules.empty()) {
      const int rule = layers.ruleFor(cell.y);
      if (rule >= 0) {
        block = rules[static_cast<std::size_t>(rule)].block;
        // The cell is left out of the result before the random draw, so discoloration cannot fill
        // a band that air has removed.
        if (isGridAir(block)) continue;
      }
    }
    if (choices > 0) {
      const DiscolorationDraw draw = discolorationDraw(cell, choices);
      // Overrides the block of a layer rule as well. A density of 30 accepts the rolls 0 to 29.
      if (draw.roll < density) block = randomBlocks[static_cast<std::size_t>(draw.pick)];
    }
    result.setBlock(cell, block);
  }
  return result;
}

CellMap<std::int64_t> columnTops(const CellMap<BlockID>& blocks) {
  CellMap<std::int64_t> tops;
  for (const auto [cell, block] : blocks) {
    // The key's y is fixed at 0, so all cells of one x and z share an entry. The blocks may come
    // in any order, as the larger y replaces the smaller.
    auto [top, inserted] = tops.tryEmplace({cell.x, 0, cell.z}, cell.y);
    if (!inserted && cell.y > *top) *top = cell.y;
  }
  return tops;
}

void applyRoofAndOverlay(BlockGrid& grid, const std::optional<std::string>& roofBlockID,
                         const std::vector<std::string>& overlayBlockIDs,
                         ConversionRasterBudget* budget) {
  if (grid.blocks.empty()) return;
  CellMap<std::int64_t> tops = columnTops(grid.blocks);
  if (roofBlockID && !roofBlockID->empty()) {
    const BlockID roof(*roofBlockID);
    for (const auto [column, top] : tops) grid.setBlock({column.x, top, column.z}, roof);
    // An air roof takes the top block away, so the tops are measured again and the overlay rests
    // on what is left: a column with blocks at y = 0 and 1 gets its first overlay block at y = 1.
    // A column of a single block is gone and gets none.
    if (roof.raw() == "minecraft:air" && !overlayBlockIDs.empty()) tops = columnTops(grid.blocks);
  }
  if (overlayBlockIDs.empty()) return;
  std::vector<BlockID> overlay;
  overlay.reserve(overlayBlockIDs.size());
  for (const std::string& id : overlayBlockIDs) overlay.emplace_back(id);
  for (const auto [column, top] : tops) {
    for (std::size_t j = 0; j < overlay.size(); ++j) {
      grid.setBlock({column.x, top + 1 + static_cast<std::int64_t>(j), column.z}, overlay[j]);
      if (budget == nullptr) continue;
      // Charged after each placement with the grid's current size, so the cost grows with the
      // overlay. Stopping here leaves some columns without their overlay; applyModifiers() then
      // returns an empty grid.
      budget->chargeVisit(static_cast<std::int64_t>(grid.blocks.size()));
      if (budget->exceeded) return;
    }
  }
}

BlockGrid applyModifiers(BlockGrid grid, const ConversionOptions& options,
                         ConversionRasterBudget* budget) {
  if (budget != nullptr && budget->exceeded) return {};
  grid = applyLayersAndRandom(std::move(grid), options);
  std::optional<std::string> roof;
  // A blank id becomes an empty string, which counts as no roof.
  if (options.roofBlockID) roof = trimmedBlockText(*options.roofBlockID);
  std::vector<std::string> overlay;
  for (const std::string& id : options.overlayBlockIDs) {
    std::string trimmed = trimmedBlockText(id);
    if (!trimmed.empty()) overlay.push_back(std::move(trimmed));
  }
  if ((roof && !roof->empty()) || !overlay.empty()) {
    applyRoofAndOverlay(grid, roof, overlay, budget);
  }
  if (budget != nullptr && budget->exceeded) return {};
  return BlockStateAutoOrienter::orient(std::move(grid), forEachConversionChunk);
}

}  // namespace Tessaria::ModelExportService
