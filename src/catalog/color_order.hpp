// The colour order of the pickers: neutral colours from light to dark, then the colour families
// red, orange, yellow, green, cyan, blue, purple and magenta, each from light to dark, then the
// blocks without an average colour; equal keys fall back to the names.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "catalog/block_catalog_entry.hpp"

namespace Tessaria {

// Compared field by field, smaller first.
struct AverageColorSortKey {
  bool hasColor = false;
  // 0 neutral, 1 to 8 the colour families, 99 without colour.
  std::int64_t family = 99;
  // Lightness band, 0 (lightest) to 4 (darkest), 99 without colour.
  std::int64_t tone = 99;
  // In [0, 1), 0 for neutral colours.
  double hue = 1.0;
  // 1 − lightness.
  double lightnessRank = 1.0;
  // Neutral colours: the saturation; colour families: 1 − the saturation.
  double saturationRank = 1.0;
  bool operator==(const AverageColorSortKey&) const = default;
};

// The key of an average colour (none gives the key of a block without colour).
AverageColorSortKey averageColorSortKey(const std::optional<BlockCatalogEntry::RGBA>& color);

// The family (1 to 8) of a hue; dark greyish magentas (lightness below 0.42, saturation below
// 0.3) join the browns (2).
std::int64_t colorFamily(double hue, double saturation, double lightness);

// True when (a, its key) sorts before (b, its key): a coloured option first, then the first
// differing key field, then the names compared case-insensitively.
bool colorSortPrecedes(const BlockOption& a, const AverageColorSortKey& aKey, const BlockOption& b,
                       const AverageColorSortKey& bKey);

// The options in colour order, stable, each key computed once from the entry of its id as written.
std::vector<BlockOption> colorSorted(const std::vector<BlockOption>& options,
                                     const BlockCatalogEntries& entries);

}  // namespace Tessaria
