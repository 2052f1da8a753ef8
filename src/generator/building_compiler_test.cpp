/*
 * Compiles plans to block grids with fixed seeds, then checks single cells, block counts,
 * checksums and the verdict of validateEnclosure. Plans come from the shared samples, from a
 * default BuildingPlan, or from rectanglePlan documents that a test edits as JSON before planFrom
 * reads them. Each compile passes an empty tag resolver and an explicit seed, because the overload
 * without a seed draws one from the system and would not repeat. Most expected heights rest on
 * walls of four rows above a slab at y 0, which puts the next slab or a flat roof at y 5; a change
 * of that height in the helpers shifts them. The tests share no state.
 */
#include "generator/building_compiler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "generator/enclosure.hpp"
#include "platform/error.hpp"
#include "support/building_plans.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::gridChecksum;
using TestingSupport::planFrom;
using TestingSupport::rectanglePlan;

// Negating this is still representable, so the cases can use -huge too. Adding even 1 to it
// overflows a signed 64-bit integer, so sums with it must be clamped or refused before they are
// formed.
constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();

// "air" stands for a cell with no stored block. Stored ids carry a namespace, so expecting "air"
// proves that nothing was placed there. The name leaves out the block state, which is why the door
// halves compare equal here and are told apart through raw().
std::string nameAt(const BlockGrid& grid, const V3i& cell) {
  const BlockID* id = grid.blocks.find(cell);
  return id == nullptr ? "air" : id->name();
}

// Compares names without state, so the lower and upper half of a door count as two.
std::size_t countNamed(const BlockGrid& grid, const std::string& name) {
  std::size_t count = 0;
  for (const auto& [cell, id] : grid.blocks) count += id.name() == name ? 1 : 0;
  return count;
}

// Every sample compiles to the same grid for the same seed; plans without random choices to the
// same grid for every seed; each is closed unless its terrace opens it.
TEST(BuildingCompiler, SamplePlansCompileStablyAndClosed) {
  for (const auto& sample : TestingSupport::samplePlans()) {
    const BuildingBuildResult first = BuildingCompiler::compile(sample.plan, {}, 7);
    const BuildingBuildResult again = BuildingCompiler::compile(sample.plan, {}, 7);
    const std::uint64_t checksum = gridChecksum(first.grid);
    EXPECT_EQ(gridChecksum(again.grid), checksum) << sample.name;
    EXPECT_EQ(again.grid.blocks.size(), first.grid.blocks.size()) << sample.name;
    EXPECT_EQ(again.interiorSeeds, first.interiorSeeds) << sample.name;
    // A missing interior plan is taken to mean that nothing is drawn at random. Materials are
    // drawn from the seed as well, so a sample without an interior but with several weighted
    // choices in a palette could differ between seeds 7 and 99 and fail here.
    if (!sample.plan.interiorPlan) {
      EXPECT_EQ(gridChecksum(BuildingCompiler::compile(sample.plan, {}, 99).grid), checksum)
          << sample.name;
    }
    EXPECT_GT(first.grid.blocks.size(), 100U) << sample.name;
    const BuildingValidationResult validation = validateEnclosure(first);
    EXPECT_EQ(validation.isClosed, sample.closed) << sample.name;
    EXPECT_GT(validation.outsideAirCount, 0) << sample.name;
    ASSERT_EQ(first.interiorSeeds.size(), 1U) << sample.name;
    // Two blocks are the two halves of one door, so every sample needs an entrance exactly one
    // column wide.
    EXPECT_EQ(countNamed(first.grid, "minecraft:oak_door"), 2U) << sample.name;
    // The checksum is only printed, for comparison between runs; no expected value is stored. The
    // cast matches %llx on platforms where the 64-bit type is unsigned long.
    std::printf("%-18s %6zu blocks  checksum %016llx  %s\n", sample.name.c_str(),
                first.grid.blocks.size(), static_cast<unsigned long long>(checksum),
                validation.isClosed ? "closed" : "open");
  }
}

TEST(BuildingCompiler, DefaultPlanIsAClosedThreeByThreeHut) {
  const BuildingBuildResult result = BuildingCompiler::compile(BuildingPlan{}, {}, 1);
  EXPECT_EQ(result.plan.materials, MaterialPalette::standard());
  // A 3 x 3 outline has a single inner column, (1, 1), and y 1 is the first row above the slab.
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(result.interiorSeeds, (std::vector<V3i>{{1, 1, 1}}));
  // Offset 0 on the south wall: the door stands in the corner column nearest to x 0.
  EXPECT_EQ(nameAt(result.grid, {0, 1, 0}), "minecraft:oak_door");
  EXPECT_EQ(nameAt(result.grid, {0, 2, 0}), "minecraft:oak_door");
  EXPECT_TRUE(result.allowedOpenings.contains({0, 1, 0}));
  // The bare door ids got their state from the final orientation.
  EXPECT_NE(result.grid.blocks.find({0, 1, 0})->raw().find("half=lower"), std::string::npos);
  EXPECT_NE(result.grid.blocks.find({0, 2, 0})->raw().find("half=upper"), std::string::npos);
  EXPECT_EQ(nameAt(result.grid, {1, 0, 1}), "minecraft:oak_planks");
  // With the slab at 0 and the roof at 4, the walls fill y 1 to 3, one row less than in the
  // rectangle plans. The rim follows at 5.
  EXPECT_EQ(nameAt(result.grid, {1, 4, 1}), "minecraft:dark_oak_planks");  // flat roof at rb
  EXPECT_EQ(nameAt(result.grid, {0, 5, 0}), "minecraft:polished_andesite");
  EXPECT_TRUE(validateEnclosure(result).isClosed);
}

TEST(BuildingCompiler, RectangleRoofShapes) {
  // Flat with overhang 2 over 5 x 4: the slab spans -2..6 and -2..5 at rb, the rim one above.
  const auto flat = BuildingCompiler::compile(
      planFrom(rectanglePlan(5, 4, 1, {{"type", "flat"}, {"overhang", 2}})), {}, 1);
  const std::int64_t rb = 5;
  // Two opposite corners of the widened slab and one column above the building itself. The
  // elements spell out V3i because a loop over a bare braced list cannot deduce their type.
  for (const V3i& cell : {V3i{-2, rb, -2}, V3i{6, rb, 5}, V3i{2, rb, 1}}) {
    EXPECT_EQ(nameAt(flat.grid, cell), "minecraft:dark_oak_planks");
  }
  EXPECT_EQ(nameAt(flat.grid, {-2, rb + 1, 3}), "minecraft:polished_andesite");
  // This is above the corner of the wall, yet empty: the rim follows the outer edge of the
  // overhang, not the wall line.
  EXPECT_EQ(nameAt(flat.grid, {0, rb + 1, 0}), "air");
  // Gable over width 4 along z: x -0..3 at b and 1..2 at b + 1, nothing at b + 2.
  const auto gable = BuildingCompiler::compile(
      planFrom(rectanglePlan(4, 4, 1, {{"type", "gable"}, {"ridgeAxis", "z"}})), {}, 1);
  // Sloped roofs start one row above the level of a flat slab. The gable loses one column on both
  // sides per row, so width 4 gives 4, then 2, then 0 columns.
  const std::int64_t b = rb + 1;
  EXPECT_EQ(nameAt(gable.grid, {0, b, 2}), "minecraft:dark_oak_planks");
  EXPECT_EQ(nameAt(gable.grid, {0, b + 1, 2}), "air");
  EXPECT_EQ(nameAt(gable.grid, {1, b + 1, 2}), "minecraft:dark_oak_planks");
  EXPECT_EQ(nameAt(gable.grid, {1, b + 2, 2}), "air");
  // Shed over width 3 along z, high side east: x 2 at b, 1..2 at b + 1, 0..2 at b + 2.
  const auto shed = BuildingCompiler::compile(
      planFrom(
          rectanglePlan(3, 3, 1, {{"type", "shed"}, {"ridgeAxis", "z"}, {"highSide", "east"}})),
      {}, 1);
  EXPECT_EQ(nameAt(shed.grid, {2, b, 0}), "minecraft:dark_oak_planks");
  EXPECT_EQ(nameAt(shed.grid, {1, b, 0}), "air");
  EXPECT_EQ(nameAt(shed.grid, {1, b + 1, 0}), "minecraft:dark_oak_planks");
  EXPECT_EQ(nameAt(shed.grid, {0, b + 2, 1}), "minecraft:dark_oak_planks");
  EXPECT_EQ(nameAt(shed.grid, {0, b + 3, 1}), "air");
  // A gable over an L-shaped outline is flat, with a rim one above.
  json l = rectanglePlan(6, 6, 1, {{"type", "gable"}});
  // The copied solid keeps its size of 6 x 6. Moved to (3, 3) it would reach 8, but the canvas
  // ends at 5, so it removes the quadrant x 3..5, z 3..5 and column (4, 4) falls outside the
  // outline.
  l["footprint"]["cutouts"] = l["footprint"]["solids"];
  l["footprint"]["cutouts"][0]["x"] = 3;
  l["footprint"]["cutouts"][0]["z"] = 3;
  const auto lShape = BuildingCompiler::compile(planFrom(l), {}, 1);
  EXPECT_EQ(nameAt(lShape.grid, {1, rb, 1}), "minecraft:dark_oak_planks");
  EXPECT_EQ(nameAt(lShape.grid, {0, rb + 1, 0}), "minecraft:polished_andesite");
  EXPECT_EQ(nameAt(lShape.grid, {1, rb + 1, 1}), "air");
  EXPECT_EQ(nameAt(lShape.grid, {4, rb, 4}), "air");
}

TEST(BuildingCompiler, EntranceSupportsAndZones) {
  // A single door of width 3 opens two columns, each with its own door.
  json wide = rectanglePlan(7, 5, 1, {{"type", "flat"}});
  wide["openings"]["door"] = {{"style", "single"}, {"width", 3}, {"offset", 3}, {"height", 2}};
  const auto doors = BuildingCompiler::compile(planFrom(wide), {}, 1);
  // Two opened columns times two halves. A width of 3 therefore does not give three doors.
  EXPECT_EQ(countNamed(doors.grid, "minecraft:oak_door"), 4U);
  EXPECT_EQ(nameAt(doors.grid, {4, 1, 0}), "minecraft:oak_door");

  // A floor shifted four columns east stands out over nothing (its supports fall inside the
  // overlap, where the floor below already carries it).
  const auto samples = TestingSupport::samplePlans();
  const auto overhang = std::find_if(samples.begin(), samples.end(),
                                     [](const auto& s) { return s.name == "overhang"; });
  // Ends the test before the end iterator could be dereferenced. The iterator points into samples,
  // so that vector has to stay alive while it is used.
  ASSERT_NE(overhang, samples.end());
  const auto shifted = BuildingCompiler::compile(overhang->plan, {}, 1);
  // Floor 1's slab lies at y 5 and the top wall row of floor 0 at y 4, so the pair shows a slab
  // with nothing directly beneath it.
  EXPECT_EQ(nameAt(shifted.grid, {13, 5, 3}), "minecraft:oak_planks");
  EXPECT_EQ(nameAt(shifted.grid, {13, 4, 3}), "air");
  EXPECT_EQ(nameAt(shifted.grid, {1, 5, 3}), "minecraft:oak_planks");  // floor 0's ceiling

  // Rooms A (x 0..3) and B (x 4..7) on an 8 x 5 floor: one wall at x 4 with a doorway at z 2.
  json zoned = rectanglePlan(8, 5, 1, {{"type", "flat"}});
  zoned["openings"]["door"]["enabled"] = false;
  // The width is fixed at 4, so rooms at x 0 and x 4 touch without a gap and share one boundary.
  const auto room = [](const char* id, std::int64_t x, std::int64_t depth) {
    return json{{"id", id}, {"name", ""}, {"floor", 0},     {"x", x},
                {"z", 0},   {"width", 4}, {"depth", depth}, {"preferredDoorSide", "north"}};
  };
  zoned["interiorPlan"] = {
      {"enabled", false},
      {"unifiedPalette", true},
      {"tags", json::array()},
      {"stairs", {{"enabled", false}, {"kind", "none"}, {"width", 1}, {"tags", json::array()}}},
      {"furniture",
       {{"enabled", false}, {"count", 0}, {"patterns", json::array()}, {"tags", json::array()}}},
      {"zoneLayout", {{"enabled", true}, {"rooms", {room("B", 4, 5), room("A", 0, 5)}}}}};
  // B is listed before A here and after it in the deeper plan below; the wall has to stand in B's
  // first column either way. The partitions are also built although the interior plan itself has
  // enabled set to false.
  const auto walls = BuildingCompiler::compile(planFrom(zoned), {}, 1);
  EXPECT_EQ(nameAt(walls.grid, {4, 1, 1}), "minecraft:polished_andesite");
  EXPECT_EQ(nameAt(walls.grid, {4, 4, 3}), "minecraft:polished_andesite");
  EXPECT_EQ(nameAt(walls.grid, {4, 1, 2}), "air");
  EXPECT_EQ(nameAt(walls.grid, {4, 3, 2}), "air");
  EXPECT_EQ(nameAt(walls.grid, {4, 4, 2}), "air");  // never built, so not cleared either
  // Entrance, terrace access and stairwell cells are recorded as allowed openings; a doorway
  // between two rooms is not.
  EXPECT_TRUE(walls.allowedOpenings.contains({4, 1, 2}) == false);
  // Six deep: a doorway two cells wide in the middle.
  zoned["footprint"]["depth"] = 6;
  // The canvas and the solid drawn on it have separate depths, and both must grow for the outline
  // to become six deep.
  zoned["footprint"]["solids"][0]["d"] = 6;
  zoned["interiorPlan"]["zoneLayout"]["rooms"] = {room("A", 0, 6), room("B", 4, 6)};
  const auto six = BuildingCompiler::compile(planFrom(zoned), {}, 1);
  // Between the outer walls the partition runs over z 1..4. That even length has no single middle
  // cell, so z 2 and 3 open while z 4 stays wall. At depth 5 it ran over z 1..3 with z 2 as the
  // middle.
  EXPECT_EQ(nameAt(six.grid, {4, 1, 2}), "air");
  EXPECT_EQ(nameAt(six.grid, {4, 1, 3}), "air");
  EXPECT_EQ(nameAt(six.grid, {4, 1, 4}), "minecraft:polished_andesite");
}

TEST(BuildingCompiler, StairsStayInsideTheShell) {
  const auto samples = TestingSupport::samplePlans();
  const auto rooms = std::find_if(samples.begin(), samples.end(),
                                  [](const auto& s) { return s.name == "rooms and stairs"; });
  ASSERT_NE(rooms, samples.end());
  // The interior is drawn from the seed, so one seed would test only one arrangement; each must
  // leave the shell closed.
  for (std::uint64_t seed = 0; seed < 24; ++seed) {
    const auto result = BuildingCompiler::compile(rooms->plan, {}, seed);
    EXPECT_TRUE(validateEnclosure(result).isClosed) << "seed " << seed;
    // The steps stand in floor 0 and cut a stairwell through the slab of floor 1 at y 5.
    bool stairwell = false;
    // An opening at y 5 cannot come from the entrance, which stays at y 3 or below, as the
    // one-storey check at the end shows.
    for (const V3i& cell : result.allowedOpenings) stairwell = stairwell || cell.y == 5;
    EXPECT_TRUE(stairwell) << "seed " << seed;
  }
  // One storey: no stairs, but furniture.
  BuildingPlan single = rooms->plan;
  single.floors.count = 1;
  const auto oneFloor = BuildingCompiler::compile(single, {}, 3);
  // With one storey y 5 is the level of the roof, so a stairwell cut by mistake would break this
  // bound.
  for (const V3i& cell : oneFloor.allowedOpenings) EXPECT_LE(cell.y, 3);
  EXPECT_TRUE(validateEnclosure(oneFloor).isClosed);
}

// Plans with values that would hang, overflow or exhaust memory: refused with a limit error
// naming the field, or built within bounds.
TEST(BuildingCompiler, HostilePlansAreRefusedOrBounded) {
  // Returns a fresh plan on each call, so the edits of one case never reach the next. Its roof is
  // a dome; cases that need another shape set the type themselves.
  const auto base = [] { return rectanglePlan(6, 6, 2, {{"type", "dome"}}); };
  // When refused is true the compile must throw LimitError; otherwise it must finish with a grid
  // of limited size that the validator can process.
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    bool refused;
  };
  const std::vector<Case> cases{
      {"huge canvas", [](json& p) { p["footprint"]["width"] = huge; }, true},
      {"huge floor count", [](json& p) { p["floors"]["count"] = huge; }, true},
      {"tall stack",
       [](json& p) {
         // Both values pass their own limit of 64. Together they do not: 60 floors of 60 wall rows
         // plus a slab make 60 * 61 = 3660, far past a stack height of 512.
         p["floors"]["count"] = 60;
         p["floors"]["wallHeight"] = 60;
       },
       true},
      {"far offset",
       [](json& p) {
         p["massing"] = {{{"offsetX", huge}, {"footprint", p["footprint"]}}};
       },
       true},
      {"huge overhang", [](json& p) { p["roof"]["overhang"] = huge; }, true},
      {"huge peak", [](json& p) { p["roof"]["peakHeight"] = huge; }, true},
      {"huge rise",
       [](json& p) {
         p["roof"]["type"] = "shed";
         p["roof"]["slopeRise"] = huge;
       },
       true},
      {"many layers",
       [](json& p) {
         p["massing"] = json::array();
         // One more than the 64 layers allowed; empty objects suffice because the number alone is
         // refused.
         for (int i = 0; i < 65; ++i) p["massing"].push_back(json::object());
       },
       true},
      {"large roof",
       [](json& p) {
         // Side and overhang are each exactly at their limit. The roof box becomes 128 + 2 * 16 =
         // 160 on a side, or 25600 cells per layer, so the budget of 2^21 is passed from 82 layers
         // on.
         p["footprint"]["width"] = 128;
         p["footprint"]["depth"] = 128;
         p["roof"]["overhang"] = 16;
       },
       true},
      {"many wide floors",
       [](json& p) {
         // 128 * 128 is 16384 columns, and nine floors make 147456, past 2^17 = 131072. Eight
         // floors would land exactly on the budget. The stack is only 45 high, so the height limit
         // does not trigger first.
         p["footprint"]["width"] = 128;
         p["footprint"]["depth"] = 128;
         p["floors"]["count"] = 9;
         p["roof"]["type"] = "flat";
       },
       true},
      {"negative count", [](json& p) { p["floors"]["count"] = -huge; }, false},
      {"negative wall height", [](json& p) { p["floors"]["wallHeight"] = -huge; }, false},
      {"negative canvas",
       [](json& p) {
         // A negative side covers no columns, so the later passes have to cope with an empty
         // outline.
         p["footprint"]["width"] = -huge;
         p["footprint"]["solids"][0]["w"] = -huge;
       },
       false},
      {"huge curve",
       [](json& p) {
         p["roof"]["type"] = "exponential";
         // Close to the largest double: merely doubling it gives infinity, which must not reach a
         // conversion to an integer.
         p["roof"]["curve"] = 1e308;
       },
       false},
      {"huge door",
       [](json& p) {
         // The distance from column 1 to an offset of -huge already exceeds 64 bits, so the offset
         // needs bounding before the nearest column is sought.
         p["openings"]["door"]["height"] = huge;
         p["openings"]["door"]["offset"] = -huge;
       },
       false},
      {"huge windows",
       [](json& p) {
         // Sill plus height would overflow if added as given; clamped to 1024 each, they sum to at
         // most 2048.
         p["openings"]["windows"] = {{"width", huge}, {"height", huge}, {"sillHeight", huge}};
       },
       false},
      {"per-side spacing 0",
       [](json& p) {
         // A spacing of 0 would keep a loop over window positions on the same spot, so it counts
         // as 1.
         json side{{"enabled", true},     {"pattern", "grid"}, {"symmetry", "mirror"},
                   {"sillHeight", -huge}, {"height", huge},    {"width", -huge},
                   {"spacing", 0}};
         p["openings"]["windows"]["perSide"] = {
             {"south", side}, {"north", side}, {"west", side}, {"east", side}};
       },
       false},
      {"endless shrink",
       [](json& p) {
         // A small outline runs out of cells after a few steps, so shrinking has to stop on the
         // outline and not count up to the requested steps. The strip case below checks the same
         // for another mode.
         p["floors"]["count"] = 5;
         p["massing"] = TestingSupport::shrinkLayer("rounded", huge, true, true, true, true);
       },
       false},
      {"endless strip",
       [](json& p) {
         p["massing"] = TestingSupport::shrinkLayer("stripBalanced", huge, true, true, true, true);
       },
       false},
      {"interior extremes",
       [](json& p) {
         // Each room breaks a different sum. Room a overflows at x + width, b has no width and a
         // negative depth, and c ends at -huge + huge = 0, so its last column is -1, just outside
         // the building.
         p["interiorPlan"] = {
             {"enabled", true},
             {"unifiedPalette", true},
             {"tags", json::array()},
             {"stairs",
              {{"enabled", true}, {"kind", "uShape"}, {"width", huge}, {"tags", json::array()}}},
             {"furniture",
              {{"enabled", true},
               {"count", huge},
               {"patterns", {"tessaria"}},
               {"tags", json::array()}}},
             {"zoneLayout",
              {{"enabled", true},
               {"rooms",
                {{{"id", "a"},
                  {"name", ""},
                  {"floor", 0},
                  {"x", huge - 1},
                  {"z", -huge},
                  {"width", huge},
                  {"depth", huge},
                  {"preferredDoorSide", "east"}},
                 {{"id", "b"},
                  {"name", ""},
                  {"floor", 0},
                  {"x", 2},
                  {"z", 0},
                  {"width", 0},
                  {"depth", -4},
                  {"preferredDoorSide", "east"}},
                 {{"id", "c"},
                  {"name", ""},
                  {"floor", 0},
                  {"x", -huge},
                  {"z", 0},
                  {"width", huge},
                  {"depth", 3},
                  {"preferredDoorSide", "east"}}}}}}};
       },
       false},
      {"terrace extremes",
       [](json& p) {
         // Offset plus width overflows when added directly, while the depth is clamped to 64 rows.
         p["yard"] = {
             {"enabled", false},
             {"padding", 0},
             {"lawn", {{"enabled", false}, {"tags", json::array()}}},
             {"fence", {{"style", "none"}, {"tags", json::array()}, {"addGates", false}}},
             {"paths", json::array()},
             {"pool", {{"style", "none"}, {"width", 0}, {"depth", 0}, {"tags", json::array()}}},
             {"trees", {{"enabled", false}, {"count", 0}, {"tags", json::array()}}},
             {"terrace",
              {{"enabled", true},
               {"side", "west"},
               {"offset", huge},
               {"width", huge},
               {"depth", huge},
               {"addRailing", true},
               {"accessWidth", huge}}}};
       },
       false},
  };
  for (const Case& c : cases) {
    json document = base();
    c.edit(document);
    // Stands outside the throw check on purpose: reading the document must accept these values, so
    // that the refusal comes from the compiler.
    const BuildingPlan plan = planFrom(document);
    if (c.refused) {
      // Only the type of the error is checked. A new refused case should stay within all other
      // budgets, or it may pass because of the wrong one.
      EXPECT_THROW(BuildingCompiler::compile(plan, {}, 1), LimitError) << c.name;
      continue;
    }
    BuildingBuildResult result;
    // The result is declared outside the macro because the checks below need it. A throw here ends
    // the whole test, so the remaining cases do not run.
    ASSERT_NO_THROW(result = BuildingCompiler::compile(plan, {}, 1)) << c.name;
    EXPECT_LT(result.grid.blocks.size(), 200000U) << c.name;
    EXPECT_NO_THROW(validateEnclosure(result)) << c.name;
  }
}

TEST(BuildingCompiler, TerraceAndZeroFloors) {
  const auto samples = TestingSupport::samplePlans();
  const auto terrace = std::find_if(samples.begin(), samples.end(),
                                    [](const auto& s) { return s.name == "terrace"; });
  ASSERT_NE(terrace, samples.end());
  const auto built = BuildingCompiler::compile(terrace->plan, {}, 1);
  // 8 along the south side from x 2, 3 rows out, railed on the outer edges only.
  EXPECT_EQ(nameAt(built.grid, {2, 0, -1}), "minecraft:oak_planks");
  // The far corner: 8 columns from x 2 end at 9, and the third row out is z -3. South is the side
  // of low z, so the terrace grows into negative z.
  EXPECT_EQ(nameAt(built.grid, {9, 0, -3}), "minecraft:oak_planks");
  EXPECT_EQ(nameAt(built.grid, {10, 0, -1}), "air");
  EXPECT_EQ(nameAt(built.grid, {5, 1, -3}), "minecraft:polished_andesite");
  EXPECT_EQ(nameAt(built.grid, {5, 1, -1}), "air");
  // Access of three columns around x 6 through the south wall.
  for (std::int64_t x = 5; x <= 7; ++x) {
    EXPECT_EQ(nameAt(built.grid, {x, 1, 0}), "air");
    EXPECT_TRUE(built.allowedOpenings.contains({x, 2, 0}));
  }
  // The access leaves a gap in the shell without a door block, so the search from every interior
  // seed is expected to get out.
  EXPECT_EQ(validateEnclosure(built).leakingSeeds, built.interiorSeeds);

  // Zero storeys: no slabs or walls, the door from the footprint, the roof on floor 0's ceiling.
  BuildingPlan none = terrace->plan;
  none.floors.count = 0;
  // Removes the terrace, whose access would otherwise cut the wall line and blur what the missing
  // storeys change.
  none.yard.reset();
  const auto bare = BuildingCompiler::compile(none, {}, 1);
  EXPECT_EQ(nameAt(bare.grid, {3, 0, 3}), "air");
  EXPECT_EQ(bare.interiorSeeds.size(), 1U);
  EXPECT_EQ(nameAt(bare.grid, {6, 0, 0}), "air");
  // Heights still follow floor 0 although it is not built, so the roof stays up at y 6 and does
  // not drop to the ground. The door likewise keeps its place at y 1.
  EXPECT_EQ(nameAt(bare.grid, {0, 6, 0}), "minecraft:dark_oak_planks");
  EXPECT_EQ(nameAt(bare.grid, {6, 1, 7}), "minecraft:oak_door");
}

}  // namespace
}  // namespace Tessaria
