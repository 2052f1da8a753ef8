#include "meshing/core/plane_rectangles.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace Tessaria {
namespace {

using namespace Meshing;

using Rect = std::array<std::int64_t, 4>;

std::vector<Rect> cover(std::vector<PlaneCell> cells) {
  std::sort(cells.begin(), cells.end(), planeCellLess);
  std::vector<Rect> rects;
  coverWithRectangles(cells, [&](std::int64_t u, std::int64_t v, std::int64_t w, std::int64_t h) {
    rects.push_back({u, v, w, h});
  });
  return rects;
}

TEST(PlaneRectangles, CoversEveryCellOnceFromTheFirstOpenCell) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    std::vector<PlaneCell> cells;
    std::vector<Rect> rects;
  };
  const std::vector<Case> cases = {
      {"one cell", {{4, -2}}, {{4, -2, 1, 1}}},
      {"a 3 × 2 block", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, {{0, 0, 3, 2}}},
      // The first row is wider than the second: the second row starts its own rectangle.
      {"an L", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}}, {{0, 0, 3, 1}, {0, 1, 1, 2}}},
      // A row that holds the run only in part ends the rectangle; a gap splits a row.
      {"a step and a gap",
       {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {5, 0}},
       {{0, 0, 2, 1}, {5, 0, 1, 1}, {1, 1, 2, 1}}},
      {"cells at the ends of the range",
       {{top - 1, 0}, {top, 0}, {top - 1, 1}, {0, top}, {bottom, bottom}},
       {{bottom, bottom, 1, 1}, {top - 1, 0, 2, 1}, {top - 1, 1, 1, 1}, {0, top, 1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cover(c.cells), c.rects) << c.name;
}

}  // namespace
}  // namespace Tessaria
