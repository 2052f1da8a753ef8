/*
 * Checks the solid fill of block grids in three ways: small models with counts worked out by hand,
 * random grids compared with a flood fill that finds the sealed cells by another method, and
 * fixture grids near the ends of the 64-bit range. A test builds a grid, constructs the shape from
 * it and compares lines, count, size or origin. Lines are keyed by (y, z) and hold inclusive x
 * ranges, all relative to the lowest occupied corner, so expected values do not depend on where
 * the model stands.
 */
#include "core/world_carve_shape.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "core/block_grid.hpp"
#include "platform/cancellation.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

using Range = WorldCarveShape::Range;
using Line = WorldCarveShape::Line;

const BlockID& stone() {
  static const BlockID id("stone");
  return id;
}

// A hollow box of the given outer size at `origin`: all six faces solid.
BlockGrid shell(V3i size, V3i origin = {}) {
  BlockGrid grid;
  for (std::int64_t x = 0; x < size.x; ++x) {
    for (std::int64_t y = 0; y < size.y; ++y) {
      for (std::int64_t z = 0; z < size.z; ++z) {
        const bool onFace =
            x == 0 || y == 0 || z == 0 || x == size.x - 1 || y == size.y - 1 || z == size.z - 1;
        if (onFace) grid.setBlock({origin.x + x, origin.y + y, origin.z + z}, stone());
      }
    }
  }
  return grid;
}

TEST(WorldCarveShapeTest, EmptyGrid) {
  // An empty grid returns before keyBox, whose starting bounds are the extremes of the 64-bit
  // range and describe no box.
  const WorldCarveShape shape{BlockGrid{}};
  EXPECT_TRUE(shape.lines.empty());
  EXPECT_EQ(shape.size, (V3i{0, 0, 0}));
  EXPECT_EQ(shape.count, 0);
  EXPECT_EQ(shape.sourceOrigin, (V3i{0, 0, 0}));
}

TEST(WorldCarveShapeTest, SingleBlock) {
  BlockGrid grid;
  grid.setBlock({4, -2, 7}, stone());
  const WorldCarveShape shape(grid);
  ASSERT_EQ(shape.lines.size(), 1U);
  // The block lies at y -2 and z 7, yet its line is (0, 0), because keys are relative to
  // sourceOrigin.
  EXPECT_EQ(shape.lines.at({0, 0}), std::vector<Range>{(Range{0, 0})});
  EXPECT_EQ(shape.size, (V3i{1, 1, 1}));
  EXPECT_EQ(shape.count, 1);
  EXPECT_EQ(shape.sourceOrigin, (V3i{4, -2, 7}));
}

TEST(WorldCarveShapeTest, GapWithoutNeighbourRowsIsOpen) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, stone());
  grid.setBlock({3, 0, 0}, stone());
  const WorldCarveShape shape(grid);
  // The gap from x 1 to 2 has no row on any of its four sides, so connectGaps joins it to the
  // outside and rowRanges splits the row there.
  EXPECT_EQ(shape.lines.at({0, 0}), (std::vector<Range>{{0, 0}, {3, 3}}));
  EXPECT_EQ(shape.count, 2);
  EXPECT_EQ(shape.size, (V3i{4, 1, 1}));
}

struct ShellCase {
  const char* name;
  std::vector<V3i> removed;
  std::int64_t expectedCount;
};

TEST(WorldCarveShapeTest, ClosedShellsCarveTheirHollow) {
  // The closed shell carves 98 blocks and 27 hollow cells. A face hole drains the hollow and
  // leaves 97 blocks. With the top hole, row (4, 2) has a gap with no row above it. With the side
  // hole, row (2, 2) shrinks to x 4, and the neighbouring gaps from 1 to 3 reach past that extent.
  // Without the edge cell, row (0, 2) still spans 1 to 4 and covers the gap above it, so the count
  // is 97 + 27 = 124.
  const ShellCase cases[] = {
      {"closed", {}, 125},
      {"hole in the top face", {{2, 4, 2}}, 97},
      {"hole in the side face", {{0, 2, 2}}, 97},
      {"hole in the front face", {{2, 2, 0}}, 97},
      // An edge cell removed opens no face of the hollow: the hollow stays sealed.
      {"edge cell", {{0, 0, 2}}, 124},
  };
  for (const auto& c : cases) {
    BlockGrid grid = shell({5, 5, 5});
    EXPECT_EQ(grid.blocks.size(), 98U);
    // Setting air takes the cell out of `blocks`, whose keys are what the shape counts as
    // occupied.
    for (const V3i& cell : c.removed) grid.setBlock(cell, BlockID("air"));
    EXPECT_EQ(WorldCarveShape(grid).count, c.expectedCount) << c.name;
  }
}

TEST(WorldCarveShapeTest, BoxWithoutLidCarvesOnlyItsBlocks) {
  BlockGrid grid;
  for (std::int64_t x = 0; x < 5; ++x) {
    for (std::int64_t z = 0; z < 5; ++z) {
      grid.setBlock({x, 0, z}, stone());
      const bool wall = x == 0 || z == 0 || x == 4 || z == 4;
      // `wall` is part of the loop condition, so inner columns keep only their floor block.
      for (std::int64_t y = 1; wall && y <= 3; ++y) grid.setBlock({x, y, z}, stone());
    }
  }
  const WorldCarveShape shape(grid);
  EXPECT_EQ(shape.count, static_cast<std::int64_t>(grid.blocks.size()));
  // The inner rows at y 3 have no row above them and open to the outside; their gaps overlap those
  // at y 2, which makes this gap from x 1 to 3 open too.
  EXPECT_EQ(shape.lines.at({2, 2}), (std::vector<Range>{{0, 0}, {4, 4}}));
}

TEST(WorldCarveShapeTest, HouseWithDoorway) {
  // Two rooms under one roof, joined by an inner doorway; the front doorway leads outside.
  const auto house = [](bool frontOpen) {
    BlockGrid grid = shell({9, 5, 7});
    for (std::int64_t y = 1; y < 4; ++y) {
      for (std::int64_t z = 1; z < 6; ++z) grid.setBlock({4, y, z}, stone());
    }
    // With these two cells empty, the rows at z 3, y 1 and 2, each have one gap from x 1 to 7 that
    // links the rooms on both sides of the wall.
    grid.setBlock({4, 1, 3}, BlockID("air"));
    grid.setBlock({4, 2, 3}, BlockID("air"));
    if (frontOpen) {
      grid.setBlock({2, 1, 0}, BlockID("air"));
      grid.setBlock({2, 2, 0}, BlockID("air"));
    }
    return grid;
  };
  const BlockGrid open = house(true);
  // Opening the front room must drain the back room as well, so nothing but the blocks is carved.
  EXPECT_EQ(WorldCarveShape(open).count, static_cast<std::int64_t>(open.blocks.size()));
  EXPECT_EQ(WorldCarveShape(house(false)).count, 9 * 5 * 7);
}

TEST(WorldCarveShapeTest, ShorterRowAboveOpensAGap) {
  // The row (y 1, z 0) holds blocks at x 0 and 4; the rows beside it and below are solid. The row
  // above either covers the gap (sealed) or ends at x 1 (the gap reaches past it: open).
  const auto grid = [](std::int64_t aboveEnd) {
    BlockGrid result;
    for (std::int64_t x = 0; x <= 4; ++x) {
      result.setBlock({x, 0, 0}, stone());
      result.setBlock({x, 1, -1}, stone());
      result.setBlock({x, 1, 1}, stone());
    }
    result.setBlock({0, 1, 0}, stone());
    result.setBlock({4, 1, 0}, stone());
    for (std::int64_t x = 0; x <= aboveEnd; ++x) result.setBlock({x, 2, 0}, stone());
    return result;
  };
  const BlockGrid sealed = grid(4);
  const WorldCarveShape sealedShape(sealed);
  EXPECT_EQ(sealedShape.count, static_cast<std::int64_t>(sealed.blocks.size()) + 3);
  // The lowest z in the grid is -1, so the row at z 0 is relative line z 1.
  EXPECT_EQ(sealedShape.lines.at({1, 1}), std::vector<Range>{(Range{0, 4})});

  const BlockGrid open = grid(1);
  const WorldCarveShape openShape(open);
  EXPECT_EQ(openShape.count, static_cast<std::int64_t>(open.blocks.size()));
  EXPECT_EQ(openShape.lines.at({1, 1}), (std::vector<Range>{{0, 0}, {4, 4}}));
}

TEST(WorldCarveShapeTest, NegativeCoordinatesAndLooseBoundsGiveTheSameShape) {
  const WorldCarveShape positive(shell({5, 5, 5}, {10, 20, 30}));
  const WorldCarveShape negative(shell({5, 5, 5}, {-100, -7, -3}));
  EXPECT_EQ(positive.lines, negative.lines);
  EXPECT_EQ(positive.size, negative.size);
  EXPECT_EQ(positive.count, 125);
  EXPECT_EQ(negative.sourceOrigin, (V3i{-100, -7, -3}));

  BlockGrid loose = shell({5, 5, 5}, {10, 20, 30});
  // Setting and clearing a far cell loosens the grid's own bounds but leaves its keys as they
  // were. keyBox reads the keys, so x -50 must not reach the origin or the size.
  loose.setBlock({-50, 0, 0}, stone());
  loose.setBlock({-50, 0, 0}, BlockID("air"));
  ASSERT_TRUE(loose.mayHaveLooseBounds);
  const WorldCarveShape looseShape(loose);
  EXPECT_EQ(looseShape.lines, positive.lines);
  EXPECT_EQ(looseShape.sourceOrigin, positive.sourceOrigin);
  EXPECT_EQ(looseShape.size, (V3i{5, 5, 5}));
}

// The carved cells by definition: the blocks plus every empty cell of the box that no
// face-connected path of empty cells joins to the space around the box.
std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> floodFilled(const BlockGrid& grid,
                                                                           V3i low, V3i size) {
  // One layer of empty cells on each side joins all the space around the box, and makes the corner
  // (0, 0, 0) a start that is surely empty.
  const V3i padded{size.x + 2, size.y + 2, size.z + 2};
  const auto index = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    return static_cast<std::size_t>((x * padded.y + y) * padded.z + z);
  };
  std::vector<char> outside(static_cast<std::size_t>(padded.x * padded.y * padded.z), 0);
  std::vector<V3i> stack{{0, 0, 0}};
  outside[0] = 1;
  while (!stack.empty()) {
    const V3i cell = stack.back();
    stack.pop_back();
    const V3i steps[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const V3i& step : steps) {
      const V3i next{cell.x + step.x, cell.y + step.y, cell.z + step.z};
      // The range tests must come first: `index` is valid only inside the padded box.
      if (next.x < 0 || next.y < 0 || next.z < 0 || next.x >= padded.x || next.y >= padded.y ||
          next.z >= padded.z || outside[index(next.x, next.y, next.z)]) {
        continue;
      }
      // Padded coordinates are one higher than relative ones, hence the -1 on each axis.
      if (grid.blocks.contains({low.x + next.x - 1, low.y + next.y - 1, low.z + next.z - 1})) {
        continue;
      }
      // Marking on push, not on pop, puts each cell on the stack at most once.
      outside[index(next.x, next.y, next.z)] = 1;
      stack.push_back(next);
    }
  }
  std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> carved;
  for (std::int64_t x = 0; x < size.x; ++x) {
    for (std::int64_t y = 0; y < size.y; ++y) {
      for (std::int64_t z = 0; z < size.z; ++z) {
        // Blocks are never marked as outside, so this collects them together with the sealed
        // cells.
        if (!outside[index(x + 1, y + 1, z + 1)]) carved.emplace(x, y, z);
      }
    }
  }
  return carved;
}

TEST(WorldCarveShapeTest, AgreesWithAFloodFillOnRandomGrids) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 300; ++round) {
    // Densities run from 0.3 to 0.85 in twelve steps, 25 rounds each, from sparse grids with open
    // gaps to dense ones with many small hollows.
    const double density = 0.3 + 0.05 * (round % 12);
    std::bernoulli_distribution occupied(density);
    BlockGrid grid;
    for (std::int64_t x = -3; x < 4; ++x) {
      for (std::int64_t y = 0; y < 6; ++y) {
        for (std::int64_t z = 10; z < 16; ++z) {
          if (occupied(random)) grid.setBlock({x, y, z}, stone());
        }
      }
    }
    if (grid.blocks.empty()) continue;
    const WorldCarveShape shape(grid);
    std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> fromShape;
    for (const auto& [line, ranges] : shape.lines) {
      for (std::size_t index = 0; index < ranges.size(); ++index) {
        ASSERT_LE(ranges[index].lower, ranges[index].upper);
        if (index > 0) {
          // Ranges that merely touch, such as 0 to 2 and 3 to 4, fail here: an uncarved cell must
          // lie between them.
          ASSERT_GT(ranges[index].lower, ranges[index - 1].upper + 1);
        }
        for (std::int64_t x = ranges[index].lower; x <= ranges[index].upper; ++x) {
          fromShape.emplace(x, line.y, line.z);
        }
      }
    }
    const auto expected = floodFilled(grid, shape.sourceOrigin, shape.size);
    ASSERT_EQ(fromShape, expected) << "round " << round;
    // The set hides a cell covered twice, but the count adds up range lengths and would show it.
    ASSERT_EQ(shape.count, static_cast<std::int64_t>(expected.size()));
  }
}

TEST(WorldCarveShapeTest, SizeLimitOfPlacements) {
  WorldCarveShape shape;
  // requireAcceptableSize reads nothing but `count`, so no grid of that size has to be built.
  shape.count = WorldCarveShape::maxCellCount;
  EXPECT_NO_THROW(shape.requireAcceptableSize());
  shape.count = 524'289;
  try {
    shape.requireAcceptableSize();
    FAIL() << "not refused";
  } catch (const WorldCarveShape::ShapeError& error) {
    EXPECT_EQ(error.kind(), WorldCarveShape::ShapeError::Kind::tooLarge);
    EXPECT_EQ(error.key(), "worldPreview.carve.tooLarge");
  }
}

// A kept grid: one cell per line, "x y z".
BlockGrid gridFromText(const std::string& text, const std::filesystem::path& file) {
  std::istringstream in(text);
  BlockGrid grid;
  V3i cell;
  while (in >> cell.x >> cell.y >> cell.z) grid.setBlock(cell, stone());
  // A stray word stops the reading before the end of the text and fails here, instead of quietly
  // shortening the grid.
  EXPECT_TRUE(in.eof()) << file;
  return grid;
}

// Cells near both ends of the 64-bit range: a box that a 64-bit size cannot describe is refused,
// everything else is computed without overflow (the sanitizer build checks every operation).
TEST(WorldCarveShapeTest, GridsAtTheEndsOfTheCoordinateRange) {
  // Keeps the grids by file name, since some are looked up again after the loop.
  std::map<std::string, BlockGrid> grids;
  int refused = 0;
  int accepted = 0;
  for (const auto& [file, text] : TestingSupport::fixtureFiles("fuzz/carve_shape", ".txt")) {
    const std::string name = file.filename().string();
    const BlockGrid& grid = grids.emplace(name, gridFromText(text, file)).first->second;
    ASSERT_FALSE(grid.blocks.empty()) << name;
    if (name.starts_with("refused_")) {
      ++refused;
      EXPECT_THROW(WorldCarveShape{grid}, WorldCarveShape::ShapeError) << name;
    } else {
      ++accepted;
      EXPECT_NO_THROW(WorldCarveShape{grid}) << name;
    }
  }
  // Without these minimums the test's loop would pass with no fixture files at all.
  EXPECT_GE(refused, 3);
  EXPECT_GE(accepted, 2);

  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // The largest distance between lowest and highest cell that keyBox accepts; the edge length, one
  // more, is then exactly the 64-bit maximum.
  constexpr std::int64_t widest = largest - 1;
  const WorldCarveShape wide(grids.at("accepted_widest_on_every_axis.txt"));
  EXPECT_EQ(wide.size, (V3i{largest, largest, largest}));
  EXPECT_EQ(wide.sourceOrigin, (V3i{0, 0, 0}));
  EXPECT_EQ(wide.count, 4);
  // The gap between the two cells is nearly the whole range long, but it is open, so only its two
  // end blocks count.
  EXPECT_EQ(wide.lines.at({0, 0}), (std::vector<Range>{{0, 0}, {widest, widest}}));
  EXPECT_EQ(wide.lines.at({widest, widest}), (std::vector<Range>{{0, 0}, {2, 2}}));

  // A sealed shell at either corner is the same shape as at the origin.
  const WorldCarveShape atOrigin(shell({3, 3, 3}));
  for (const char* name :
       {"accepted_shell_at_the_lowest_corner.txt", "accepted_shell_at_the_highest_corner.txt"}) {
    const WorldCarveShape corner(grids.at(name));
    EXPECT_EQ(corner.lines, atOrigin.lines) << name;
    // 26 blocks and the one sealed cell in the middle.
    EXPECT_EQ(corner.count, 27) << name;
    EXPECT_EQ(corner.size, (V3i{3, 3, 3})) << name;
  }
}

TEST(WorldCarveShapeTest, CancelledTaskGetsTheCancellationError) {
  const BlockGrid grid = shell({5, 5, 5});
  std::stop_source source;
  source.request_stop();
  const CancellationScope scope(source.get_token());
  // keyBox checks for cancellation at its very first key, so even a grid far smaller than the
  // 4096-key interval notices the stop.
  EXPECT_THROW(WorldCarveShape{grid}, CancellationError);
}

}  // namespace
}  // namespace Tessaria
