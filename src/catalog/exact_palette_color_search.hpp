// Nearest palette colour by squared RGB distance, exact and fast: a 16 × 16 × 16 bucket index over
// the colour cube lists, per bucket, every palette colour that can be nearest to some point of it,
// so a lookup scans a few candidates and still answers exactly as a scan of the whole palette
// (lowest index on ties). Built indexes are kept in a small cache its owner hands down, safe from
// any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Tessaria {

// One palette colour: red, green and blue, meant to lie in [0, 1].
using PaletteColor = std::array<float, 3>;

// The squared distance (Δr² + Δg²) + Δb² in single precision, evaluated in this order.
inline float paletteDistance(const PaletteColor& a, const PaletteColor& b) noexcept {
  const float dr = a[0] - b[0];
  const float dg = a[1] - b[1];
  const float db = a[2] - b[2];
  return (dr * dr + dg * dg) + db * db;
}

// The index of one palette; immutable once built and shared freely between threads.
class ExactPaletteColorSearch {
 public:
  // Cells per axis and in all, and the bounds of the index.
  static constexpr int slices = 16;
  static constexpr std::size_t cellCount = 16 * 16 * 16;
  static constexpr std::size_t minimumIndexedColors = 9;
  static constexpr std::size_t maximumIndexedColors = 65535;
  static constexpr std::size_t maximumCandidates = 0x80000;

  // Stores the palette and builds its index; an empty palette throws std::invalid_argument.
  // Palettes of fewer than 9 or more than 65,535 colours, palettes with a component that is not
  // finite or outside [0, 1], palettes that would need more than 524,288 candidates, and builds
  // whose task is cancelled (checked before the build and before each red slice) get no index:
  // their lookups scan.
  explicit ExactPaletteColorSearch(std::vector<PaletteColor> colors);

  const std::vector<PaletteColor>& colors() const noexcept { return colors_; }
  bool isIndexed() const noexcept { return !offsets_.empty(); }
  // 4097 entries when indexed, else empty; cell c's candidates are
  // candidates()[offsets()[c] .. offsets()[c + 1]).
  const std::vector<std::uint32_t>& offsets() const noexcept { return offsets_; }
  // Palette indexes grouped by cell, ascending within each cell.
  const std::vector<std::uint16_t>& candidates() const noexcept { return candidates_; }

  // The cell (i × 16 + j) × 16 + k of a colour inside [0, 1]³: each slice is ⌊16 × c⌋, at most 15.
  static std::size_t cellIndex(const PaletteColor& color) noexcept {
    // A 32-bit conversion: the unsigned 64-bit one costs a branch on x86.
    const auto slice = [](float c) {
      const auto scaled = static_cast<std::int32_t>(c * 16.0f);
      return static_cast<std::size_t>(scaled < 15 ? scaled : 15);
    };
    return (slice(color[0]) * 16 + slice(color[1])) * 16 + slice(color[2]);
  }

  // The nearest palette colour, first minimum winning; through the index when the colour is
  // finite and inside [0, 1]³, else by the linear scan.
  std::size_t nearestIndex(const PaletteColor& color) const noexcept {
    if (offsets_.empty() || !insideUnitCube(color)) return nearestIndexLinear(color);
    const std::size_t cell = cellIndex(color);
    const std::uint16_t* candidate = candidates_.data() + offsets_[cell];
    const std::uint16_t* const end = candidates_.data() + offsets_[cell + 1];
    std::size_t best = *candidate;
    float bestDistance = paletteDistance(color, colors_[best]);
    // Selects rather than branches: which candidate wins is data, not a pattern to predict.
    for (++candidate; candidate != end; ++candidate) {
      const float distance = paletteDistance(color, colors_[*candidate]);
      const bool nearer = distance < bestDistance;
      best = nearer ? *candidate : best;
      bestDistance = nearer ? distance : bestDistance;
    }
    return best;
  }

  // The nearest palette colour by comparing with every colour in index order.
  std::size_t nearestIndexLinear(const PaletteColor& color) const noexcept {
    return nearestIn(colors_, color);
  }

  // The first minimum of the distance over `colors` (not empty).
  static std::size_t nearestIn(std::span<const PaletteColor> colors,
                               const PaletteColor& color) noexcept {
    std::size_t best = 0;
    float bestDistance = paletteDistance(color, colors[0]);
    for (std::size_t i = 1; i < colors.size(); ++i) {
      const float distance = paletteDistance(color, colors[i]);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return best;
  }

  // The cache cost of this search: 32 × colours + 8 × offsets + 2 × candidates.
  std::int64_t cost() const noexcept {
    return 32 * static_cast<std::int64_t>(colors_.size()) +
           8 * static_cast<std::int64_t>(offsets_.size()) +
           2 * static_cast<std::int64_t>(candidates_.size());
  }

  // Finite and within [0, 1] (a negative zero counts as zero).
  static bool insideUnitCube(const PaletteColor& color) noexcept {
    // Written as negated comparisons so that NaN fails them too.
    for (float c : color) {
      if (!(c >= 0.0f && c <= 1.0f)) return false;
    }
    return true;
  }

  class Cache;

 private:
  void buildIndex();

  std::vector<PaletteColor> colors_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint16_t> candidates_;
};

// The least-recently-used cache of built searches: at most 8 searches and 2,097,152 cost units
// together. One mutex guards it and is held for the whole request, index building included, so two
// callers never build the same palette twice.
class ExactPaletteColorSearch::Cache {
 public:
  static constexpr std::size_t maximumEntries = 8;
  static constexpr std::int64_t maximumCost = 0x200000;

  Cache() = default;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // The search of the palette (at least one colour), from the cache or newly built. Palettes are
  // the same key only when they hold the same bit patterns in the same order. A search built while
  // the calling task is cancelled, or one whose own cost exceeds the limit, is returned uncached.
  std::shared_ptr<const ExactPaletteColorSearch> search(std::span<const PaletteColor> palette);

  // The number of cached searches and their summed cost.
  std::size_t entryCount() const;
  std::int64_t cost() const;
  // Whether the palette is cached, without touching its recency.
  bool contains(std::span<const PaletteColor> palette) const;

 private:
  struct Entry {
    std::vector<std::uint32_t> key;
    std::shared_ptr<const ExactPaletteColorSearch> search;
  };

  mutable std::mutex mutex_;
  // Least recently used first.
  std::vector<Entry> entries_;
  std::int64_t cost_ = 0;
};

}  // namespace Tessaria
