/*
 * Checks small block shapes by drawing one block at a time and comparing the resulting quads,
 * material keys and water boxes with values worked out by hand. Most cases go through the
 * dispatcher, with a map of neighbouring blocks where the shape depends on them. Ladder and
 * scaffolding water boxes come from calling the builder directly, and the end rod is also drawn
 * without the dispatcher. Quads are read back in the order they were appended, so checks by index
 * also fix the order in which a builder emits its parts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "java/block_tables.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The water-holding builders' answers, without the dispatcher's water.
WaterRoom waterOf(ShapeBuilder build, std::string_view state) {
  // The mesh is only there to give the builder a sink; it is dropped, and just the water answer is
  // returned.
  MeshData mesh;
  MeshSink sink(mesh);
  WaterRoom water;
  const ShapeInput in{{0, 0, 0}, state, plainBlockName(state), 1, {}};
  build(in, sink, water);
  return water;
}

TEST(Ladder, RailsAgainstTheFacingsBackAndItsWaterBoxes) {
  EXPECT_FALSE(waterOf(buildLadder, "minecraft:ladder[waterlogged=false]").holdsWater);
  const WaterRoom north = waterOf(buildLadder, "minecraft:ladder[facing=north,waterlogged=true]");
  // Two rails and five rungs give one box each.
  ASSERT_EQ(north.boxes.size(), 7U);
  const SixteenthBox first{2, 0, 14.4F, 4, 16, 16};
  // Compared with a tolerance because the bounds are divided by 16, turned and multiplied by 16
  // again.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(north.boxes[0][i], first[i], 1e-4) << i;
  const WaterRoom east = waterOf(buildLadder, "minecraft:ladder[facing=east,waterlogged=true]");
  // The rail's z range of 14.4 to 16 lands on x 0 to 1.6 once the ladder faces east, with the
  // lower bound still stored first.
  EXPECT_NEAR(east.boxes[0][0], 0, 1e-4);
  EXPECT_NEAR(east.boxes[0][3], 1.6F, 1e-4);
  // Without a facing the ladder is drawn as facing north: nothing in front of z 14/16.
  for (const auto& quad : quadsOf(drawBlock("minecraft:ladder")))
    for (const Vec3f& p : quad.corners) EXPECT_GE(p.z, 14.0F / 16 - 1e-5F);
}

TEST(Scaffolding, BoxesWithAndWithoutTheBottomFrame) {
  struct Case {
    std::string_view state;
    std::size_t boxes;
  };
  // The bottom frame accounts for the four extra boxes.
  for (const Case& c : {Case{"minecraft:scaffolding[bottom=false,waterlogged=true]", 20},
                        Case{"minecraft:scaffolding[bottom=true,waterlogged=true]", 24}}) {
    const WaterRoom water = waterOf(buildScaffolding, c.state);
    EXPECT_EQ(water.boxes.size(), c.boxes) << c.state;
    // A lower bound, since a waterlogged block drawn through the dispatcher can bring water quads
    // besides the six of each box.
    EXPECT_EQ(quadsOf(drawBlock(c.state)).size() >= c.boxes * 6, true) << c.state;
  }
  const WaterRoom water =
      waterOf(buildScaffolding, "minecraft:scaffolding[bottom=false,waterlogged=true]");
  // Exact equality works here: scaffolding stores its pixel bounds as they are given, with no
  // turning or scaling. The first box is the pole at the corner x 0, z 0.
  EXPECT_EQ(water.boxes[0], (SixteenthBox{0.1F, 0, 0.1F, 1.9F, 16, 1.9F}));
  EXPECT_FALSE(waterOf(buildScaffolding, "minecraft:scaffolding[waterlogged=false]").holdsWater);
}

// The builder draws the end rods that the partial-block table does not know (the table draws the
// game's model of every shipped state).
TEST(EndRod, PostAlongTheFacingsAxis) {
  struct Case {
    std::string_view state;
    Vec3f min;
    Vec3f max;
  };
  // "down" must match the default upright post, and "west" and "south" stand for the two
  // horizontal axes.
  for (const Case& c :
       {Case{"minecraft:end_rod", {0.375F, 0, 0.375F}, {0.625F, 1, 0.625F}},
        Case{"minecraft:end_rod[facing=down]", {0.375F, 0, 0.375F}, {0.625F, 1, 0.625F}},
        Case{"minecraft:end_rod[facing=west]", {0, 0.375F, 0.375F}, {1, 0.625F, 0.625F}},
        Case{"minecraft:end_rod[facing=south]", {0.375F, 0.375F, 0}, {0.625F, 0.625F, 1}}}) {
    const auto quads = quadsOf(Testing::drawWith(buildEndRod, c.state));
    ASSERT_EQ(quads.size(), 6U) << c.state;
    // Two opposite corners are enough to pin the box: the first quad starts at its minimum, and
    // the third corner of the second quad is its maximum.
    EXPECT_EQ(quads[0].corners[0], c.min) << c.state;
    EXPECT_EQ(quads[1].corners[2], c.max) << c.state;
    // The state is used as the key unchanged, with no preview texture added.
    EXPECT_EQ(quads[0].key, c.state);
  }
}

TEST(Eggs, OneBoxForTurtleAndSnifferEggs) {
  // Four eggs are asked for, yet 24 vertices are the six faces of a single box.
  const MeshData turtle = drawBlock("minecraft:turtle_egg[eggs=4,hatch=2]");
  EXPECT_EQ(turtle.positions.size(), 24U);
  ASSERT_EQ(turtle.submeshes.size(), 1U);
  // The state's own properties stay in the key and the texture is appended after them.
  EXPECT_EQ(turtle.submeshes[0].materialKey.text(),
            "minecraft:turtle_egg[eggs=4,hatch=2,preview_texture=turtle_egg]");
  const auto sniffer = quadsOf(drawBlock("minecraft:sniffer_egg"));
  ASSERT_EQ(sniffer.size(), 6U);
  // Quad 0 is the bottom, quad 1 the top and quad 4 the north side, which ties each texture to its
  // face.
  EXPECT_EQ(sniffer[0].key,
            "minecraft:sniffer_egg[preview_texture=sniffer_egg_not_cracked_bottom]");
  EXPECT_EQ(sniffer[4].key, "minecraft:sniffer_egg[preview_texture=sniffer_egg_not_cracked_north]");
  EXPECT_EQ(sniffer[4].uvs, wholeTexture);
  EXPECT_FLOAT_EQ(sniffer[1].corners[2].y, 14.0F / 16);
}

TEST(SeaPickles, LayoutsAndCrowns) {
  struct Case {
    std::string_view state;
    std::size_t vertices;
  };
  // A missing, zero, negative, empty or malformed count gives one pickle, and 9 is held at four. A
  // pickle has 36 vertices in water and 28 when dry, so the crown is worth 8 vertices, or two
  // quads. Without a waterlogged property the block counts as wet.
  for (const Case& c :
       {Case{"minecraft:sea_pickle", 36}, Case{"minecraft:sea_pickle[pickles=0]", 36},
        Case{"minecraft:sea_pickle[pickles=-2]", 36}, Case{"minecraft:sea_pickle[pickles=]", 36},
        Case{"minecraft:sea_pickle[pickles=2a]", 36},
        Case{"minecraft:sea_pickle[pickles=4,waterlogged=false]", 4 * 28},
        Case{"minecraft:sea_pickle[pickles=9,waterlogged=false]", 4 * 28},
        Case{"minecraft:sea_pickle[pickles=3,waterlogged=true]", 3 * 36}}) {
    // Counted from the indices of each submesh, because the mesh's vertex list also holds those of
    // the water. Six indices stand for four vertices: 54 indices give 36.
    std::size_t vertices = 0;
    for (const auto& submesh : drawBlock(c.state).submeshes)
      if (!submesh.materialKey.text().starts_with("minecraft:water["))
        vertices += submesh.indices.size();
    EXPECT_EQ(vertices / 6 * 4, c.vertices) << c.state;
  }
  const MeshData dry = drawBlock("minecraft:sea_pickle[pickles=4,waterlogged=false]");
  // Each key of the dry block must carry a part after the state, introduced by a bar.
  for (const auto& submesh : dry.submeshes)
    EXPECT_NE(submesh.materialKey.text().find('|'), std::string::npos);
}

TEST(Wire, ArmsByPropertiesOrNeighbours) {
  struct Case {
    std::string_view name;
    std::string_view state;
    StateMap around;
    std::vector<std::array<float, 4>> strips;  // x0, z0, x1, z1
  };
  // Edges of the strips: redstone is 2 pixels wide around the middle and tripwire 1 pixel.
  const float r0 = 7.0F / 16;
  const float r1 = 9.0F / 16;
  const float t0 = 7.5F / 16;
  const float t1 = 8.5F / 16;
  // Strips are listed north, east, south, west, as the builder emits them. The neighbour cases
  // leave the properties out: a bare "redstone_dust" and a wire with properties both connect,
  // while tripwire beside redstone and a hook beside tripwire do not.
  const std::vector<Case> cases{
      {"redstone, no side",
       "minecraft:redstone_wire[east=none,north=none,power=0,south=none,west=none]",
       {},
       {{r0, 0.25F, r1, 0.75F}, {0.25F, r0, 0.75F, r1}}},
      {"redstone, every side",
       "minecraft:redstone_wire[east=side,north=up,south=side,west=side]",
       {},
       {{r0, 0, r1, 0.5F}, {0.5F, r0, 1, r1}, {r0, 0.5F, r1, 1}, {0, r0, 0.5F, r1}}},
      {"tripwire east and west",
       "minecraft:tripwire[east=true,west=true,north=false,south=false]",
       {},
       {{0.5F, t0, 1, t1}, {0, t0, 0.5F, t1}}},
      {"redstone by its neighbours",
       "minecraft:redstone_wire",
       {{{1, 0, 0}, "redstone_dust"},
        {{0, 0, -1}, "minecraft:redstone_wire[power=3]"},
        {{-1, 0, 0}, "minecraft:tripwire"}},
       {{r0, 0, r1, 0.5F}, {0.5F, r0, 1, r1}}},
      {"tripwire next to a hook only",
       "minecraft:tripwire[north=false,south=false]",
       {{{1, 0, 0}, "minecraft:tripwire_hook"}},
       {{t0, 0.25F, t1, 0.75F}, {0.25F, t0, 0.75F, t1}}},
  };
  for (const Case& c : cases) {
    const auto quads = quadsOf(drawBlock(c.state, c.around));
    // Stops at a wrong count, since the loop below indexes both lists together.
    ASSERT_EQ(quads.size(), c.strips.size()) << c.name;
    for (std::size_t i = 0; i < quads.size(); ++i) {
      // Corners 0 and 2 are opposite ends of a strip, so they fix its whole rectangle.
      EXPECT_NEAR(quads[i].corners[0].x, c.strips[i][0], 1e-6) << c.name << " " << i;
      EXPECT_NEAR(quads[i].corners[0].z, c.strips[i][1], 1e-6) << c.name << " " << i;
      EXPECT_NEAR(quads[i].corners[2].x, c.strips[i][2], 1e-6) << c.name << " " << i;
      EXPECT_NEAR(quads[i].corners[2].z, c.strips[i][3], 1e-6) << c.name << " " << i;
      EXPECT_FLOAT_EQ(quads[i].corners[0].y, 1.0F / 64);
    }
  }
  EXPECT_EQ(quadsOf(drawBlock("minecraft:tripwire[east=true]"))[0].key,
            "minecraft:tripwire[east=true,preview=solid_wire,preview_wire_kind=tripwire]|py");
  const auto scaled = quadsOf(drawBlock("minecraft:redstone_wire", {}, {1, 2, 3}, 0.5F));
  // The lift belongs to the cell before scaling: (2 + 1/64) × 0.5 = 1.0078125.
  EXPECT_FLOAT_EQ(scaled[0].corners[0].y, (2 + 1.0F / 64) * 0.5F);
}

TEST(CopperGrate, HidesFacesTowardTheSameGrateAndPaletteBlocks) {
  const std::string grate = "minecraft:copper_grate[waterlogged=false]";
  struct Case {
    std::string_view neighbour;
    bool hidden;
  };
  // The neighbour sits on the +x side. A missing namespace or a different waterlogged value does
  // not matter, but the waxed grate is another block and leaves the face visible. Planks hide it
  // as a palette block; glass and leaves do not.
  for (const Case& c :
       {Case{"copper_grate", true}, Case{"minecraft:copper_grate[waterlogged=true]", true},
        Case{"minecraft:waxed_copper_grate", false}, Case{"minecraft:acacia_planks", true},
        Case{"minecraft:glass", false}, Case{"minecraft:oak_leaves", false}}) {
    const auto quads = quadsOf(drawBlock(grate, {{{1, 0, 0}, std::string(c.neighbour)}}));
    std::size_t grateFaces = 0;
    bool east = false;
    for (const auto& quad : quads) {
      // Keeps the count to quads whose key begins with the grate's own state.
      if (!quad.key.starts_with(grate)) continue;
      ++grateFaces;
      east = east || quad.key.ends_with("|px");
    }
    // The total shows that only one face went, and the check after it that it was the one towards
    // the neighbour.
    EXPECT_EQ(grateFaces, c.hidden ? 5U : 6U) << c.neighbour;
    EXPECT_EQ(east, !c.hidden) << c.neighbour;
  }
  // A waterlogged grate is filled with water.
  bool water = false;
  for (const auto& submesh : drawBlock("minecraft:copper_grate[waterlogged=true]").submeshes)
    water = water || submesh.materialKey.text().starts_with("minecraft:water[");
  EXPECT_TRUE(water);
}

TEST(Grindstone, WoodRimAndSidesTurnedByAttachment) {
  const auto floor = quadsOf(drawBlock("minecraft:grindstone"));
  // 18 quads of wood, 8 of rim and 6 of flat sides.
  ASSERT_EQ(floor.size(), 32U);
  // The first rim face follows the wood. It runs from the top of the wheel to the next corner 45
  // degrees on: y = 10 + 6 cos 45° = 14.2426 and z = 8 + 6 sin 45° = 12.2426. Its normal lies
  // halfway, at 22.5 degrees, hence 0.9239 and 0.3827. Corners 0 and 2 are checked because turning
  // a quad never moves them.
  const auto& rim = floor[18];
  EXPECT_TRUE(rim.key.ends_with("preview_texture=tessaria_grindstone_rim]")) << rim.key;
  EXPECT_NEAR(rim.corners[0].x * 16, 4, 1e-4);
  EXPECT_NEAR(rim.corners[0].y * 16, 16, 1e-4);
  EXPECT_NEAR(rim.corners[2].y * 16, 14.2426F, 1e-3);
  EXPECT_NEAR(rim.corners[2].z * 16, 12.2426F, 1e-3);
  EXPECT_NEAR(rim.normal.y, 0.9239F, 1e-4);
  EXPECT_NEAR(rim.normal.z, 0.3827F, 1e-4);

  const auto wall = quadsOf(drawBlock("minecraft:grindstone[face=wall,facing=east]"));
  ASSERT_EQ(wall.size(), 32U);
  // On a wall facing east the wheel's axis lies along z. The side built at x 4 comes first and
  // ends up facing -z, the one at x 12 facing +z.
  for (std::size_t i = 26; i < 32; ++i) {
    EXPECT_NEAR(std::abs(wall[i].normal.z), 1, 1e-5) << i;
    EXPECT_NEAR(wall[i].normal.z, i < 29 ? -1 : 1, 1e-5) << i;
  }
  const auto ceiling = quadsOf(drawBlock("minecraft:grindstone[face=ceiling,facing=south]"));
  float lowest = 1;
  // Only the wood is measured; the wheel's quads start at 18.
  for (std::size_t i = 0; i < 18; ++i)
    for (const Vec3f& p : ceiling[i].corners) lowest = std::min(lowest, p.y);
  EXPECT_NEAR(lowest * 16, 4, 1e-4);  // the axle reaches 12 pixels down from the ceiling
}

TEST(Propagule, StandingAndHangingByAge) {
  struct Case {
    std::string_view state;
    std::size_t quads;
    float stemBottom;  // pixels; the lowest corner
  };
  // Without "hanging" the plant stands and reaches the floor. Ages that are negative or not a
  // number give the same two short sheets as age 0, "+2" is read as 2, and 9 reaches down to the
  // bottom of the cell.
  for (const Case& c : {Case{"minecraft:mangrove_propagule", 4, 0},
                        Case{"minecraft:mangrove_propagule[hanging=true,age=0]", 2, 13},
                        Case{"minecraft:mangrove_propagule[hanging=true,age=-1]", 2, 13},
                        Case{"minecraft:mangrove_propagule[hanging=true,age=x]", 2, 13},
                        Case{"minecraft:mangrove_propagule[hanging=true,age=+]", 2, 13},
                        Case{"minecraft:mangrove_propagule[hanging=true,age=+2]", 4, 7},
                        Case{"minecraft:mangrove_propagule[hanging=true,age=9]", 4, 0}}) {
    // Each sheet is followed by its back.
    const auto quads = Testing::frontsOfTwoSided(quadsOf(drawBlock(c.state)));
    // Counts sheets, not quads: the mesh holds twice as many because of the backs.
    ASSERT_EQ(quads.size(), c.quads) << c.state;
    float lowest = 1;
    for (const auto& quad : quads)
      for (const Vec3f& p : quad.corners) lowest = std::min(lowest, p.y);
    EXPECT_NEAR(lowest * 16, c.stemBottom, 1e-4) << c.state;
  }
  // Normals come from the winding whatever the scale.
  const auto small = Testing::frontsOfTwoSided(
      quadsOf(drawBlock("minecraft:mangrove_propagule[hanging=true,age=1]", {}, {0, 0, 0}, 0.1F)));
  // The diagonal sheet must keep a normal of length 1. At scale 0.1 the cross product of its edges
  // is a hundredth of its full size, so a missing or skipped normalisation would show here.
  EXPECT_NEAR(small[2].normal.x, 0.70710677F, 1e-5);
  EXPECT_NEAR(small[2].normal.z, -0.70710677F, 1e-5);
}

// The conduit shows its inactive, active or open model by the water around it and the prismarine
// frame.
TEST(Conduit, ModelFollowsWaterAndFrame) {
  const std::string conduit = "minecraft:conduit[waterlogged=true]";
  const auto& models = conduitModels();
  ASSERT_FALSE(models.empty());
  // Builds surroundings for a conduit at the origin: 27 cells of water, then one flat ring of
  // prismarine and two upright ones as requested. The water at the centre is replaced when
  // `drawBlock` puts the conduit there.
  const auto frame = [](bool ring, bool walls) {
    StateMap around;
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) around[{dx, dy, dz}] = "minecraft:water";
    for (std::int64_t a = -2; a <= 2; ++a)
      for (std::int64_t b = -2; b <= 2; ++b) {
        // Keeps only the outline of the 5 × 5 square, 16 cells per ring. The rings cross at six
        // cells, which are written twice but count once, giving 42 for the whole frame.
        if (std::max(std::abs(a), std::abs(b)) != 2) continue;
        if (ring) around[{a, 0, b}] = "minecraft:prismarine";
        if (walls) {
          around[{a, b, 0}] = "minecraft:prismarine";
          around[{0, a, b}] = "minecraft:prismarine";
        }
      }
    return around;
  };
  struct Case {
    std::string_view what;
    StateMap around;
    std::string_view model;
  };
  // The cases sit right on the limits: 16 frame cells are just enough for "active" and 42 for
  // "open".
  const std::vector<Case> cases{
      {"dry", {}, "inactive"},
      {"in water without frame", frame(false, false), "inactive"},
      {"one ring", frame(true, false), "active"},
      {"whole frame", frame(true, true), "open"},
  };
  for (const Case& c : cases) {
    const MeshData mesh = Testing::drawBlock(conduit, c.around);
    MeshData expected;
    const auto found = models.find(c.model);
    // The search result is dereferenced next, so a missing model must end the test here.
    ASSERT_NE(found, models.end()) << c.model;
    TessariaBlockMesh::appendModelBoxes(found->second, expected, conduit, 0, 0, 0, 1);
    // The waterlogged conduit may add water after the model, so only the leading vertices are
    // compared. The size check also keeps `std::equal` from reading past the end of the drawn
    // mesh.
    ASSERT_GE(mesh.positions.size(), expected.positions.size()) << c.what;
    EXPECT_TRUE(
        std::equal(expected.positions.begin(), expected.positions.end(), mesh.positions.begin()))
        << c.what;
  }
}

}  // namespace
}  // namespace Tessaria
