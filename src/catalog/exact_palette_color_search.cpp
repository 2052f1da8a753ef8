#include "catalog/exact_palette_color_search.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "core/task_runner.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

std::vector<std::uint32_t> paletteKey(std::span<const PaletteColor> palette) {
  std::vector<std::uint32_t> key;
  key.reserve(palette.size() * 3);
  for (const PaletteColor& color : palette) {
    for (float c : color) key.push_back(std::bit_cast<std::uint32_t>(c));
  }
  return key;
}

using WideColor = std::array<double, 3>;

// One red slice of the index: the end offset of each (green, blue) cell's candidates and the
// candidates in cell order.
struct IndexSlice {
  std::vector<std::uint32_t> ends;
  std::vector<std::uint16_t> candidates;
};

std::vector<WideColor> wideColors(std::span<const PaletteColor> colors) {
  std::vector<WideColor> wide(colors.size());
  for (std::size_t m = 0; m < colors.size(); ++m) {
    for (std::size_t c = 0; c < 3; ++c) wide[m][c] = colors[m][c];
  }
  return wide;
}

// The candidate test runs in double precision: a colour m is kept for a cell when
// |p − m|² − |p − F|² − 0.0625 × |m − F|₁ ≤ 0.00001, p the cell centre and F its nearest colour.
// The last term bounds how much the difference can shrink anywhere in the cell (half the cell
// edge, 1/32, times twice the L1 distance), so a colour that fails is farther than F from every
// point of the cell, by more than single-precision rounding can hide. False once all slices
// together hold more than the candidate budget (`total` counts them).
bool buildIndexSlice(int i, std::span<const PaletteColor> colors, std::span<const WideColor> wide,
                     std::atomic<std::size_t>& total, IndexSlice& slice) {
  constexpr int slices = ExactPaletteColorSearch::slices;
  slice.ends.reserve(slices * slices);
  for (int j = 0; j < slices; ++j) {
    for (int k = 0; k < slices; ++k) {
      const PaletteColor centre{(static_cast<float>(i) + 0.5f) / 16.0f,
                                (static_cast<float>(j) + 0.5f) / 16.0f,
                                (static_cast<float>(k) + 0.5f) / 16.0f};
      const std::size_t nearest = ExactPaletteColorSearch::nearestIn(colors, centre);
      const WideColor p{(i + 0.5) / 16.0, (j + 0.5) / 16.0, (k + 0.5) / 16.0};
      const WideColor& f = wide[nearest];
      const auto squared = [&p](const WideColor& q) {
        const double dr = p[0] - q[0];
        const double dg = p[1] - q[1];
        const double db = p[2] - q[2];
        return dr * dr + dg * dg + db * db;
      };
      const double nearestDistance = squared(f);
      const std::size_t before = slice.candidates.size();
      for (std::size_t m = 0; m < wide.size(); ++m) {
        const WideColor& q = wide[m];
        const double spread =
            std::fabs(q[0] - f[0]) + std::fabs(q[1] - f[1]) + std::fabs(q[2] - f[2]);
        if (squared(q) - nearestDistance - 0.0625 * spread <= 0.00001) {
          slice.candidates.push_back(static_cast<std::uint16_t>(m));
        }
      }
      const std::size_t added = slice.candidates.size() - before;
      if (total.fetch_add(added) + added > ExactPaletteColorSearch::maximumCandidates) {
        return false;
      }
      slice.ends.push_back(static_cast<std::uint32_t>(slice.candidates.size()));
    }
  }
  return true;
}

// Runs `buildSlice` for every red slice: on the pool of the job that builds the search (the caller
// one of its threads), each slice under the caller's stop token; outside a job on the caller
// alone. False when a slice failed or the build was cancelled; the first exception is rethrown.
template <typename BuildSlice>
bool forEachIndexSlice(const BuildSlice& buildSlice) {
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  const auto runSlice = [&](std::size_t slice) {
    if (failed.load() || isCancelled()) {
      failed.store(true);
      return;
    }
    try {
      if (!buildSlice(static_cast<int>(slice))) failed.store(true);
    } catch (...) {
      const std::lock_guard lock(errorMutex);
      if (!error) error = std::current_exception();
      failed.store(true);
    }
  };
  const auto count = static_cast<std::size_t>(ExactPaletteColorSearch::slices);
  if (TaskRunner* pool = TaskRunner::callingPool()) {
    pool->parallelFor(count, 0, runSlice);
  } else {
    for (std::size_t slice = 0; slice < count; ++slice) runSlice(slice);
  }
  if (error) std::rethrow_exception(error);
  return !failed.load();
}

}  // namespace

ExactPaletteColorSearch::ExactPaletteColorSearch(std::vector<PaletteColor> colors)
    : colors_(std::move(colors)) {
  if (colors_.empty()) throw std::invalid_argument("a palette holds at least one colour");
  buildIndex();
}

// The red slices are built on up to 16 threads, each into its own lists, joined in slice order;
// all slices together hold at most maximumCandidates candidates.
void ExactPaletteColorSearch::buildIndex() {
  const std::size_t count = colors_.size();
  if (count < minimumIndexedColors || count > maximumIndexedColors) return;
  if (!std::all_of(colors_.begin(), colors_.end(), insideUnitCube)) return;
  if (isCancelled()) return;

  const std::vector<WideColor> wide = wideColors(colors_);
  std::vector<IndexSlice> built(slices);
  std::atomic<std::size_t> total{0};
  const bool complete = forEachIndexSlice([&](int i) {
    return buildIndexSlice(i, colors_, wide, total, built[static_cast<std::size_t>(i)]);
  });
  if (!complete) return;

  std::vector<std::uint32_t> offsets;
  std::vector<std::uint16_t> candidates;
  offsets.reserve(cellCount + 1);
  candidates.reserve(total.load());
  offsets.push_back(0);
  for (const IndexSlice& slice : built) {
    const auto base = static_cast<std::uint32_t>(candidates.size());
    for (const std::uint32_t end : slice.ends) offsets.push_back(base + end);
    candidates.insert(candidates.end(), slice.candidates.begin(), slice.candidates.end());
  }
  offsets_ = std::move(offsets);
  candidates_ = std::move(candidates);
}

std::shared_ptr<const ExactPaletteColorSearch> ExactPaletteColorSearch::Cache::search(
    std::span<const PaletteColor> palette) {
  std::vector<std::uint32_t> key = paletteKey(palette);
  std::lock_guard lock(mutex_);
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->key == key) {
      std::rotate(entry, entry + 1, entries_.end());
      return entries_.back().search;
    }
  }
  auto search = std::make_shared<const ExactPaletteColorSearch>(
      std::vector<PaletteColor>(palette.begin(), palette.end()));
  if (isCancelled()) return search;
  const std::int64_t searchCost = search->cost();
  if (searchCost > maximumCost) return search;
  std::size_t evicted = 0;
  while (entries_.size() - evicted > maximumEntries - 1 ||
         (evicted < entries_.size() && cost_ + searchCost > maximumCost)) {
    cost_ -= entries_[evicted].search->cost();
    ++evicted;
  }
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(evicted));
  entries_.push_back({std::move(key), search});
  cost_ += searchCost;
  return search;
}

std::size_t ExactPaletteColorSearch::Cache::entryCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::int64_t ExactPaletteColorSearch::Cache::cost() const {
  std::lock_guard lock(mutex_);
  return cost_;
}

bool ExactPaletteColorSearch::Cache::contains(std::span<const PaletteColor> palette) const {
  const std::vector<std::uint32_t> key = paletteKey(palette);
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&key](const Entry& entry) { return entry.key == key; });
}

}  // namespace Tessaria
