/*
 * Checks the outline, height, shrinking, support and opening helpers on small grids, along with
 * the weighted draw of materials. Most tests run tables of named cases and compare whole cell sets
 * or lists, so a wrong position or order fails as well as a wrong count. Two builders supply the
 * outlines: one goes through the rasteriser, the other inserts cells directly and gives
 * expectations that do not depend on it. Extreme numbers appear among the ordinary ones to show
 * that limits hold and loops end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "generator/building_compiler.hpp"
#include "platform/error.hpp"

namespace Tessaria {
namespace {

using namespace BuildingCompiler;

// Stands for "far too many" as a side, step count, offset or width. Code that looped that often or
// added to it would hang or overflow.
constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();

// Leaves the kind at its default, so these tests rely on a new primitive being a rectangle.
FootprintPrimitive rect(std::int64_t x, std::int64_t z, std::int64_t w, std::int64_t d) {
  FootprintPrimitive p;
  p.x = x;
  p.z = z;
  p.w = w;
  p.d = d;
  return p;
}

FootprintPrimitive circle(double cx, double cz, double r) {
  FootprintPrimitive p;
  p.kind = FootprintPrimitive::Kind::circle;
  p.cx = cx;
  p.cz = cz;
  p.r = r;
  return p;
}

// Goes through rasterizeFootprint, so an error there would also show up in the shrink tests.
ColumnSet square(std::int64_t side) {
  return rasterizeFootprint(side, side, {rect(0, 0, side, side)}, {});
}

// Both ends are inclusive: box(1, 3, 1, 3) has 9 cells. It does not use the code under test, which
// makes it fit for expected values.
ColumnSet box(std::int64_t x0, std::int64_t x1, std::int64_t z0, std::int64_t z1) {
  ColumnSet cells;
  for (std::int64_t x = x0; x <= x1; ++x)
    for (std::int64_t z = z0; z <= z1; ++z) cells.insert({x, z});
  return cells;
}

TEST(BuildingGeometry, RasterisesPrimitivesByTheirCellCentres) {
  FootprintPrimitive triangle;
  triangle.kind = FootprintPrimitive::Kind::triangle;
  // The corners are (0, 0), (4, 0) and (0, 4), the unset coordinates staying 0. Cells with x + z
  // up to 4 are inside, 5 + 4 + 3 + 2 + 1 = 15, and this includes the slanted edge.
  triangle.bx = 4;
  triangle.czI = 4;
  FootprintPrimitive ellipse;
  ellipse.kind = FootprintPrimitive::Kind::ellipse;
  ellipse.cx = 3;
  ellipse.cz = 3;
  ellipse.rx = 3;
  ellipse.rz = 0;  // a zero semi-axis covers nothing
  FootprintPrimitive rotated;
  rotated.kind = FootprintPrimitive::Kind::rotatedRect;
  rotated.cx = 3;
  rotated.cz = 3;
  rotated.w = 4;
  rotated.d = 2;
  rotated.angle = 3.14159265358979 / 2;  // a quarter turn: 2 wide along x, 4 along z
  struct Case {
    const char* name;
    std::int64_t width, depth;
    std::vector<FootprintPrimitive> solids, cutouts;
    std::size_t cells;
  };
  // The counts follow from cell centres. The rectangle from (2, -3) covers x 2 to 4 and z 0 to 4
  // of the canvas, 15 cells. The circle of radius 1.5 reaches the diagonal neighbours, whose
  // squared distance is 2 against 2.25, but not the cells two away, so 9. The quarter-turned
  // rectangle takes x 2 to 3 and z 1 to 4, so 8.
  const std::vector<Case> cases{
      {"zero width", 0, 5, {rect(0, 0, 5, 5)}, {}, 0},
      {"negative depth", 5, -5, {rect(0, 0, 5, 5)}, {}, 0},
      {"no solids", 5, 5, {}, {rect(0, 0, 5, 5)}, 0},
      {"full rect", 5, 4, {rect(0, 0, 5, 4)}, {}, 20},
      {"full rect cut out", 5, 4, {rect(0, 0, 5, 4)}, {rect(0, 0, 5, 4)}, 0},
      {"rect past the canvas", 5, 5, {rect(2, -3, 10, 10)}, {}, 15},
      {"rect of zero width", 5, 5, {rect(1, 1, 0, 3)}, {}, 0},
      {"rect of negative width", 5, 5, {rect(4, 1, -3, 3)}, {}, 0},
      {"circle of radius 1.5", 6, 6, {circle(2.5, 2.5, 1.5)}, {}, 9},
      {"circle of radius 0 on a centre", 6, 6, {circle(2.5, 2.5, 0)}, {}, 1},
      {"circle of radius 0 off centre", 6, 6, {circle(2, 2, 0)}, {}, 0},
      {"triangle with its edges", 6, 6, {triangle}, {}, 15},
      {"flat ellipse", 6, 6, {ellipse}, {}, 0},
      {"rotated rect", 6, 6, {rotated}, {}, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rasterizeFootprint(c.width, c.depth, c.solids, c.cutouts).size(), c.cells) << c.name;
  }
  const ColumnSet round = rasterizeFootprint(6, 6, {circle(2.5, 2.5, 1.5)}, {});
  // The table compares counts; this also pins the position of the cells.
  EXPECT_EQ(round, box(1, 3, 1, 3));
  EXPECT_THROW(rasterizeFootprint(maxFootprintSide + 1, 1, {rect(0, 0, 1, 1)}, {}), LimitError);
  // The depth is tested as well as the width, and before any looping, or this call would
  // practically never return.
  EXPECT_THROW(rasterizeFootprint(1, huge, {}, {}), LimitError);
}

TEST(BuildingGeometry, PerimeterFacadesAndHeights) {
  // A lone cell has no neighbours and is its own perimeter.
  EXPECT_EQ(perimeterCells({{2, 5}}), (std::vector<V2i>{{2, 5}}));
  EXPECT_EQ(innerCells(square(3)), (std::vector<V2i>{{1, 1}}));
  EXPECT_TRUE(perimeterCells({}).empty());
  EXPECT_EQ(cellBounds({{2, 5}}), (CellBounds{2, 2, 5, 5}));
  EXPECT_FALSE(cellBounds({}));
  const ColumnSet three = square(3);
  const std::vector<V2i> perimeter = perimeterCells(three);
  // North is the side of larger z, so the facade is the row z = 2, listed by rising x.
  EXPECT_EQ(facadeCells(DoorPlan::Side::north, perimeter, three),
            (std::vector<V2i>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_TRUE(isFullRectangle(Footprint::standard()));
  Footprint shifted = Footprint::standard();
  shifted.solids[0].x = 1;
  EXPECT_FALSE(isFullRectangle(shifted));

  // Three floors with a common height of 4, an entry height of 5 and a list that covers floor 0
  // alone. The list beats the entry height, and floor 1 falls back to 4, so the bases are 6 + 1 =
  // 7 and 7 + 4 + 1 = 12.
  Floors floors{3, 4, true, 5, std::vector<std::int64_t>{6}};
  EXPECT_EQ(wallHeight(0, floors), 6);
  EXPECT_EQ(wallHeight(1, floors), 4);
  EXPECT_EQ(floorBaseY(1, floors), 7);
  EXPECT_EQ(floorBaseY(2, floors), 12);
  // Without a list the entry height of 4 applies to floor 0. The roof base is then 5 + 3 + 1 = 9.
  floors = {2, 3, true, 4, std::nullopt};
  EXPECT_EQ(wallTopY(0, floors), 4);
  EXPECT_EQ(floorBaseY(1, floors), 5);
  EXPECT_EQ(roofBaseY(floors), 9);
  floors = {1, 3, true, std::nullopt, std::nullopt};
  EXPECT_EQ(roofBaseY(floors), 4);
  // Wall heights below 1 would run the wall rows backwards; they count as 1.
  floors = {2, -5, true, std::nullopt, std::vector<std::int64_t>{huge}};
  // The clamp also applies to values from the per-floor list, at the upper end as well.
  EXPECT_EQ(wallHeight(0, floors), maxWallHeight);
  EXPECT_EQ(wallHeight(1, floors), 1);
}

TEST(BuildingGeometry, ShrinkStyles) {
  // The flags stand in the order north, east, south, west.
  const ShrinkSides all{true, true, true, true}, none{}, north{true, false, false, false};
  const ShrinkSides northSouth{true, false, true, false}, eastWest{false, true, false, true};
  struct Case {
    const char* name;
    std::function<ColumnSet()> shrink;
    ColumnSet expected;
  };
  ColumnSet ten = square(10);
  // One step on 100 cells removes 4. All corners are equally far from the centre at (4.5, 4.5),
  // farther than any other cell, so exactly they go.
  ColumnSet tenRounded = ten;
  for (const V2i& corner : {V2i{0, 0}, V2i{0, 9}, V2i{9, 0}, V2i{9, 9}}) tenRounded.erase(corner);
  // The first diagonal step leaves 1 to 7 without extra corner cuts. The second removes the next
  // ring and one more cell at each corner. A third would empty the outline and is dropped, so huge
  // step counts end here too.
  ColumnSet diagonalTwo = box(2, 6, 2, 6);
  for (const V2i& corner : {V2i{2, 2}, V2i{2, 6}, V2i{6, 2}, V2i{6, 6}}) diagonalTwo.erase(corner);
  // Ratio 1 separates the styles: peeling and strips test the target after a pass and still cut
  // once, while rounding has a budget of 0 and returns its input. The fallbacks differ too:
  // peeling keeps the last non-empty outline, whereas an inverted strip or an emptied rounding
  // gives the whole input back.
  const std::vector<Case> cases{
      {"peel 5x5 once",
       [] {
         return shrinkPeelEdges(square(5), {true, true, true, true}, 1, {});
       },
       box(1, 3, 1, 3)},
      {"peel keeps a single cell",
       [&] {
         // The first step would remove the lone cell, so it is discarded and the cell survives.
         return shrinkPeelEdges({{4, 4}}, all, 3, {});
       },
       {{4, 4}}},
      {"peel without sides", [&] { return shrinkPeelEdges(square(4), none, huge, {}); }, square(4)},
      {"peel with ratio 1 takes one step", [&] { return shrinkPeelEdges(square(5), all, 3, 1.0); },
       box(1, 3, 1, 3)},
      {"peel with many steps", [&] { return shrinkPeelEdges(square(6), all, huge, {}); },
       box(2, 3, 2, 3)},
      {"strip north 2", [&] { return shrinkStrip(square(4), north, 2, {}, false); },
       box(0, 3, 0, 1)},
      {"balanced north and south 3",
       [&] { return shrinkStrip(square(10), northSouth, 3, {}, true); }, box(0, 9, 1, 7)},
      {"strip that inverts gives the input",
       [&] { return shrinkStrip(square(4), eastWest, 3, {}, false); }, square(4)},
      {"strip with many steps", [&] { return shrinkStrip(square(4), eastWest, huge, {}, true); },
       square(4)},
      {"strip with ratio 1", [&] { return shrinkStrip(square(4), north, 2, 1.0, false); },
       box(0, 3, 0, 2)},
      {"rounded 10x10 once", [&] { return shrinkRounded(ten, all, 1, {}); }, tenRounded},
      {"rounded with ratio 1", [&] { return shrinkRounded(ten, all, 5, 1.0); }, ten},
      {"rounded that would empty", [&] { return shrinkRounded(square(3), all, huge, {}); },
       square(3)},
      {"diagonal 9x9 once", [&] { return shrinkDiagonal(square(9), all, 1, {}); }, box(1, 7, 1, 7)},
      {"diagonal 9x9 twice", [&] { return shrinkDiagonal(square(9), all, 2, {}); }, diagonalTwo},
      {"diagonal with many steps", [&] { return shrinkDiagonal(square(9), all, huge, {}); },
       diagonalTwo},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shrink(), c.expected) << c.name;

  // 400 cells lose 400 / 50 = 8 in one step.
  EXPECT_EQ(shrinkRounded(square(20), all, 1, {}).size(), 392U);
  // The ratio overrides the step count: one step alone would remove just 4 cells, not 50.
  EXPECT_EQ(shrinkRounded(ten, all, 1, 0.5).size(), 50U);
  // A ratio that is no number counts as 0: removing every cell gives the input back.
  EXPECT_EQ(shrinkRounded(ten, all, 1, std::nan("")), ten);
  // Empty input has no bounds, so each style has to return before asking for them.
  for (const auto& empty : {shrinkPeelEdges({}, all, 2, {}), shrinkStrip({}, all, 2, {}, true),
                            shrinkDiagonal({}, all, 2, {}), shrinkRounded({}, all, 2, {})}) {
    EXPECT_TRUE(empty.empty());
  }
}

TEST(BuildingGeometry, OverlapAndSupportColumns) {
  // Two 4x4 boxes share the columns x = 2 and 3, 8 cells out of 16 on either side.
  const auto half = footprintOverlap(box(0, 3, 0, 3), box(2, 5, 0, 3));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->overlap, 8);
  EXPECT_DOUBLE_EQ(half->ofSmaller, 0.5);
  EXPECT_DOUBLE_EQ(half->ofLarger, 0.5);
  // Disjoint and empty outlines both give no overlap at all, not one with a ratio of 0.
  EXPECT_FALSE(footprintOverlap(box(0, 1, 0, 1), box(5, 6, 5, 6)));
  EXPECT_FALSE(footprintOverlap({}, box(0, 1, 0, 1)));

  // The boxes meet in one cell, which is first and second pick at once and must appear once.
  EXPECT_EQ(supportColumns(box(3, 6, 3, 6), box(0, 3, 0, 3)), (std::vector<V2i>{{3, 3}}));
  const ColumnSet lower = box(0, 9, 0, 9), upper = box(3, 12, 0, 9);  // shares 70 cells
  const std::vector<V2i> three = supportColumns(upper, lower);
  // At least 28 shared cells are needed for a third column; 70 are enough, the 12 below are not.
  ASSERT_EQ(three.size(), 3U);
  const std::vector<V2i> two = supportColumns(box(7, 12, 0, 3), lower);  // shares 12 cells
  EXPECT_LE(two.size(), 2U);
  for (const V2i& c : three) EXPECT_TRUE(lower.contains(c) && upper.contains(c));
  for (const V2i& c : two) EXPECT_TRUE(lower.contains(c) && box(7, 12, 0, 3).contains(c));
  // The same outlines always give the same columns.
  EXPECT_EQ(supportColumns(upper, lower), three);
}

TEST(BuildingGeometry, WindowAndEntrancePositions) {
  // The pattern is not set, so these cases rely on symmetric being the default.
  WindowPlan::SidePlan symmetric;
  WindowPlan::SidePlan grid;
  grid.pattern = WindowPlan::Pattern::grid;
  grid.spacing = 3;
  WindowPlan::SidePlan tight = grid;
  tight.spacing = 0;  // held at 1: a step of 0 would never end
  struct Case {
    const WindowPlan::SidePlan* plan;
    std::int64_t lo, hi;
    std::vector<std::int64_t> anchors;
  };
  // Symmetric on 3 to 9 has length 7, too short for a pair, and gives 3 + 7 / 2 = 6. Grid on 0 to
  // 3 is shorter than 5 and falls back to the middle, 2. The tight plan covers all positions but
  // the two ends.
  for (const Case& c :
       {Case{&symmetric, 0, 9, {2, 6}}, Case{&symmetric, 3, 9, {6}}, Case{&grid, 0, 9, {1, 4, 7}},
        Case{&grid, 0, 3, {2}}, Case{&tight, 0, 5, {1, 2, 3, 4}}}) {
    EXPECT_EQ(windowAnchors(*c.plan, c.hi - c.lo + 1, c.lo, c.hi), c.anchors)
        << c.lo << ".." << c.hi;
  }
  std::vector<V2i> run;
  for (std::int64_t x = 0; x <= 9; ++x) run.push_back({x, 0});
  // A width of 4 splits into 1 cell to the left and 2 to the right. The anchor comes first, then
  // each wing from the inside out.
  EXPECT_EQ(windowRunCells(5, 0, 4, run, DoorPlan::Side::south),
            (std::vector<V2i>{{5, 0}, {4, 0}, {6, 0}, {7, 0}}));
  // At the end of the run the right wing is lost and the window shrinks to 2 cells; it is not
  // shifted to keep its width.
  EXPECT_EQ(windowRunCells(9, 0, 3, run, DoorPlan::Side::south),
            (std::vector<V2i>{{9, 0}, {8, 0}}));
  EXPECT_EQ(windowRunCells(5, 0, huge, run, DoorPlan::Side::south).size(), 10U);
  // Both cells are one away from 5 and have the same z, so the smaller x wins although it comes
  // second.
  EXPECT_EQ(nearestFacadeCell({{6, 2}, {4, 2}}, DoorPlan::Side::south, 5), (V2i{4, 2}));
  EXPECT_EQ(uniqueCells({{1, 0}, {2, 0}, {1, 0}}), (std::vector<V2i>{{1, 0}, {2, 0}}));

  const ColumnSet ground = box(0, 4, 0, 3);
  const std::vector<V2i> perimeter = perimeterCells(ground);
  // Offsets past the facade land on its ends. For the south side this is the largest x, for the
  // east side below the smallest z.
  EXPECT_EQ(entranceColumn(perimeter, ground, DoorPlan::Side::south, huge), (V2i{4, 0}));
  EXPECT_EQ(entranceColumn(perimeter, ground, DoorPlan::Side::east, -huge), (V2i{4, 0}));
  EXPECT_EQ(entranceColumn(perimeter, ground, DoorPlan::Side::north, 2), (V2i{2, 3}));
  // A south wall that steps in z: both cells are one away from the target, the smaller z wins.
  const ColumnSet stepped{{1, 1}, {1, 2}, {3, 0}, {3, 1}};
  EXPECT_EQ(entranceColumn(perimeterCells(stepped), stepped, DoorPlan::Side::south, 2),
            (V2i{3, 0}));
  EXPECT_FALSE(entranceColumn({}, {}, DoorPlan::Side::south, 0));

  // The ids are swapped into alphabetical order, "hall" before "kitchen".
  EXPECT_EQ(sharedBoundaryKey(1, DoorPlan::Side::north, "kitchen", "hall"), "1|north|hall|kitchen");
}

TEST(BuildingGeometry, PhaseMaterialDraws) {
  const TagResolver woods = [](const std::string& tag) {
    if (tag == "wood") {
      return std::vector{BlockID("minecraft:oak_planks"), BlockID("minecraft:spruce_planks"),
                         BlockID("minecraft:birch_planks")};
    }
    return std::vector<BlockID>{};
  };
  const BlockID fallback("minecraft:stone");
  // Collects the distinct results over 64 fixed seeds. Comparing the set shows both that nothing
  // unexpected is drawn and that each eligible material comes up at least once.
  const auto drawn = [&](std::vector<BlockChoice> choices, const TagResolver& resolver) {
    std::set<std::string> ids;
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
      CompileRandom random(seed);
      ids.insert(drawPhaseMaterial({choices}, fallback, resolver, random).raw());
    }
    return ids;
  };
  using Ids = std::set<std::string>;
  EXPECT_EQ(drawn({{BlockID::fromRaw("#wood"), 1}}, woods),
            (Ids{"minecraft:oak_planks", "minecraft:spruce_planks", "minecraft:birch_planks"}));
  // Without a resolver the tag itself is the result, and the fallback is not used.
  EXPECT_EQ(drawn({{BlockID::fromRaw("#wood"), 1}}, {}), (Ids{"#wood"}));
  // The "tag:" prefix is accepted in any mix of case seen here, with spaces and a line break
  // around it, and resolves like "#wood".
  EXPECT_EQ(drawn({{BlockID::fromRaw(" \n TAG:  wood "), 1}}, woods).size(), 3U);
  // A bare "#" and a tag the resolver answers with an empty list stay as written. An ordinary id
  // keeps even its surrounding spaces.
  EXPECT_EQ(drawn({{BlockID::fromRaw("#"), 1}}, woods), (Ids{"#"}));
  EXPECT_EQ(drawn({{BlockID::fromRaw("#unknown"), 1}}, woods), (Ids{"#unknown"}));
  EXPECT_EQ(drawn({{BlockID::fromRaw(" bricks "), 1}}, woods), (Ids{" bricks "}));
  // Weights of 0, below 0 and NaN take no part; with no choice left the fallback is used.
  EXPECT_EQ(drawn({{BlockID("a"), 0}, {BlockID("b"), -1}, {BlockID("c"), std::nan("")}}, woods),
            (Ids{"minecraft:stone"}));
  // An infinite weight takes no part; huge finite weights still share the draw.
  EXPECT_EQ(drawn({{BlockID("a"), std::numeric_limits<double>::infinity()}}, woods),
            (Ids{"minecraft:stone"}));
  // The plain sum of these weights exceeds the range of a double and would be infinite, yet both
  // materials must still come up.
  EXPECT_EQ(drawn({{BlockID("a"), 1e308}, {BlockID("b"), 1e308}}, woods),
            (Ids{"minecraft:a", "minecraft:b"}));
  EXPECT_TRUE(drawn({}, woods) == (Ids{"minecraft:stone"}));
}

}  // namespace
}  // namespace Tessaria
