/*
 * Checks the merge, the split to the fill limit and the command counts, first on small grids with
 * boxes worked out by hand, then on random grids. Commands are mostly reduced to bare boxes in
 * their original order, so a list comparison tests geometry and sorting together. The random test
 * puts each merge through two independent judges: a cell-by-cell cover check, and a slow greedy
 * merge over a set of remaining cells. The cancellable variant must return an identical list, or
 * let the exception of its check through.
 */
#include "export/placement_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace Tessaria {
namespace {

using namespace McFunctionExporter;

const BlockID stoneName("minecraft:stone");
const BlockID dirtName("minecraft:dirt");

// Corners alone, without state or block-entity data. Tests that care about those look at the
// command itself.
struct Box {
  V3i min;
  V3i max;
  bool operator==(const Box&) const = default;
};

// Keeps the order of the commands, so comparing the result with a literal list also checks the
// sort.
std::vector<Box> boxesOf(const std::vector<PlacementCommand>& commands) {
  std::vector<Box> boxes;
  for (const PlacementCommand& command : commands) boxes.push_back({command.min, command.max});
  return boxes;
}

BlockGrid gridOf(const std::vector<std::pair<V3i, BlockID>>& cells) {
  BlockGrid grid;
  for (const auto& [cell, id] : cells) grid.setBlock(cell, id);
  return grid;
}

void fillBox(BlockGrid& grid, V3i min, V3i max, const BlockID& id) { grid.fill(min, max, id); }

TEST(PlacementCommandsTest, MergesTheCasesOfTheMergeRules) {
  EXPECT_TRUE(placementCommands(BlockGrid{}).empty());

  const auto single = placementCommands(gridOf({{{4, 5, 6}, stoneName}}));
  ASSERT_EQ(single.size(), 1U);
  EXPECT_TRUE(single[0].isSingleCell());
  EXPECT_EQ(single[0].min, (V3i{4, 5, 6}));
  EXPECT_EQ(single[0].blockID, stoneName);

  // 40 * 40 * 40 is 64,000 cells, above fillLimit, yet one box is expected: the merge ignores the
  // limit, and splitToFillLimit applies it separately.
  BlockGrid cube;
  fillBox(cube, {0, 0, 0}, {39, 39, 39}, stoneName);
  EXPECT_EQ(boxesOf(placementCommands(cube)), (std::vector<Box>{{{0, 0, 0}, {39, 39, 39}}}));

  // The wider row is not narrowed to merge with the shorter one.
  BlockGrid rows;
  // Six cells in a bounding box of eight, so the greedy pass runs. Row z=1 lacks x=2 and x=3 of
  // the run 0..3, so the first box cannot grow in +z.
  fillBox(rows, {0, 0, 0}, {3, 0, 0}, stoneName);
  fillBox(rows, {0, 0, 1}, {1, 0, 1}, stoneName);
  EXPECT_EQ(boxesOf(placementCommands(rows)),
            (std::vector<Box>{{{0, 0, 0}, {3, 0, 0}}, {{0, 0, 1}, {1, 0, 1}}}));

  BlockGrid square;
  // The lone cell at x=5 keeps the state from filling its bounding box. The run 0..1 then grows in
  // +y to y=1, while x=5 is a second run of the same row and starts its own box.
  fillBox(square, {0, 0, 0}, {1, 1, 0}, stoneName);
  square.setBlock({5, 0, 0}, stoneName);
  EXPECT_EQ(boxesOf(placementCommands(square)),
            (std::vector<Box>{{{0, 0, 0}, {1, 1, 0}}, {{5, 0, 0}, {5, 0, 0}}}));

  // Alternating states never merge with each other.
  BlockGrid alternating;
  for (int x = 0; x < 6; ++x) alternating.setBlock({x, 0, 0}, x % 2 == 0 ? stoneName : dirtName);
  EXPECT_EQ(placementCommands(alternating).size(), 6U);
}

TEST(PlacementCommandsTest, KeepsEntityCellsAndFramesApartAndSortsByLayer) {
  BlockGrid grid;
  fillBox(grid, {0, 0, 0}, {4, 0, 0}, stoneName);
  const BlockID chest("minecraft:chest[facing=north,type=single,waterlogged=false]");
  // Replaces the middle of the stone row, so the stone must come out as two boxes, x 0..1 and x
  // 3..4, with the chest sorted between them.
  grid.setBlock({2, 0, 0}, chest);
  grid.blockEntities.insertOrAssign({2, 0, 0}, MinecraftBlockEntityData{5023, "nbt", 0});
  const BlockID frame("minecraft:item_frame[facing=up]");
  // Two touching frames of equal state would merge into one box if they were treated as ordinary
  // blocks.
  grid.setBlock({0, 5, 0}, frame);
  grid.setBlock({1, 5, 0}, frame);
  // A frame that carries data stays an entity command.
  grid.setBlock({2, 5, 0}, frame);
  grid.blockEntities.insertOrAssign({2, 5, 0}, MinecraftBlockEntityData{5023, "x", 0});
  // Set last and with the largest x, but y is compared first, so it must sort ahead of the frames
  // at y=5.
  grid.setBlock({9, 1, 0}, dirtName);

  const auto commands = placementCommands(grid);
  EXPECT_EQ(boxesOf(commands), (std::vector<Box>{{{0, 0, 0}, {1, 0, 0}},
                                                 {{2, 0, 0}, {2, 0, 0}},
                                                 {{3, 0, 0}, {4, 0, 0}},
                                                 {{9, 1, 0}, {9, 1, 0}},
                                                 {{0, 5, 0}, {0, 5, 0}},
                                                 {{1, 5, 0}, {1, 5, 0}},
                                                 {{2, 5, 0}, {2, 5, 0}}}));
  // Stops the test here if the data is absent, because the next line reads through the optional.
  ASSERT_TRUE(commands[1].blockEntity.has_value());
  EXPECT_EQ(commands[1].blockEntity->nbt, "nbt");
  EXPECT_EQ(commands[1].blockID, chest);
  EXPECT_FALSE(commands[4].blockEntity.has_value());
  EXPECT_TRUE(commands[6].blockEntity.has_value());
}

TEST(PlacementCommandsTest, SplitsBoxesToTheFillLimit) {
  const auto split = [](V3i min, V3i max) {
    return boxesOf(PlacementCommand{min, max, stoneName, std::nullopt}.splitToFillLimit());
  };
  // 32 * 32 * 32 is exactly 32,768, the largest count that fits. With ez = 33 the test gives 32768
  // / 32 = 1024, then 1024 / 33 = 31, which is below ex = 32.
  EXPECT_TRUE((PlacementCommand{{0, 0, 0}, {31, 31, 31}, stoneName, {}}.fitsFillLimit()));
  EXPECT_FALSE((PlacementCommand{{0, 0, 0}, {31, 31, 32}, stoneName, {}}.fitsFillLimit()));
  // Extents that overflow any product still answer.
  constexpr std::int64_t minValue = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t maxValue = std::numeric_limits<std::int64_t>::max();
  // The x side spans 2^64 cells, a count that no 64-bit integer can hold.
  EXPECT_FALSE(
      (PlacementCommand{{minValue, 0, 0}, {maxValue, 0, 0}, stoneName, {}}.fitsFillLimit()));

  struct Case {
    V3i min;
    V3i max;
    std::vector<Box> pieces;
  };
  // The 65,537-cell line is cut at 32768. Its lower half still has 32,769 cells, one too many, and
  // is cut again at 16384, while the upper half has exactly 32,768 and stays whole. The 64-cube is
  // cut in x, then y, then z, and taking lower halves first makes z vary fastest in the list.
  const std::vector<Case> cases{
      {{0, 0, 0}, {39, 39, 39}, {{{0, 0, 0}, {19, 39, 39}}, {{20, 0, 0}, {39, 39, 39}}}},
      {{0, 0, 0},
       {0, 0, 65536},
       {{{0, 0, 0}, {0, 0, 16384}},
        {{0, 0, 16385}, {0, 0, 32768}},
        {{0, 0, 32769}, {0, 0, 65536}}}},
      {{0, 0, 0},
       {63, 63, 63},
       {{{0, 0, 0}, {31, 31, 31}},
        {{0, 0, 32}, {31, 31, 63}},
        {{0, 32, 0}, {31, 63, 31}},
        {{0, 32, 32}, {31, 63, 63}},
        {{32, 0, 0}, {63, 31, 31}},
        {{32, 0, 32}, {63, 31, 63}},
        {{32, 32, 0}, {63, 63, 31}},
        {{32, 32, 32}, {63, 63, 63}}}},
      {{5, 5, 5}, {5, 5, 5}, {{{5, 5, 5}, {5, 5, 5}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.min, c.max), c.pieces);

  // A command that fits keeps its block entity; pieces of a larger one carry none.
  const PlacementCommand entity{
      {1, 1, 1}, {1, 1, 1}, stoneName, MinecraftBlockEntityData{1, "a", 0}};
  // Compares whole commands, since boxesOf would drop the block entity.
  EXPECT_EQ(entity.splitToFillLimit(), std::vector<PlacementCommand>{entity});
}

// Every cell of the grid is covered by exactly one command of its own state, and nothing else.
void expectExactCover(const BlockGrid& grid, const std::vector<PlacementCommand>& commands) {
  CellMap<int> covered;
  for (const PlacementCommand& command : commands) {
    for (std::int64_t x = command.min.x; x <= command.max.x; ++x) {
      for (std::int64_t y = command.min.y; y <= command.max.y; ++y) {
        for (std::int64_t z = command.min.z; z <= command.max.z; ++z) {
          const BlockID* id = grid.blocks.find({x, y, z});
          // An ASSERT in this helper leaves only the helper, not the calling test. The null test
          // must come before the state is read through the pointer.
          ASSERT_NE(id, nullptr);
          ASSERT_EQ(*id, command.blockID);
          ASSERT_TRUE(covered.insertOrAssign({x, y, z}, 1)) << "cell covered twice";
        }
      }
    }
  }
  // By now each covered cell is known to be in the grid and counted once, so equal sizes mean that
  // no grid cell was left out.
  EXPECT_EQ(covered.size(), grid.blocks.size());
}

// The greedy pass written the slow, obvious way over a set of remaining cells: the first remaining
// run of each row in (y, z) order, grown in +z while the next row's z follows on and holds the
// whole run, then in +y while the whole layer above does.
std::vector<Box> referenceBoxes(const std::vector<V3i>& cellsOfOneState) {
  // Keyed (y, z, x) so that the cells of one row are neighbours in ascending x, which lets
  // lower_bound find the lowest remaining run.
  std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> remaining;  // (y, z, x)
  for (const V3i& c : cellsOfOneState) remaining.insert({c.y, c.z, c.x});
  // Taken once and never shrunk: a row emptied by an earlier box stays listed and is skipped at
  // its first lookup.
  std::set<std::pair<std::int64_t, std::int64_t>> rowKeys;
  for (const auto& [y, z, x] : remaining) rowKeys.insert({y, z});
  const auto has = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    return remaining.contains({y, z, x});
  };
  const auto holdsRun = [&](std::int64_t x0, std::int64_t x1, std::int64_t y, std::int64_t z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      if (!has(x, y, z)) return false;
    }
    return true;
  };
  std::vector<Box> boxes;
  for (const auto& [y0, z0] : rowKeys) {
    while (true) {
      const auto first = remaining.lower_bound({y0, z0, std::numeric_limits<std::int64_t>::min()});
      // Running off the set or landing in another row both mean that this row has no cells left.
      if (first == remaining.end() || std::get<0>(*first) != y0 || std::get<1>(*first) != z0) break;
      const std::int64_t x0 = std::get<2>(*first);
      std::int64_t x1 = x0;
      while (has(x1 + 1, y0, z0)) ++x1;
      std::int64_t z1 = z0;
      while (rowKeys.contains({y0, z1 + 1}) && holdsRun(x0, x1, y0, z1 + 1)) ++z1;
      std::int64_t y1 = y0;
      // A layer counts only if each row z0..z1 holds the whole run at y1 + 1; one missing cell
      // ends the growth.
      while (true) {
        bool layer = true;
        for (std::int64_t z = z0; z <= z1 && layer; ++z) layer = holdsRun(x0, x1, y1 + 1, z);
        if (!layer) break;
        ++y1;
      }
      // Erasing the box keeps later boxes disjoint from it and ends the outer loop, as each pass
      // removes at least its first cell.
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t z = z0; z <= z1; ++z) {
          for (std::int64_t x = x0; x <= x1; ++x) remaining.erase({y, z, x});
        }
      }
      boxes.push_back({{x0, y0, z0}, {x1, y1, z1}});
    }
  }
  return boxes;
}

TEST(PlacementCommandsTest, RandomGridsAreCoveredExactlyAndBothVariantsAgree) {
  std::mt19937 random(7);
  const std::vector<BlockID> palette{stoneName, dirtName, BlockID("minecraft:glass")};
  for (int round = 0; round < 40; ++round) {
    BlockGrid grid;
    // Runs from 2 to 10, so coordinates reach from -10 to 10 and negative cells are covered too.
    const int size = 2 + round % 9;
    std::uniform_int_distribution<int> coordinate(-size, size);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int i = 0; i < size * size * size; ++i) {
      // 0 to 2 sets one cell, 3 to 6 fills a small box, and 7 to 9 does nothing, which leaves
      // gaps.
      const int p = pick(random);
      if (p < 3)
        grid.setBlock({coordinate(random), coordinate(random), coordinate(random)},
                      palette[static_cast<std::size_t>(p)]);
      if (p >= 3 && p < 7) {
        // Braced initializers are evaluated left to right, so the random draws are taken in a
        // fixed order. The box adds up to 2, 1 and 3 to the corner, at most 3 * 2 * 4 = 24 cells.
        const V3i a{coordinate(random), coordinate(random), coordinate(random)};
        grid.fill(a, {a.x + pick(random) % 3, a.y + pick(random) % 2, a.z + pick(random) % 4},
                  palette[static_cast<std::size_t>(p % 3)]);
      }
    }
    const auto commands = placementCommands(grid);
    expectExactCover(grid, commands);
    int calls = 0;
    EXPECT_EQ(placementCommandsCancellable(grid, [&calls] { ++calls; }), commands);
    // Even the smallest grid gets two calls, one before any work and one after the final sort.
    EXPECT_GT(calls, 1);
    for (std::size_t i = 1; i < commands.size(); ++i) {
      EXPECT_LE(commands[i - 1].min.y, commands[i].min.y);
    }
    for (const BlockID& id : palette) {
      std::vector<V3i> cells;
      for (const auto [cell, state] : grid.blocks) {
        if (state == id) cells.push_back(cell);
      }
      // The reference has no shortcut for a state that fills its bounding box, so equality also
      // shows that the shortcut gives the greedy result.
      std::vector<Box> expected = referenceBoxes(cells);
      std::vector<Box> actual;
      for (const PlacementCommand& command : commands) {
        if (command.blockID == id) actual.push_back({command.min, command.max});
      }
      // The lowest corner is enough to order the boxes of one state, because disjoint boxes cannot
      // share it.
      const auto byCorner = [](const Box& a, const Box& b) {
        return std::tie(a.min.y, a.min.z, a.min.x) < std::tie(b.min.y, b.min.z, b.min.x);
      };
      std::sort(expected.begin(), expected.end(), byCorner);
      std::sort(actual.begin(), actual.end(), byCorner);
      EXPECT_EQ(actual, expected);
    }
  }
}

TEST(PlacementCommandsTest, ThrowingCheckEndsTheMerge) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {50, 50, 50}, stoneName);
  // Leaves a hole in the stone, so its cells no longer fill their bounding box and the greedy pass
  // has to run.
  grid.setBlock({3, 3, 3}, dirtName);
  EXPECT_THROW(placementCommandsCancellable(grid, [] { throw std::runtime_error("stop"); }),
               std::runtime_error);
  // A check that throws late, inside the merge, also ends it.
  int calls = 0;
  // Scanning 51 * 51 * 51 = 132,651 cells makes only about 129 calls, so call 500 falls in later
  // work. It is sure to come, as the stone has 2,601 rows with a check before each.
  EXPECT_THROW(placementCommandsCancellable(grid,
                                            [&calls] {
                                              if (++calls == 500) throw std::runtime_error("late");
                                            }),
               std::runtime_error);
}

TEST(PlacementCommandsTest, CountsBoxesAndSingleCells) {
  const std::vector<PlacementCommand> commands{{{0, 0, 0}, {0, 0, 0}, stoneName, {}},
                                               {{1, 0, 0}, {1, 0, 0}, stoneName, {}},
                                               {{2, 0, 0}, {3, 0, 0}, stoneName, {}}};
  // Counts commands, not cells: the two-cell box adds one to fills.
  EXPECT_EQ(commandCounts(commands), (CommandCounts{3, 1, 2}));
}

}  // namespace
}  // namespace Tessaria
