/*
 * Checks that an indexed palette lookup gives the same answer as the plain scan, and that the
 * cache evicts, counts cost and matches keys as its header declares. Seeded generators build
 * palettes that often tie or that stay unindexed. The tests then compare nearestIndex with
 * nearestIndexLinear, read the offsets and candidates directly, or drive a Cache through search
 * and watch its counters. Each cache test makes its own Cache, so nothing carries over between
 * tests, but within one the order of the search calls decides what is evicted.
 */
#include "catalog/exact_palette_color_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

// n distinct colours on a coarse grid, so that exact ties and shared coordinates are common.
std::vector<PaletteColor> gridPalette(std::size_t n, std::uint32_t seed) {
  // The same arguments give the same palette again, which the cost test relies on when it builds
  // one twice.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, 8);
  std::vector<PaletteColor> palette(n);
  for (PaletteColor& color : palette) {
    // Eighths and their squared differences are exact in a float, so equal distances compare equal
    // without rounding noise.
    for (float& c : color) c = static_cast<float>(level(random)) / 8.0f;
  }
  return palette;
}

// Colours that keep every palette unindexed (a component above 1), for cache-cost tests.
std::vector<PaletteColor> unindexedPalette(std::size_t n, float tag) {
  // The red of 2 rules out an index, so the cost is just 32 × n; the tag gives palettes of equal
  // size different keys.
  return std::vector<PaletteColor>(n, PaletteColor{2.0f, tag, 0.0f});
}

TEST(ExactPaletteColorSearchTest, WhichPalettesGetAnIndex) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<PaletteColor> palette;
    bool indexed;
  };
  auto withColor = [](std::size_t n, PaletteColor color) {
    // The rest of the palette qualifies for an index, so for n = 20 the colour put at index 10
    // alone decides the outcome.
    std::vector<PaletteColor> palette = gridPalette(n, 7);
    palette[n / 2] = color;
    return palette;
  };
  // The sizes sit on both sides of the lower bound of 9 and one past the upper bound of 65,535.
  // Negative zero passes because it compares equal to zero.
  const Case cases[] = {
      {"1 colour", gridPalette(1, 1), false},
      {"8 colours", gridPalette(8, 1), false},
      {"9 colours", gridPalette(9, 1), true},
      {"400 colours", gridPalette(400, 1), true},
      {"65,536 colours", std::vector<PaletteColor>(65536, PaletteColor{0.5f, 0.5f, 0.5f}), false},
      {"component 1.0000001", withColor(20, {0.2f, 1.0000001f, 0.3f}), false},
      {"component -0.01", withColor(20, {-0.01f, 0.5f, 0.5f}), false},
      {"component -0.0", withColor(20, {-0.0f, 0.5f, 0.5f}), true},
      {"component 1.0", withColor(20, {1.0f, 1.0f, 1.0f}), true},
      {"NaN", withColor(20, {nan, 0.5f, 0.5f}), false},
      {"infinity", withColor(20, {0.5f, infinity, 0.5f}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactPaletteColorSearch search(c.palette);
    EXPECT_EQ(search.isIndexed(), c.indexed);
    // One offset for each of the 4096 cells, plus a last one that closes cell 4095.
    EXPECT_EQ(search.offsets().size(), c.indexed ? 4097u : 0u);
  }
  // The scan reads colour 0 before its loop, so an empty palette has to be refused at
  // construction.
  EXPECT_THROW(ExactPaletteColorSearch({}), std::invalid_argument);
}

TEST(ExactPaletteColorSearchTest, CellSlicesCutTowardZeroAndKeepOneInTheLastSlice) {
  struct Case {
    PaletteColor color;
    std::size_t cell;
  };
  // Red weighs 256, green 16 and blue 1. 0.0625 × 16 is exactly 1 and opens slice 1, while
  // 0.0624999 × 16 stays below 1 and is cut to 0. A component of 1.0 scales to 16 and is held at
  // 15, so white lands in 15 × 256 + 15 × 16 + 15 = 4095.
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, 0},       {{0.0625f, 0.0f, 0.0f}, 1 * 256},
      {{0.0f, 0.0624999f, 0.0f}, 0}, {{1.0f, 1.0f, 1.0f}, 4095},
      {{0.0f, 0.0f, 1.0f}, 15},      {{0.0f, std::nextafter(1.0f, 0.0f), 0.0f}, 15 * 16},
      {{-0.0f, 0.5f, 0.0f}, 8 * 16},
  };
  for (const Case& c : cases) EXPECT_EQ(ExactPaletteColorSearch::cellIndex(c.color), c.cell);
}

TEST(ExactPaletteColorSearchTest, EveryCellHasAscendingCandidatesIncludingItsCentresNearest) {
  const ExactPaletteColorSearch search(gridPalette(60, 3));
  ASSERT_TRUE(search.isIndexed());
  for (std::size_t cell = 0; cell < ExactPaletteColorSearch::cellCount; ++cell) {
    const std::uint32_t begin = search.offsets()[cell];
    const std::uint32_t end = search.offsets()[cell + 1];
    // nearestIndex reads a cell's first candidate before it compares with the end, so an empty
    // cell would make it read past its range.
    ASSERT_LT(begin, end) << cell;
    for (std::uint32_t i = begin + 1; i < end; ++i) {
      // Lookups replace the best candidate only on a strictly smaller distance; ascending order is
      // what turns that into the lowest index on ties.
      ASSERT_LT(search.candidates()[i - 1], search.candidates()[i]);
    }
  }
  EXPECT_EQ(search.offsets().front(), 0u);
  EXPECT_EQ(search.offsets().back(), search.candidates().size());
}

TEST(ExactPaletteColorSearchTest, EqualDistancesGoToTheLowerIndexWithAndWithoutTheIndex) {
  // Index 2 and 6 hold the same colour; 4 and 5 lie symmetric around 0.5 on the red axis.
  std::vector<PaletteColor> palette = gridPalette(12, 11);
  palette[2] = {0.3f, 0.3f, 0.3f};
  palette[6] = {0.3f, 0.3f, 0.3f};
  palette[4] = {0.25f, 0.9f, 0.9f};
  palette[5] = {0.75f, 0.9f, 0.9f};
  // Eight colours stay below the index minimum and are scanned, twelve are indexed; both prefixes
  // hold indexes 2, 4, 5 and 6, so the expected answers are the same.
  for (std::size_t size : {std::size_t{8}, std::size_t{12}}) {
    const ExactPaletteColorSearch search(
        std::vector<PaletteColor>(palette.begin(), palette.begin() + size));
    SCOPED_TRACE(size);
    EXPECT_EQ(search.isIndexed(), size == 12);
    EXPECT_EQ(search.nearestIndex({0.3f, 0.3f, 0.3f}), 2u);
    // Both reds are 0.25 away, a squared distance of exactly 0.0625, so index 4 wins by order.
    // This also relies on no other generated colour lying nearer.
    EXPECT_EQ(search.nearestIndex({0.5f, 0.9f, 0.9f}), 4u);
    EXPECT_EQ(search.nearestIndexLinear({0.5f, 0.9f, 0.9f}), 4u);
  }
}

TEST(ExactPaletteColorSearchTest, ColoursOutsideTheCubeAreAnsweredByTheLinearScan) {
  const ExactPaletteColorSearch search(gridPalette(30, 5));
  ASSERT_TRUE(search.isIndexed());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With NaN every distance comparison is false, so the scan keeps index 0; the other two colours
  // have a real nearest entry.
  for (const PaletteColor& color : {PaletteColor{1.5f, 0.2f, 0.2f}, PaletteColor{-0.2f, 0.4f, 1.0f},
                                    PaletteColor{nan, 0.5f, 0.5f}}) {
    EXPECT_EQ(search.nearestIndex(color), search.nearestIndexLinear(color));
  }
}

// The property the index exists for: for any palette and colour, the indexed answer is the
// linear answer, ties included.
TEST(ExactPaletteColorSearchTest, IndexedLookupEqualsTheLinearScanOnRandomPalettes) {
  std::mt19937 random(20240611);
  // Starting at 9 keeps every palette large enough for an index; without one the test would
  // compare the scan with itself.
  std::uniform_int_distribution<std::size_t> size(9, 400);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> sixteenth(0, 16);
  const auto component = [&](int k) {
    switch (k) {
      case 0:
        return unit(random);
      case 1:  // byte colours, as images give them: many exact ties
        return static_cast<float>(byte(random)) / 255.0f;
      case 2:  // on the cell borders
        return static_cast<float>(sixteenth(random)) / 16.0f;
      default:
        // The integer division leaves 0 to 7, so this kind has eight levels from 0 to 1; a byte of
        // 100 gives 3 / 7.
        return static_cast<float>(byte(random) / 32) / 7.0f;
    }
  };
  for (int round = 0; round < 60; ++round) {
    // A palette keeps one kind for all its components, while each lookup component below draws its
    // own, so lookups mix border values with arbitrary ones.
    const int paletteKind = kind(random);
    std::vector<PaletteColor> palette(size(random));
    for (PaletteColor& color : palette) {
      for (float& c : color) c = component(paletteKind);
    }
    // Repeated colours at later indexes.
    for (std::size_t i = 0; i < palette.size() / 10; ++i) {
      // With 100 colours, entry 99 copies entry 0, 98 copies 3 and 97 copies 6. The source index
      // is the lower one, so the copy must never be the answer.
      palette[palette.size() - 1 - i] = palette[i * 3 % palette.size()];
    }
    const ExactPaletteColorSearch search(palette);
    ASSERT_TRUE(search.isIndexed());
    for (int lookup = 0; lookup < 3000; ++lookup) {
      // Braces evaluate their elements left to right, so the random draws keep a fixed order.
      const PaletteColor color{component(kind(random)), component(kind(random)),
                               component(kind(random))};
      ASSERT_EQ(search.nearestIndex(color), search.nearestIndexLinear(color))
          << "round " << round << " colour " << color[0] << " " << color[1] << " " << color[2];
    }
  }
}

TEST(ExactPaletteColorSearchTest, ACancelledBuildHasNoIndexAndIsNotCached) {
  const std::vector<PaletteColor> palette = gridPalette(20, 9);
  ExactPaletteColorSearch::Cache cache;
  {
    std::stop_source source;
    // The stop is requested before the search, so the check ahead of the build already sees it.
    source.request_stop();
    const CancellationScope scope(source.get_token());
    const auto search = cache.search(palette);
    EXPECT_FALSE(search->isIndexed());
    EXPECT_EQ(search->nearestIndex({0.5f, 0.5f, 0.5f}),
              search->nearestIndexLinear({0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(cache.entryCount(), 0u);
  }
  // The scope has ended, so the same palette now gets its index; a cached unindexed search would
  // have been returned here instead.
  EXPECT_TRUE(cache.search(palette)->isIndexed());
  EXPECT_TRUE(cache.contains(palette));
}

TEST(ExactPaletteColorSearchTest, TheNinthPaletteEvictsTheLeastRecentlyUsed) {
  ExactPaletteColorSearch::Cache cache;
  std::vector<std::vector<PaletteColor>> palettes;
  for (std::uint32_t i = 1; i <= 9; ++i) palettes.push_back(gridPalette(9 + i, i));
  for (std::size_t i = 0; i < 8; ++i) cache.search(palettes[i]);
  // This hit makes palette 0 the most recent and leaves palette 1 as the oldest, the one the ninth
  // palette pushes out.
  const auto first = cache.search(palettes[0]);
  EXPECT_EQ(cache.search(palettes[0]), first);  // a hit returns the cached object
  cache.search(palettes[8]);
  EXPECT_EQ(cache.entryCount(), 8u);
  EXPECT_TRUE(cache.contains(palettes[0]));
  EXPECT_FALSE(cache.contains(palettes[1]));
  // contains leaves recency alone, so these checks do not disturb the order they examine.
  for (std::size_t i = 2; i < 9; ++i) EXPECT_TRUE(cache.contains(palettes[i])) << i;
  std::int64_t total = 0;
  // All eight are cached, so these calls are hits: they evict nothing and the sum matches the
  // cache's own count.
  for (std::size_t i : {0, 2, 3, 4, 5, 6, 7, 8}) total += cache.search(palettes[i])->cost();
  EXPECT_EQ(cache.cost(), total);
}

TEST(ExactPaletteColorSearchTest, CostBoundsTheCache) {
  ExactPaletteColorSearch::Cache cache;
  // 65,537 colours cost 32 × 65,537 > 0x200000: returned, never cached.
  const auto huge = cache.search(unindexedPalette(65537, 0.0f));
  EXPECT_EQ(huge->cost(), 32 * 65537);
  EXPECT_EQ(cache.entryCount(), 0u);
  // Exactly the limit is cached.
  cache.search(unindexedPalette(65536, 0.0f));
  EXPECT_EQ(cache.cost(), 0x200000);
  // Two searches of 960,000 units fit together; a third pushes out the oldest ones.
  cache.search(unindexedPalette(30000, 0.1f));
  // 2,097,152 + 960,000 exceeds the limit, so the full-size search had to go.
  EXPECT_EQ(cache.entryCount(), 1u);
  cache.search(unindexedPalette(30000, 0.2f));
  cache.search(unindexedPalette(30000, 0.3f));
  EXPECT_EQ(cache.entryCount(), 2u);
  EXPECT_FALSE(cache.contains(unindexedPalette(30000, 0.1f)));
  // A third search would bring the sum to 2,880,000, so the oldest goes and 1,920,000 remains.
  EXPECT_EQ(cache.cost(), 2 * 960000);
  EXPECT_EQ(ExactPaletteColorSearch(gridPalette(9, 2)).cost(),
            32 * 9 + 8 * 4097 +
                2 * static_cast<std::int64_t>(
                        ExactPaletteColorSearch(gridPalette(9, 2)).candidates().size()));
}

TEST(ExactPaletteColorSearchTest, KeysAreTheExactBitPatternsInOrder) {
  ExactPaletteColorSearch::Cache cache;
  std::vector<PaletteColor> palette = gridPalette(10, 4);
  palette[0] = {0.0f, 0.5f, 0.5f};
  std::vector<PaletteColor> negativeZero = palette;
  // The two zeros compare equal as floats and differ only in the sign bit, so a key compared by
  // value would merge these palettes.
  negativeZero[0][0] = -0.0f;
  std::vector<PaletteColor> reordered = palette;
  // Order belongs to the key because a lookup answers with a position in the palette.
  std::swap(reordered[1], reordered[2]);
  const auto a = cache.search(palette);
  EXPECT_NE(cache.search(negativeZero), a);
  EXPECT_NE(cache.search(reordered), a);
  EXPECT_EQ(cache.entryCount(), 3u);
  EXPECT_EQ(cache.search(palette), a);
}

TEST(ExactPaletteColorSearchTest, OneCacheServesManyThreads) {
  ExactPaletteColorSearch::Cache cache;
  std::vector<std::vector<PaletteColor>> palettes;
  for (std::uint32_t i = 0; i < 10; ++i) palettes.push_back(gridPalette(9 + 3 * i, 100 + i));
  std::atomic<int> mismatches{0};
  // Each thread writes only its own element, and the elements are read after the threads have
  // joined, so no lock is needed.
  std::vector<std::shared_ptr<const ExactPaletteColorSearch>> firstRound(8);
  std::latch firstRequests(8);
  {
    // Leaving this block joins the threads, so the checks below see finished results.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        // All threads ask for palette 0 at once: the lock serialises the build, so all share it.
        firstRound[t] = cache.search(palettes[0]);
        // No thread moves on until all eight hold palette 0; otherwise a fast one could evict it
        // and a late one would get a different object.
        firstRequests.arrive_and_wait();
        std::mt19937 random(static_cast<std::uint32_t>(t));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int request = 0; request < 120; ++request) {
          // Ten palettes compete for eight entries, so evictions happen while other threads still
          // use a search; their shared pointers keep it alive.
          const auto& palette = palettes[(t + static_cast<std::size_t>(request)) % palettes.size()];
          const auto search = cache.search(palette);
          if (search->colors() != palette) ++mismatches;
          const PaletteColor color{unit(random), unit(random), unit(random)};
          if (search->nearestIndex(color) != search->nearestIndexLinear(color)) ++mismatches;
        }
      });
    }
  }
  EXPECT_EQ(mismatches.load(), 0);
  for (const auto& search : firstRound) EXPECT_EQ(search, firstRound[0]);
  EXPECT_LE(cache.entryCount(), ExactPaletteColorSearch::Cache::maximumEntries);
  EXPECT_LE(cache.cost(), ExactPaletteColorSearch::Cache::maximumCost);
}

}  // namespace
}  // namespace Tessaria
