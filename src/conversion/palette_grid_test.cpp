#include "conversion/palette_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <tuple>

#include "conversion/conversion_test_support.hpp"
#include "core/conversion_workers.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;

ExactPaletteColorSearch::Cache& searches() {
  return TestingSupport::conversionServices().paletteSearches;
}

GLBLoader::PrimitiveSoup square(ColorRGBA color, GLBLoader::AlphaMode mode, float y = 0) {
  GLBLoader::PrimitiveSoup soup;
  soup.positions = {{0, y, 0}, {4, y, 0}, {4, y, 4}, {0, y, 4}};
  soup.indices = {0, 1, 2, 0, 2, 3};
  soup.baseColor = color;
  soup.baseColorFactor = color;
  soup.alphaMode = mode;
  return soup;
}

// A chunk's cell list against a plain map: cells in the order of their first sample, every
// lookup right, also far from the origin and across several pages and table growths.
TEST(ColorCells, CellListKeepsFirstSampleOrder) {
  for (const std::int64_t far :
       {std::int64_t{0}, std::int64_t{1} << 40, -(std::int64_t{1} << 61)}) {
    SCOPED_TRACE(far);
    ColorCellList list;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, float> expected;
    std::vector<V3i> order;
    AABBInt box;
    std::uint64_t state = 7;
    for (int visit = 0; visit < 20000; ++visit) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const V3i cell{far + static_cast<std::int64_t>(state >> 33) % 40,
                     static_cast<std::int64_t>(state >> 45) % 30 - 15,
                     static_cast<std::int64_t>(state >> 52) % 9};
      const float area = static_cast<float>(visit % 7);
      const auto [it, added] = expected.try_emplace({cell.x, cell.y, cell.z}, 0.0f);
      if (added) {
        order.push_back(cell);
        box.include(cell);
      }
      it->second += area;
      list[cell].surfaceWeight += area;
    }
    ASSERT_EQ(list.size(), order.size());
    EXPECT_GT(list.size(), 2 * ColorCellList::pageEntries);
    std::size_t position = 0;
    for (const auto& [cell, accumulator] : list) {
      ASSERT_EQ(cell, order[position++]);
      EXPECT_EQ(accumulator.surfaceWeight, expected.at({cell.x, cell.y, cell.z}));
      EXPECT_EQ(list.find(cell), &accumulator);
    }
    EXPECT_EQ(list.find({far + 40, 0, 0}), nullptr);
    EXPECT_EQ(list.box().min, box.min);
    EXPECT_EQ(list.box().max, box.max);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.find(order[0]), nullptr);
    EXPECT_TRUE(list.box().isEmpty());
  }
}

// Two windows' lists of one pool, each over several pages, joined: the join releases each page
// it has passed to the pool, from which the joined list takes its own, so a page released too
// early would be written over before it is read.
TEST(ColorCells, JoinedListsOfAPoolKeepEveryEntry) {
  auto pages = std::make_shared<ColorCellPages>();
  std::vector<ColorCellList> parts;
  parts.emplace_back(pages);
  parts.emplace_back(pages);
  constexpr std::uint32_t triangles = 1200;
  // Triangle t visits (t, y, z) for y in 0..2 and z in {-1, 0} in the sweep along x: by y, then
  // z; the first window holds z = -1, the second z = 0, so the join alternates between them.
  std::vector<V3i> expected;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    for (std::int64_t y = 0; y < 3; ++y) {
      for (const std::int64_t z : {-1, 0}) {
        const V3i cell{t, y, z};
        parts[static_cast<std::size_t>(z + 1)].accumulator(cell, t, 0).surfaceWeight =
            static_cast<float>(expected.size());
        expected.push_back(cell);
      }
    }
  }
  ASSERT_GT(parts[0].size(), 3 * ColorCellList::pageEntries);
  ColorCellList joined = ColorCellList::joined(parts);
  EXPECT_TRUE(parts[0].empty() && parts[1].empty());
  ASSERT_EQ(joined.size(), expected.size());
  EXPECT_EQ(joined.box().min, (V3i{0, 0, -1}));
  EXPECT_EQ(joined.box().max, (V3i{triangles - 1, 2, 0}));
  std::size_t position = 0;
  for (const auto& [cell, accumulator] : joined) {
    ASSERT_EQ(cell, expected[position]);
    ASSERT_EQ(accumulator.surfaceWeight, static_cast<float>(position));
    ++position;
  }
  // The list takes its table when it next grows; the pool outlives the caller's hold on it.
  pages.reset();
  ColorCellList moved(std::make_shared<ColorCellPages>());
  moved[{9, 9, 9}].sampleCount = 1;
  moved = std::move(joined);
  EXPECT_TRUE(joined.empty());
  moved[{-1, -1, -1}].sampleCount = 2;
  EXPECT_EQ(moved.size(), expected.size() + 1);
  ASSERT_NE(moved.find(expected.back()), nullptr);
  EXPECT_EQ(moved.find({9, 9, 9}), nullptr);
}

// Cells at and just past the reach of an entry's offsets from the list's first cell (x within
// 2^23 - 1, y and z within 32 bits, signed) and at the ends of the coordinates, among them a far
// cell whose offsets cut to 24 bits equal a near one's: each comes in its order and is found,
// with the table, without it, and after a join of two lists that start far apart.
TEST(ColorCells, ListsKeepCellsFarFromTheirFirstCell) {
  constexpr std::int64_t xReach = (std::int64_t{1} << 23) - 1, reach = std::int64_t{1} << 31;
  constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int64_t>::max();
  const std::vector<V3i> cells{{5, -7, 11},
                               {5 + xReach, -7, 11},
                               {5 - xReach, -7, 11},
                               {5 + xReach + 1, -7, 11},
                               {5 - xReach - 1, -7, 11},
                               {5 + (std::int64_t{1} << 24) + 1, -7, 11},
                               {6, -7, 11},
                               {5, -7 + reach - 1, 11 - reach},
                               {5, -7 + reach, 11},
                               {5, -7, 11 - reach - 1},
                               {low, high, low},
                               {high, low, high},
                               {high, high, high},
                               {low, low, low}};
  const auto check = [&](const ColorCellList& list) {
    ASSERT_EQ(list.size(), cells.size());
    std::size_t position = 0;
    for (const auto& [cell, accumulator] : list) {
      ASSERT_EQ(cell, cells[position]);
      EXPECT_EQ(accumulator.sampleCount, static_cast<std::int32_t>(position + 1));
      EXPECT_EQ(list.find(cell), &accumulator);
      ++position;
    }
    EXPECT_EQ(list.find({7, -7, 11}), nullptr);
    EXPECT_EQ(list.find({5 + (std::int64_t{1} << 24) + 2, -7, 11}), nullptr);
    EXPECT_EQ(list.find({high, high, low}), nullptr);
  };
  auto pages = std::make_shared<ColorCellPages>();
  ColorCellList list(pages);
  std::vector<ColorCellList> parts;
  parts.emplace_back(pages);
  parts.emplace_back(pages);
  for (std::size_t index = 0; index < cells.size(); ++index) {
    const auto triangle = static_cast<std::uint32_t>(index);
    const auto order = static_cast<std::uint8_t>(index % 16);
    list.accumulator(cells[index], triangle, order).sampleCount =
        static_cast<std::int32_t>(index + 1);
    // The parts start at cells that lie too far apart for the offsets of one another.
    parts[index % 2]
        .accumulator(cells[index], triangle, order)
        .sampleCount = static_cast<std::int32_t>(index + 1);
  }
  check(list);
  EXPECT_EQ(list.box().min, (V3i{low, low, low}));
  EXPECT_EQ(list.box().max, (V3i{high, high, high}));
  list.dropTable();
  check(list);
  ColorCellList joined = ColorCellList::joined(parts);
  check(joined);
  joined[{9, 9, 9}].sampleCount = 99;
  EXPECT_EQ(joined.find(cells[5])->sampleCount, 6);
  EXPECT_EQ(joined.find({9, 9, 9})->sampleCount, 99);
}

// A list read in order after rasterising: without its table its cells are still found, and the
// next new cell makes the table again.
TEST(ColorCells, ListsWithoutTheirTableStillFindTheirCells) {
  ColorCellList list(std::make_shared<ColorCellPages>());
  const std::int64_t count = 3 * ColorCellList::pageEntries + 17;
  for (std::int64_t n = 0; n < count; ++n) {
    list[{n, -1, 2}].sampleCount = static_cast<std::int32_t>(n + 1);
  }
  list.dropTable();
  ASSERT_NE(list.find({5, -1, 2}), nullptr);
  EXPECT_EQ(list.find({5, -1, 2})->sampleCount, 6);
  EXPECT_EQ(list.find({5, 1, 2}), nullptr);
  list[{5, -1, 2}].sampleCount += 1;
  list[{count, -1, 2}].sampleCount = 1;
  EXPECT_EQ(list.size(), static_cast<std::size_t>(count + 1));
  EXPECT_EQ(list.find({5, -1, 2})->sampleCount, 7);
  EXPECT_EQ(list.at(static_cast<std::size_t>(count)).cell, (V3i{count, -1, 2}));
}

TEST(ColorCells, AccumulationRule) {
  ColorAccumulator mixed;
  addColorSample(mixed, {1, 0, 0, 1}, 0.75f);
  addColorSample(mixed, {0, 0, 1, 1}, 0.25f);
  EXPECT_EQ(averagedColor(mixed), (ColorRGBA{0.75f, 0, 0.25f, 1}));

  // A zero-area sample gives way to the first weighted one; later zero-area ones are ignored.
  ColorAccumulator late;
  addColorSample(late, {1, 0, 0, 1}, 0);
  addColorSample(late, {0, 0, 1, 1}, 0.5f);
  addColorSample(late, {0, 1, 0, 1}, 0);
  EXPECT_EQ(averagedColor(late), (ColorRGBA{0, 0, 1, 1}));
  EXPECT_EQ(late.sampleCount, 1);

  ColorAccumulator zero;
  addColorSample(zero, {1, 0, 0, 1}, 0);
  addColorSample(zero, {0, 0, 1, 1}, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(averagedColor(zero), (ColorRGBA{0.5f, 0, 0.5f, 1}));
  EXPECT_EQ(averagedColor(ColorAccumulator{}), (ColorRGBA{1, 1, 1, 1}));
}

TEST(ColorCells, InvisibleSoupsAreDroppedAndBadIndicesSkipped) {
  struct Case {
    GLBLoader::AlphaMode mode;
    float factorAlpha;
    float cutoff;
    std::optional<std::vector<ColorRGBA>> vertexColors;
    bool kept;
  };
  using enum GLBLoader::AlphaMode;
  const std::vector<Case> cases{
      {mask, 0.4f, 0.5f, std::nullopt, false},
      {mask, 0.4f, 0.4f, std::nullopt, true},
      {blend, 1, 0.5f, std::vector<ColorRGBA>(4, ColorRGBA{1, 1, 1, 0}), false},
      {blend, 1, 0.5f, std::vector<ColorRGBA>{}, true},
      {opaque, 0, 0.5f, std::nullopt, true},
  };
  for (const Case& c : cases) {
    GLBLoader::PrimitiveSoup soup = square({1, 1, 1, c.factorAlpha}, c.mode);
    soup.alphaCutoff = c.cutoff;
    soup.vertexColors = c.vertexColors;
    EXPECT_EQ(sampleCells(std::vector{soup}, 5, nullptr).empty(), !c.kept)
        << static_cast<int>(c.mode);
  }
  GLBLoader::PrimitiveSoup bad = square({1, 0, 0, 1}, legacy);
  bad.indices = {0, 1, UINT32_MAX, 0, 1, 4, 0, 2, 3};
  GLBLoader::PrimitiveSoup good = bad;
  good.indices = {0, 2, 3};
  const auto cells = sampleCells(std::vector{bad}, 5, nullptr);
  EXPECT_FALSE(cells.empty());
  EXPECT_EQ(cells, sampleCells(std::vector{good}, 5, nullptr));
}

TEST(ColorCells, LegacyVertexColoursAreEncodedAndSizeOneIsOneCell) {
  GLBLoader::PrimitiveSoup soup = square({1, 1, 1, 1}, GLBLoader::AlphaMode::legacy);
  soup.vertexColors = std::vector<ColorRGBA>(4, ColorRGBA{0.5f, 0.5f, 0.5f, 1});
  const auto samples = averagedCells(std::vector{soup}, 5, nullptr);
  ASSERT_FALSE(samples.empty());
  for (const SampledCell& cell : samples) EXPECT_NEAR(cell.color[0], 0.7354f, 1e-4f);
  for (std::int64_t size : {1, 0, -2}) {
    const auto one = sampleCells(std::vector{soup}, size, nullptr);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one.contains({0, 0, 0}));
  }
}

TEST(PaletteGrid, NearestBlockBucketsAndTies) {
  EXPECT_EQ(ExactPaletteColorSearch::cellIndex({1, 1, 1}), (15u * 16 + 15) * 16 + 15);
  EXPECT_EQ(ExactPaletteColorSearch::cellIndex({0.0625f, 0, 0}), 256u);
  for (std::size_t size : {3u, 12u}) {
    std::vector<PaletteColor> colors;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < size; ++i) {
      colors.push_back({static_cast<float>(i) / 16, 0.5f, 0.5f});
      names.push_back(std::string("b").append(std::to_string(i)));
    }
    colors.push_back({0.2f, 0.9f, 0.1f});
    colors.push_back({0.2f, 0.9f, 0.1f});
    names.push_back("first");
    names.push_back("second");
    const ExactPaletteColorSearch search(colors);
    EXPECT_EQ(search.isIndexed(), size > 3);
    EXPECT_EQ(nearestPaletteBlock(names, search, {0.21f, 0.88f, 0.1f, 1}), "first");
    EXPECT_EQ(nearestPaletteBlock(names, search, {0.2f, 0.9f, -0.01f, 1}), "first");
    EXPECT_EQ(nearestPaletteBlock(names, search, {std::nanf(""), 0.5f, 0.5f, 1}), "b0");
  }
}

BlockMap layer(const V3i& hole, int plane, std::string_view block = "minecraft:stone") {
  BlockMap map;
  for (int a = -1; a <= 1; ++a) {
    for (int b = -1; b <= 1; ++b) {
      V3i cell = plane == 0 ? V3i{a, b, 0} : (plane == 1 ? V3i{a, 0, b} : V3i{0, a, b});
      if (cell == hole) continue;
      map.insertOrAssign(cell, BlockID(block));
    }
  }
  return map;
}

TEST(PaletteGrid, GapFillCases) {
  for (int plane = 0; plane < 3; ++plane) {
    const BlockMap filled = fillSingleCellGaps(layer({0, 0, 0}, plane), 2, nullptr);
    EXPECT_EQ(filled.size(), 9u) << plane;
  }
  // A gap in a line, with nothing across, stays.
  BlockMap line;
  line.insertOrAssign({0, 0, 0}, BlockID("stone"));
  line.insertOrAssign({2, 0, 0}, BlockID("stone"));
  EXPECT_EQ(fillSingleCellGaps(line, 2, nullptr).size(), 2u);
  // Stone along x only triggers the test; the dirt of y and z fills through the y–z pattern.
  BlockMap mixed;
  mixed.insertOrAssign({-1, 0, 0}, BlockID("stone"));
  mixed.insertOrAssign({1, 0, 0}, BlockID("stone"));
  for (const V3i& cell : {V3i{0, -1, 0}, V3i{0, 1, 0}, V3i{0, 0, -1}, V3i{0, 0, 1}}) {
    mixed.insertOrAssign(cell, BlockID("dirt"));
  }
  const BlockMap dirt = fillSingleCellGaps(mixed, 2, nullptr);
  ASSERT_TRUE(dirt.contains({0, 0, 0}));
  EXPECT_EQ(*dirt.find({0, 0, 0}), BlockID("dirt"));
  // Two holes side by side along x in a 4 × 3 layer stay empty.
  BlockMap pair;
  for (int x = -1; x <= 2; ++x) {
    for (int y = -1; y <= 1; ++y) {
      if (y == 0 && (x == 0 || x == 1)) continue;
      pair.insertOrAssign({x, y, 0}, BlockID("stone"));
    }
  }
  EXPECT_EQ(fillSingleCellGaps(pair, 2, nullptr).size(), 10u);
  // No visits left: the first fill trips the budget and the map comes back empty.
  ConversionRasterBudget none;
  none.remainingVisits = 0;
  EXPECT_TRUE(fillSingleCellGaps(layer({0, 0, 0}, 0), 2, &none).empty());
  EXPECT_TRUE(none.exceeded);
}

// The gap fill as its rule reads, without bits or shortcuts: every pass tests the two steps
// (+x, +y) of every block against a copy of the map. Counts the findings, one visit each.
BlockMap plainGapFill(BlockMap map, int passes, std::int64_t& findings) {
  const V3i patterns[3][4] = {{{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}},
                              {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}},
                              {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};
  const auto plus = [](const V3i& a, const V3i& b) { return V3i{a.x + b.x, a.y + b.y, a.z + b.z}; };
  for (int pass = 0; pass < passes; ++pass) {
    const BlockMap before = map;
    std::size_t fills = 0;
    for (const auto [cell, block] : before) {
      for (const V3i step : {V3i{1, 0, 0}, V3i{0, 1, 0}}) {
        const V3i gap = plus(cell, step);
        const BlockID* across = before.find(plus(gap, step));
        if (before.contains(gap) || across == nullptr || !(*across == block)) continue;
        for (const auto& pattern : patterns) {
          const BlockID* first = before.find(plus(gap, pattern[0]));
          bool same = first != nullptr;
          for (int k = 1; k < 4 && same; ++k) {
            const BlockID* other = before.find(plus(gap, pattern[k]));
            same = other != nullptr && *other == *first;
          }
          if (!same) continue;
          ++findings;
          fills += map.insertOrAssign(gap, *first) ? 1 : 0;
          break;
        }
      }
    }
    if (fills == 0) break;
  }
  return map;
}

// Holes of random, porous boxes of one to three blocks fill as the plain rule says, over one to
// four passes, whether the gap fill tests neighbours in its bits over the bounds or, when one far
// cell makes the bounds too large for them, in the map; the budget is charged one visit per
// finding. The boxes' rows of bits start inside words and, in the long box, span several words.
TEST(PaletteGrid, GapFillFollowsThePlainRuleOverPasses) {
  const BlockID blocks[3] = {BlockID("stone"), BlockID("dirt"), BlockID("sand")};
  struct Box {
    std::uint32_t seed;
    int sizeX, sizeY, sizeZ;
  };
  for (const Box box : {Box{12345u, 24, 24, 24}, Box{777u, 24, 24, 24}, Box{31u, 12, 9, 131}}) {
    BlockMap porous;
    std::uint32_t state = box.seed;
    for (int x = 0; x < box.sizeX; ++x) {
      for (int y = 0; y < box.sizeY; ++y) {
        for (int z = 0; z < box.sizeZ; ++z) {
          state = state * 1664525u + 1013904223u;
          if ((state >> 28) < 5) continue;
          porous.insertOrAssign({x, y, z}, blocks[(state >> 20) % (x < box.sizeX / 2 ? 1 : 3)]);
        }
      }
    }
    BlockMap sparse = porous;
    const V3i far{std::int64_t{1} << 40, 0, 0};
    sparse.insertOrAssign(far, blocks[0]);
    std::size_t previous = porous.size();
    for (const int passes : {1, 2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "seed " << box.seed << ", " << passes << " passes");
      std::int64_t findings = 0;
      const BlockMap expected = plainGapFill(porous, passes, findings);
      // Each of the first passes fills holes that the one before opened.
      if (passes <= 2) {
        EXPECT_GT(expected.size(), previous);
      }
      previous = expected.size();
      ConversionRasterBudget budget;
      const BlockMap dense = fillSingleCellGaps(porous, passes, &budget);
      BlockMap probed = fillSingleCellGaps(sparse, passes, nullptr);
      ASSERT_TRUE(probed.erase(far));
      EXPECT_EQ(dense, expected);
      EXPECT_EQ(probed, expected);
      EXPECT_EQ(ConversionRasterBudget::visitBudget - budget.remainingVisits, findings);
    }
  }
}

TEST(PaletteGrid, AssemblyNamesAirAndGround) {
  const std::vector<PaletteEntry> palette{{"stone", {0.5f, 0.5f, 0.5f, 1}},
                                          {"minecraft:air", {0, 0, 0, 1}},
                                          {"mod:block[a=b]", {1, 0, 0, 1}}};
  const std::vector<SampledCell> cells{
      {{0, 5, 0}, {0.5f, 0.5f, 0.5f, 1}}, {{1, 5, 0}, {0.9f, 0, 0, 1}}, {{9, 2, 9}, {0, 0, 0, 1}}};
  const BlockGrid grid = assemblePreviewGrid(cells, palette, searches(), nullptr);
  EXPECT_EQ(grid.blocks.size(), 2u);
  // The lowest cell of the map (an air cell at y = 2) stands on y = 0.
  EXPECT_EQ(*grid.blocks.find({0, 3, 0}), BlockID("minecraft:stone"));
  EXPECT_EQ(grid.blocks.find({1, 3, 0})->raw(), "mod:block[a=b]");
  EXPECT_EQ(grid.bounds.max.x, 1);
  const BlockGrid lifted =
      assemblePreviewGrid({{{0, -3, 0}, {0.5f, 0.5f, 0.5f, 1}}}, palette, searches(), nullptr);
  EXPECT_TRUE(lifted.blocks.contains({0, 0, 0}));
  EXPECT_TRUE(assemblePreviewGrid(cells, {}, searches(), nullptr).blocks.empty());
  EXPECT_TRUE(gridFromVoxels(BlockWorld(CellSet{{0, 0, 0}}), "minecraft:air").blocks.empty());
  EXPECT_EQ(gridFromVoxels(BlockWorld(CellSet{{0, 0, 0}}), "stone").blocks.size(), 1u);
}

// The matched cells are packed with the bits their box and the palette need: in one word up to 64
// bits (three cells of 2^20 and 2^19, three palette entries), in two past that, up to boxes of
// 2^32 cells a side, also far from the origin. Each assembles as the preview path does it.
TEST(PaletteGrid, AssemblyPacksCellsOfAnyBox) {
  const std::vector<PaletteEntry> palette{{"stone", {0.5f, 0.5f, 0.5f, 1}},
                                          {"dirt", {0, 0, 0, 1}},
                                          {"mod:block[a=b]", {1, 0, 0, 1}}};
  const ColorRGBA colors[3] = {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0.9f, 0, 0, 1}};
  constexpr std::int64_t far = -(std::int64_t{1} << 61);
  const std::int64_t widest = (std::int64_t{1} << 32) - 1;
  struct Case {
    std::int64_t origin, spanX, spanY, spanZ;
  };
  for (const Case box :
       {Case{0, 7, 7, 7}, Case{far, 1 << 20, 1 << 20, 1 << 19}, Case{0, 1 << 20, 1 << 20, 1 << 20},
        Case{far, widest, widest, widest}}) {
    SCOPED_TRACE(testing::Message() << box.spanX << " " << box.spanY << " " << box.spanZ);
    std::vector<SampledCell> sampled;
    ColorCellChunks chunks(2);
    int next = 0;
    for (const std::int64_t x : {std::int64_t{0}, box.spanX / 2, box.spanX}) {
      for (const std::int64_t y : {std::int64_t{0}, box.spanY}) {
        for (const std::int64_t z : {box.spanZ, std::int64_t{0}}) {
          const V3i cell{box.origin + x, box.origin + y, box.origin + z};
          const ColorRGBA& color = colors[next++ % 3];
          ColorAccumulator& accumulator = chunks[x == box.spanX ? 1 : 0][cell];
          accumulator.colorSum = color;
          accumulator.sampleCount = 1;
          sampled.push_back({cell, color});
        }
      }
    }
    const BlockGrid expected = assemblePreviewGrid(sampled, palette, searches(), nullptr);
    const BlockGrid grid = assembleChunkedGrid(std::move(chunks), palette, searches(), nullptr);
    ASSERT_EQ(expected.blocks.size(), 12u);
    EXPECT_EQ(grid.blocks, expected.blocks);
    EXPECT_TRUE(grid.blocks.contains({box.origin + box.spanX, box.spanY, box.origin}));
  }
}

// On several threads the chunks whose triangles make much of the work rasterise in windows that
// are joined again: the cells come in the order of one thread, colours and all.
// The sampled runs of a list against a scan of its entries: runs of sampledRunEntries from the
// first, the last one shorter, entries without a sample neither counted nor in the box.
void expectRunsOfAScan(const ColorCellList& list) {
  const std::span<const ColorCellList::SampledRun> runs = list.sampledRuns();
  const std::size_t perRun = ColorCellList::sampledRunEntries;
  ASSERT_EQ(runs.size(), (list.size() + perRun - 1) / perRun);
  for (std::size_t run = 0; run < runs.size(); ++run) {
    std::size_t count = 0;
    AABBInt box;
    for (std::size_t k = run * perRun; k < std::min(list.size(), (run + 1) * perRun); ++k) {
      const auto [cell, accumulator] = list.at(k);
      if (accumulator.sampleCount < 1) continue;
      ++count;
      box.include(cell);
    }
    EXPECT_EQ(runs[run].count, count) << run;
    EXPECT_EQ(runs[run].box.min, box.min) << run;
    EXPECT_EQ(runs[run].box.max, box.max) << run;
  }
}

TEST(ColorCells, SampledRunsCountTheEntriesWithASample) {
  ColorCellList list(std::make_shared<ColorCellPages>());
  const auto count = static_cast<std::int64_t>(2 * ColorCellList::sampledRunEntries + 100);
  for (std::int64_t n = 0; n < count; ++n) {
    // Every third entry without a sample, and the unsampled ones farthest out along z.
    list[{n % 500, n / 500, n % 3 == 0 ? -50 - n : 1 + n % 11}].sampleCount = n % 3 == 0 ? 0 : 1;
  }
  EXPECT_TRUE(list.sampledRuns().empty());
  list.countSampled();
  expectRunsOfAScan(list);
  EXPECT_EQ(list.sampledRuns().back().count, 67u);
  EXPECT_EQ(list.sampledRuns().front().box.min.z, 1);
  // A list taken from keeps its runs; one whose accumulator is taken again has none.
  ColorCellList moved = std::move(list);
  EXPECT_FALSE(moved.sampledRuns().empty());
  moved[{0, 0, 0}].sampleCount = 1;
  EXPECT_TRUE(moved.sampledRuns().empty());

  // The rasteriser counts every chunk's list, whole or joined from windows, on one thread and
  // on several; a chunk of more than one run is among them.
  const auto soup = TestingSupport::organicSoup(6000);
  for (const std::size_t threads : {1, 15}) {
    SCOPED_TRACE(threads);
    const ConversionWorkerScope scope(threads, &TestingSupport::testTaskRunner());
    const ColorCellChunks chunks = sampleCellChunks({&soup, 1}, 300, nullptr);
    std::size_t longest = 0;
    for (const ColorCellList& chunk : chunks) {
      if (chunk.empty()) continue;
      longest = std::max(longest, chunk.size());
      expectRunsOfAScan(chunk);
    }
    EXPECT_GT(longest, ColorCellList::sampledRunEntries);
  }
}

TEST(ColorCells, CellsOnSeveralThreadsComeInTheOrderOfOne) {
  const auto soup = TestingSupport::organicSoup(6000);
  for (const std::int64_t size : {24, 96, 200}) {
    SCOPED_TRACE(size);
    std::vector<SampledCell> one, all;
    {
      const ConversionWorkerScope scope(1);
      one = averagedCells({&soup, 1}, size, nullptr);
    }
    {
      const ConversionWorkerScope scope(15, &TestingSupport::testTaskRunner());
      all = averagedCells({&soup, 1}, size, nullptr);
    }
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one, all);
  }
}

// At 160 cells the block map is filled in two slot ranges.
TEST(PaletteGrid, ColouredSTLIsTheSameOnOneThreadAndAllCores) {
  const auto soup = TestingSupport::organicSoup(4000);
  const std::vector<PaletteEntry> palette = TestingSupport::colourCubePalette();
  ConversionRasterBudget single, parallel;
  BlockGrid one, all;
  {
    const ConversionWorkerScope scope(1);
    one = colorGrid({&soup, 1}, 160, palette, searches(), &single);
  }
  {
    const ConversionWorkerScope scope(8, &TestingSupport::testTaskRunner());
    all = colorGrid({&soup, 1}, 160, palette, searches(), &parallel);
  }
  EXPECT_GT(one.blocks.capacity(), 65536u);
  EXPECT_EQ(one.blocks, all.blocks);
  EXPECT_EQ(single.remainingVisits, parallel.remainingVisits);
  // Same insertion order too: the grids iterate alike.
  auto a = one.blocks.begin();
  for (auto b = all.blocks.begin(); b != all.blocks.end(); ++a, ++b) {
    ASSERT_EQ((*a).key, (*b).key);
  }
  // Four triangles with three colours are refused.
  SurfaceVoxelizer::TriangleSoup short_ = soup;
  auto threeColours = *soup.triangleColors;
  threeColours.pop_back();
  short_.triangleColors = std::move(threeColours);
  EXPECT_TRUE(colorGrid({&short_, 1}, 10, palette, searches(), nullptr).blocks.empty());
}

// On several threads the block map is placed in parts of its slot ranges, whose cells run on into
// the next part's slots at many part ends; the layout stays the one whole ranges give on one
// thread: the checksums of the map's order are those of placing each range front to back.
TEST(PaletteGrid, MapPlacedInPartsKeepsTheLayoutOfWholeRanges) {
  const auto soup = TestingSupport::organicSoup(4000);
  const std::vector<PaletteEntry> palette = TestingSupport::colourCubePalette();
  struct Case {
    std::int64_t size;
    std::uint64_t order;
  };
  for (const Case& c : {Case{60, 17586038995249051076ULL}, Case{160, 5880103609668543451ULL}}) {
    SCOPED_TRACE(c.size);
    for (const std::size_t threads : {1, 15}) {
      const ConversionWorkerScope scope(threads, &TestingSupport::testTaskRunner());
      const BlockGrid grid = colorGrid({&soup, 1}, c.size, palette, searches(), nullptr);
      EXPECT_EQ(TestingSupport::gridOrderChecksum(grid), c.order);
    }
  }
}

}  // namespace
}  // namespace Tessaria
