#include "meshing/shapes/dispatcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The kind numbers the classifier never gives: culled cubes.
const std::set<int> standInKinds{17, 80};

TEST(ShapeDispatcher, EveryKindHasARouteAndOnlyTheUnusedNumbersStandIn) {
  for (int number = 0; number < 100; ++number) {
    const ShapeRoute& route = shapeRoute(static_cast<RenderKind>(number));
    EXPECT_NE(route.build, nullptr) << number;
    EXPECT_EQ(route.standIn, standInKinds.contains(number)) << number;
  }
}

TEST(ShapeDispatcher, RodsOfTheFenceKindAreRodsNotCubes) {
  // A rod name no other rule takes: a post two pixels thick along its facing, with a knob.
  const MeshData rod = drawBlock("minecraft:made_up_rod[facing=east]");
  ASSERT_FALSE(rod.positions.empty());
  float lowY = 1, highY = 0;
  for (const Vec3f& p : rod.positions) {
    lowY = std::min(lowY, p.y);
    highY = std::max(highY, p.y);
  }
  EXPECT_NEAR(lowY, 6.0F / 16, 1e-6F);
  EXPECT_NEAR(highY, 10.0F / 16, 1e-6F);
}

TEST(ShapeDispatcher, NothingToDrawLeavesTheMeshAlone) {
  MeshData mesh;
  renderSpecialBlocks({}, mesh, nullptr, nullptr, 1);
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.submeshes.empty());
}

TEST(ShapeDispatcher, UnusableScalesDrawAtOne) {
  const MeshData one = drawBlock("minecraft:end_rod");
  for (const float scale : {0.0F, -1.0F, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(drawBlock("minecraft:end_rod", {}, {0, 0, 0}, scale).positions, one.positions)
        << scale;
}

TEST(ShapeDispatcher, GlassEnclosedByGlassDrawsNothingAndAloneDrawsItsFacesInOrder) {
  StateMap around;
  const std::array<V3i, 6> sides{V3i{1, 0, 0},  V3i{-1, 0, 0}, V3i{0, 1, 0},
                                 V3i{0, -1, 0}, V3i{0, 0, 1},  V3i{0, 0, -1}};
  const std::array<std::string, 6> glass{"minecraft:glass",        "glass",
                                         "minecraft:tinted_glass", "minecraft:red_stained_glass",
                                         "minecraft:glass",        "minecraft:glass"};
  for (std::size_t i = 0; i < sides.size(); ++i) around[sides[i]] = glass[i];
  EXPECT_TRUE(drawBlock("minecraft:glass", around).positions.empty());

  around[{1, 0, 0}] = "minecraft:stone";
  const auto towardStone = quadsOf(drawBlock("minecraft:glass", around));
  ASSERT_EQ(towardStone.size(), 1U);
  EXPECT_EQ(towardStone[0].key, "minecraft:glass|px");

  const MeshData alone = drawBlock("minecraft:glass");
  std::vector<std::string> keys;
  for (const auto& quad : quadsOf(alone)) keys.push_back(quad.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"minecraft:glass|ny", "minecraft:glass|py",
                                            "minecraft:glass|nx", "minecraft:glass|px",
                                            "minecraft:glass|nz", "minecraft:glass|pz"}));
  EXPECT_EQ(alone.submeshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(ShapeDispatcher, WaterCellsShareNoInnerFacesButKeepTheFaceTowardGlass) {
  StateMap around{{{1, 0, 0}, "minecraft:water"}, {{-1, 0, 0}, "minecraft:glass"}};
  const auto quads = quadsOf(drawBlock("minecraft:water", around));
  for (const auto& quad : quads) EXPECT_NE(quad.key.substr(quad.key.find('|')), "|px");
  EXPECT_TRUE(std::any_of(quads.begin(), quads.end(),
                          [](const Testing::Quad& q) { return q.key.ends_with("|nx"); }));
}

TEST(ShapeDispatcher, InvisibleBlocksDrawOnlyTheirWater) {
  EXPECT_TRUE(drawBlock("minecraft:barrier").positions.empty());
  const MeshData lit = drawBlock("minecraft:light[level=15,waterlogged=true]");
  ASSERT_FALSE(lit.submeshes.empty());
  for (const auto& submesh : lit.submeshes)
    EXPECT_TRUE(submesh.materialKey.text().starts_with("minecraft:water["))
        << submesh.materialKey.text();
}

// The water of a water-holding block is the whole water block, as the game draws it: only the
// faces that an opaque full face of a slab or a stair covers are left out.
TEST(ShapeDispatcher, WaterloggedBlocksHoldWholeWater) {
  struct Case {
    std::string_view state;
    std::set<std::string> faces;
  };
  const std::set<std::string> all{"py", "ny", "nx", "px", "nz", "pz"};
  const std::vector<Case> cases{
      {"minecraft:ladder[facing=north,waterlogged=true]", all},
      {"minecraft:ladder[facing=north,waterlogged=false]", {}},
      {"minecraft:glass_pane[east=true,north=false,south=false,west=true,waterlogged=true]", all},
      {"minecraft:oak_fence[east=true,north=true,south=false,west=false,waterlogged=true]", all},
      {"minecraft:candle[candles=4,lit=false,waterlogged=true]", all},
      {"minecraft:pointed_dripstone[thickness=tip,vertical_direction=up,waterlogged=true]", all},
      {"minecraft:sea_pickle[pickles=1,waterlogged=true]", all},
      // A closed trapdoor's full face is see-through: its water shows whole.
      {"minecraft:oak_trapdoor[facing=north,half=bottom,open=false,waterlogged=true]", all},
      {"minecraft:mangrove_roots[waterlogged=true]", all},
      {"minecraft:oak_sign[rotation=4,waterlogged=true]", all},
      {"minecraft:oak_sign[rotation=0,waterlogged=false]", {}},
      {"minecraft:oak_hanging_sign[attached=false,rotation=0,waterlogged=true]", all},
      {"minecraft:daylight_detector[inverted=false,power=0,preview_bedrock_water=true]", all},
      {"minecraft:daylight_detector[inverted=false,power=0]", {}},
      {"minecraft:stone_slab[type=bottom,waterlogged=true]", {"py", "nx", "px", "nz", "pz"}},
      {"minecraft:oak_slab[type=top,waterlogged=true]", {"ny", "nx", "px", "nz", "pz"}},
      {"minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=true]",
       {"py", "nx", "nz", "pz"}},
  };
  for (const Case& c : cases) {
    const MeshData mesh = drawBlock(c.state);
    std::set<std::string> faces;
    std::size_t quads = 0;
    for (const auto& quad : quadsOf(mesh)) {
      if (!quad.key.starts_with("minecraft:water[")) continue;
      ++quads;
      faces.insert(quad.key.substr(quad.key.rfind('|') + 1));
      // Whole faces of the cell: every corner on the cell's bounds along the face's tangents.
      for (const Vec3f& p : quad.corners)
        for (const float v : {p.x, p.z})
          if (std::abs(quad.normal.y) > 0.5F) {
            EXPECT_TRUE(std::abs(v) < 1e-3F || std::abs(v - 1) < 1e-3F) << c.state;
          }
    }
    EXPECT_EQ(faces, c.faces) << c.state;
    EXPECT_EQ(quads, c.faces.size()) << c.state;
  }
}

TEST(ShapeDispatcher, DaylightDetectorIsALowCulledSlab) {
  const auto detector = quadsOf(drawBlock("minecraft:daylight_detector[power=0]"));
  ASSERT_EQ(detector.size(), 6U);
  EXPECT_FLOAT_EQ(detector[1].corners[0].y, 0.375F);
}

// Blocks whose shapes depend on their neighbours but are drawn once per state and neighbour
// summary and copied: the copies equal what the builder draws in place.
TEST(ShapeDispatcher, CopiedNeighbourShapesMatchTheirBuildersInPlace) {
  using Blocks = std::vector<std::pair<V3i, std::string>>;
  const std::vector<Blocks> cases{
      // A bed, foot and head.
      {{{4, 2, -7}, "minecraft:red_bed[facing=south,occupied=false,part=foot]"},
       {{4, 2, -6}, "minecraft:red_bed[facing=south,occupied=false,part=head]"}},
      // Two feet end to end, a head without a foot, a bed that takes its facing from another.
      {{{0, 0, 0}, "minecraft:blue_bed[facing=east,part=foot]"},
       {{1, 0, 0}, "minecraft:blue_bed[facing=east,part=foot]"},
       {{0, 0, 3}, "minecraft:blue_bed[facing=north,part=head]"},
       {{5, 0, 5}, "minecraft:lime_bed[part=foot]"},
       {{5, 0, 4}, "minecraft:lime_bed[facing=west,part=head]"}},
      // Chests pairing by their neighbours, a single one and an ender chest beside them.
      {{{0, 0, 0}, "minecraft:chest[facing=north]"},
       {{1, 0, 0}, "minecraft:chest[facing=north]"},
       {{0, 0, 1}, "minecraft:trapped_chest[facing=east,type=single]"},
       {{3, 0, 0}, "minecraft:ender_chest[facing=south]"},
       {{4, 0, 0}, "minecraft:chest[facing=west,type=left]"}},
  };
  for (const Blocks& blocks : cases) {
    StateMap map;
    std::vector<SpecialEntry> entries;
    for (const auto& [cell, state] : blocks) {
      map[cell] = state;
      entries.push_back({cell, BlockID(state)});
    }
    MeshData copied;
    renderSpecialBlocks(entries, copied, &map, nullptr, 1);
    MeshData direct;
    {
      MeshSink sink(direct);
      for (const auto& [cell, state] : blocks) {
        WaterRoom water;
        shapeRoute(renderKind(state))
            .build({cell, state, plainBlockName(state), 1, NeighbourLookup(&map, nullptr)}, sink,
                   water);
      }
    }
    EXPECT_FALSE(copied.positions.empty()) << blocks.front().second;
    EXPECT_EQ(copied.positions, direct.positions) << blocks.front().second;
    EXPECT_EQ(copied.uvs, direct.uvs) << blocks.front().second;
    EXPECT_EQ(copied.normals, direct.normals) << blocks.front().second;
    EXPECT_EQ(copied.submeshes, direct.submeshes) << blocks.front().second;
  }
}

}  // namespace
}  // namespace Tessaria
