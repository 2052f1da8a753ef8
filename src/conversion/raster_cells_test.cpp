#include "conversion/raster_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Tessaria {
namespace {

std::vector<RasterCellVisit> visitsOf(Vec3f a, Vec3f b, Vec3f c,
                                      const ConversionRasterBudget* budget = nullptr) {
  std::vector<RasterCellVisit> visits;
  rasterizeTriangleCells(budget, a, b, c,
                         [&](const RasterCellVisit& visit) { visits.push_back(visit); });
  return visits;
}

// Halfway values go up, on both sides of zero and far out, where doubles step by whole units.
TEST(RasterCells, CellIndexIsTheFloorOfTheShiftedCoordinate) {
  const double far = std::ldexp(1.0, 60);
  const struct {
    double x;
    std::int64_t cell;
  } cases[] = {{0, 0},
               {0.5, 1},
               {-0.5, 0},
               {0.4999999, 0},
               {-0.5000001, -1},
               {-1.5, -1},
               {-2.7, -3},
               {3.49, 3},
               {-0.0, 0},
               {1e-300, 0},
               {-1e-300, 0},
               {far, std::int64_t{1} << 60},
               {-far, -(std::int64_t{1} << 60)},
               {-far - 1536, -(std::int64_t{1} << 60) - 1536}};
  for (const auto& c : cases) {
    EXPECT_EQ(rasterCellIndex(c.x), c.cell) << c.x;
    EXPECT_EQ(rasterCellIndex(c.x), static_cast<std::int64_t>(std::floor(c.x + 0.5))) << c.x;
  }
}

TEST(RasterCells, RightTriangleGivesTheDocumentedVisitsInOrder) {
  struct Expected {
    V3i cell;
    float area;
  };
  const std::vector<Expected> expected{
      {{0, 0, 0}, 0.25f}, {{0, 1, 0}, 0.5f}, {{0, 2, 0}, 0.125f}, {{1, 0, 0}, 0.5f},
      {{1, 1, 0}, 0.5f},  {{1, 2, 0}, 0.0f}, {{2, 0, 0}, 0.125f}, {{2, 1, 0}, 0.0f},
  };
  const auto visits = visitsOf({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  ASSERT_EQ(visits.size(), expected.size());
  double sum = 0;
  for (std::size_t index = 0; index < visits.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(visits[index].cell, expected[index].cell);
    EXPECT_FLOAT_EQ(visits[index].area, expected[index].area);
    const auto& w = visits[index].barycentric;
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
    sum += visits[index].area;
  }
  EXPECT_DOUBLE_EQ(sum, 2.0);
  // The centroid of the first piece, the square [0, 0.5]², lies at (0.25, 0.25).
  EXPECT_FLOAT_EQ(visits[0].barycentric[1], 0.125f);
  EXPECT_FLOAT_EQ(visits[0].barycentric[2], 0.125f);
}

TEST(RasterCells, SmallAndDegenerateTriangles) {
  // Inside one cell: one visit with its whole area.
  auto one = visitsOf({0.1f, 0.1f, 0}, {0.3f, 0.1f, 0}, {0.1f, 0.3f, 0});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].cell, (V3i{0, 0, 0}));
  EXPECT_FLOAT_EQ(one[0].barycentric[0], 1.0f / 3);
  EXPECT_NEAR(one[0].area, 0.02f, 1e-6f);

  // Three equal vertices take the one-cell case with area 0.
  auto point = visitsOf({3, 4, 5}, {3, 4, 5}, {3, 4, 5});
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(point[0].cell, (V3i{3, 4, 5}));
  EXPECT_EQ(point[0].area, 0.0f);

  // Collinear vertices: zero-area visits along the longest edge (a → c), the first weighing a.
  auto line = visitsOf({0, 0, 0}, {1, 0, 0}, {3, 0, 0});
  ASSERT_EQ(line.size(), 4u);
  for (std::int64_t x = 0; x < 4; ++x) {
    EXPECT_EQ(line[static_cast<std::size_t>(x)].cell, (V3i{x, 0, 0}));
    EXPECT_EQ(line[static_cast<std::size_t>(x)].area, 0.0f);
  }
  EXPECT_EQ(line[0].barycentric, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(line[3].barycentric[1], 0.0f);
  EXPECT_NEAR(line[3].barycentric[2], 5.0f / 6, 1e-6f);
}

TEST(RasterCells, UnusableCoordinatesMakeNoVisit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float huge = 2305843009213693952.0f;  // 2^61
  for (float bad : {nan, inf, -inf, huge, -huge}) {
    EXPECT_TRUE(visitsOf({0, 0, 0}, {bad, 0, 0}, {0, 2, 0}).empty()) << bad;
  }
}

TEST(RasterCells, EdgesOnACellBoundary) {
  // In x ≥ 0.5 with an edge on x = 0.5: the slabs start at cellIndex(0.5) = 1.
  for (const auto& visit : visitsOf({0.5f, 0, 0}, {2, 0, 0}, {0.5f, 2, 0})) {
    EXPECT_GE(visit.cell.x, 1);
  }
  // In x ≤ 0.5 with an edge on x = 0.5: zero-area visits in x = 1 along that edge.
  bool zeroAreaNeighbour = false;
  for (const auto& visit : visitsOf({-1, 0, 0}, {0.5f, 0, 0}, {0.5f, 2, 0})) {
    EXPECT_LE(visit.cell.x, 1);
    if (visit.cell.x == 1) {
      EXPECT_EQ(visit.area, 0.0f);
      zeroAreaNeighbour = true;
    }
  }
  EXPECT_TRUE(zeroAreaNeighbour);
}

// Through windows of three cells along each axis, large, slanted, small and degenerate triangles
// report exactly the whole triangle's visits inside each window, in the same order, and the
// windows' visits merged by visitedBefore give the whole triangle's order back.
TEST(RasterCells, WindowsReportTheWholeTrianglesVisitsInside) {
  std::uint32_t state = 7;
  auto next = [&](float scale) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f * scale;
  };
  std::vector<std::array<Vec3f, 3>> triangles{
      {{{0.3f, 0.2f, 0.1f}, {30.7f, 2.5f, 4.1f}, {3.2f, 27.9f, 18.6f}}},
      {{{0, 0, 0}, {20, 0, 0}, {0, 20, 0}}},
      {{{1, 1, 1}, {5, 5, 5}, {13, 13, 13}}},
      {{{2.2f, 3.3f, 4.4f}, {2.4f, 3.1f, 4.6f}, {2.3f, 3.5f, 4.2f}}},
  };
  for (int random = 0; random < 40; ++random) {
    const float scale = random % 2 == 0 ? 30.0f : 4.0f;
    triangles.push_back({{{next(scale), next(scale), next(scale)},
                          {next(scale), next(scale), next(scale)},
                          {next(scale), next(scale), next(scale)}}});
  }
  for (const auto& [a, b, c] : triangles) {
    const auto whole = visitsOf(a, b, c);
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<RasterCellVisit> expected, windowed;
      std::vector<std::vector<RasterCellVisit>> byWindow;
      for (std::int64_t low = -3; low <= 33; low += 3) {
        const RasterWindow window{axis, low == -3 ? INT64_MIN : low,
                                  low == 33 ? INT64_MAX : low + 2};
        for (const RasterCellVisit& visit : whole) {
          if (window.holds(visit.cell)) expected.push_back(visit);
        }
        byWindow.emplace_back();
        rasterizeTriangleCells(nullptr, window, a, b, c, [&](const RasterCellVisit& visit) {
          windowed.push_back(visit);
          byWindow.back().push_back(visit);
        });
      }
      std::vector<V3i> merged;
      std::vector<std::size_t> next(byWindow.size(), 0);
      for (std::size_t count = 0; count < whole.size(); ++count) {
        std::size_t first = byWindow.size();
        for (std::size_t w = 0; w < byWindow.size(); ++w) {
          if (next[w] == byWindow[w].size()) continue;
          const RasterCellVisit& head = byWindow[w][next[w]];
          if (first == byWindow.size() ||
              visitedBefore(head.order, head.cell, byWindow[first][next[first]].cell)) {
            first = w;
          }
        }
        ASSERT_LT(first, byWindow.size());
        EXPECT_EQ(byWindow[first][next[first]].order, whole.front().order);
        merged.push_back(byWindow[first][next[first]++].cell);
      }
      for (std::size_t index = 0; index < whole.size(); ++index) {
        ASSERT_EQ(merged[index], whole[index].cell) << axis << " " << index;
      }
      ASSERT_EQ(windowed.size(), whole.size()) << axis;
      for (std::size_t index = 0; index < whole.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(windowed[index].cell, expected[index].cell);
        EXPECT_EQ(windowed[index].barycentric, expected[index].barycentric);
        EXPECT_EQ(windowed[index].area, expected[index].area);
      }
    }
  }
}

TEST(RasterBudget, ChargesTripOnTheVisitAndCellLimits) {
  ConversionRasterBudget budget;
  budget.remainingVisits = 1;
  budget.chargeVisit(1);
  EXPECT_EQ(budget.remainingVisits, 0);
  EXPECT_FALSE(budget.exceeded);
  budget.chargeVisit(1);
  EXPECT_TRUE(budget.exceeded);

  // The 16,777,217th visit trips a fresh budget; the 16,777,216th does not.
  ConversionRasterBudget visits;
  visits.chargeVisits(ConversionRasterBudget::visitBudget - 1, 10);
  visits.chargeVisit(10);
  EXPECT_FALSE(visits.exceeded);
  visits.chargeVisit(10);
  EXPECT_TRUE(visits.exceeded);

  // The visit after which 1,048,577 cells are held trips it, with visits left.
  ConversionRasterBudget cells;
  cells.chargeVisit(ConversionRasterBudget::defaultCellLimit);
  EXPECT_FALSE(cells.exceeded);
  cells.chargeVisit(ConversionRasterBudget::defaultCellLimit + 1);
  EXPECT_TRUE(cells.exceeded);

  // A batch answers as the same number of single charges.
  ConversionRasterBudget batch;
  batch.chargeVisits(ConversionRasterBudget::visitBudget + 1, 1);
  EXPECT_TRUE(batch.exceeded);
  ConversionRasterBudget batchCells;
  batchCells.chargeVisits(5, ConversionRasterBudget::defaultCellLimit + 1);
  EXPECT_TRUE(batchCells.exceeded);
}

TEST(RasterBudget, TrippedBudgetStopsTheRasteriser) {
  ConversionRasterBudget budget;
  budget.exceeded = true;
  EXPECT_TRUE(visitsOf({0, 0, 0}, {20, 0, 0}, {0, 20, 0}, &budget).empty());
  // The charging is the handler's: a budget with one visit left stops at the next row.
  ConversionRasterBudget one;
  one.remainingVisits = 1;
  std::size_t count = 0;
  rasterizeTriangleCells(&one, {0, 0, 0}, {20, 0, 0}, {0, 20, 0}, [&](const RasterCellVisit&) {
    ++count;
    one.chargeVisit(static_cast<std::int64_t>(count));
  });
  EXPECT_TRUE(one.exceeded);
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace Tessaria
