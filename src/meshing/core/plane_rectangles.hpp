// Covering the unit cells of one plane with rectangles, as the face meshers merge the faces that
// lie in one plane under one material.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace Tessaria::Meshing {

// One unit cell of a plane.
struct PlaneCell {
  std::int64_t u = 0;
  std::int64_t v = 0;
  bool operator==(const PlaneCell&) const = default;
};

// Row order: v first, then u.
constexpr bool planeCellLess(const PlaneCell& a, const PlaneCell& b) noexcept {
  return a.v != b.v ? a.v < b.v : a.u < b.u;
}

// Covers the distinct cells, given in row order, with rectangles, each cell exactly once: from
// each cell not yet covered, in that order, as wide as the run of cells along u, as high as the
// following rows hold that whole run. Calls emit(u, v, width, height) for each; u + width and
// v + height may lie one past the largest 64-bit integer.
template <class Emit>
void coverWithRectangles(std::span<const PlaneCell> cells, Emit&& emit) {
  std::vector<bool> taken(cells.size(), false);
  // The index of (u, v) when it is present and not yet taken.
  const auto open = [&](std::size_t from, std::int64_t u, std::int64_t v) -> std::ptrdiff_t {
    const auto found = std::lower_bound(cells.begin() + static_cast<std::ptrdiff_t>(from),
                                        cells.end(), PlaneCell{u, v}, planeCellLess);
    if (found == cells.end() || found->u != u || found->v != v) return -1;
    const std::ptrdiff_t index = found - cells.begin();
    return taken[static_cast<std::size_t>(index)] ? -1 : index;
  };
  // Whether `b` lies `steps` after `a`, without overflow.
  const auto follows = [](std::int64_t a, std::int64_t b, std::uint64_t steps) {
    return static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) == steps && b > a;
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (taken[i]) continue;
    const PlaneCell start = cells[i];
    std::size_t w = 1;
    while (i + w < cells.size() && cells[i + w].v == start.v &&
           follows(start.u, cells[i + w].u, w) && !taken[i + w]) {
      ++w;
    }
    for (std::size_t k = 0; k < w; ++k) taken[i + k] = true;
    std::int64_t h = 1;
    // Each further row is whole when its run starts open and continues in order.
    for (std::size_t rowFrom = i + w; start.v <= std::numeric_limits<std::int64_t>::max() - h;
         ++h) {
      const std::ptrdiff_t first = open(rowFrom, start.u, start.v + h);
      if (first < 0) break;
      const auto f = static_cast<std::size_t>(first);
      bool whole = f + w <= cells.size();
      for (std::size_t k = 1; k < w && whole; ++k) {
        whole =
            cells[f + k].v == start.v + h && follows(start.u, cells[f + k].u, k) && !taken[f + k];
      }
      if (!whole) break;
      for (std::size_t k = 0; k < w; ++k) taken[f + k] = true;
      rowFrom = f + w;
    }
    emit(start.u, start.v, static_cast<std::int64_t>(w), h);
  }
}

}  // namespace Tessaria::Meshing
