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

// Blocks drawn from the game's models in the partial-block table: the heavy core and the dried
// ghast in their own size, the mangrove roots as a whole cut-out cube, the honey and slime blocks
// as a shell around an inner body; each holds its water whole when waterlogged.
TEST(ShapeDispatcher, ModelledBlocksTakeTheGamesShapes) {
  struct Case {
    std::string_view state;
    std::array<float, 6> bounds;  // sixteenths
    std::string_view texture;
  };
  const std::vector<Case> cases{
      {"minecraft:heavy_core[waterlogged=false]", {4, 0, 4, 12, 8, 12}, "heavy_core"},
      // The body is 10 pixels wide and high; the tentacles reach out to the cell's sides and
      // back, none to the front it faces.
      {"minecraft:dried_ghast[facing=north,hydration=0,waterlogged=false]",
       {0, 0, 3, 16, 10, 16},
       "dried_ghast_hydration_0_tentacles"},
      {"minecraft:mangrove_roots[waterlogged=false]", {0, 0, 0, 16, 16, 16}, "mangrove_roots_side"},
      {"minecraft:honey_block", {0, 0, 0, 16, 16, 16}, "honey_block_side"},
      {"minecraft:slime_block", {0, 0, 0, 16, 16, 16}, "slime_block"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderKind(c.state), RenderKind::modelBoxes) << c.state;
    const MeshData mesh = drawBlock(c.state);
    ASSERT_FALSE(mesh.positions.empty()) << c.state;
    std::array<float, 6> bounds{16, 16, 16, 0, 0, 0};
    for (const Vec3f& p : mesh.positions) {
      const std::array<float, 3> q{p.x * 16, p.y * 16, p.z * 16};
      for (std::size_t k = 0; k < 3; ++k) {
        bounds[k] = std::min(bounds[k], q[k]);
        bounds[k + 3] = std::max(bounds[k + 3], q[k]);
      }
    }
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(bounds[k], c.bounds[k], 0.01F) << c.state;
    bool texture = false;
    for (const auto& submesh : mesh.submeshes)
      texture = texture || Testing::previewTexture(submesh.materialKey.text()) == c.texture;
    EXPECT_TRUE(texture) << c.state;
  }
  // Honey and slime: the inner body and the shell around it, told apart for their materials.
  for (const std::string_view state : {"minecraft:honey_block", "minecraft:slime_block"}) {
    std::set<std::string> layers;
    for (const auto& submesh : drawBlock(state).submeshes) {
      const std::string key = submesh.materialKey.text();
      if (key.find("preview_layer=inner") != std::string::npos) layers.insert("inner");
      if (key.find("preview_layer=outer") != std::string::npos) layers.insert("outer");
    }
    EXPECT_EQ(layers, (std::set<std::string>{"inner", "outer"})) << state;
  }
  for (const std::string_view state : {"minecraft:heavy_core[waterlogged=true]",
                                       "minecraft:dried_ghast[facing=east,waterlogged=true]",
                                       "minecraft:mangrove_roots[waterlogged=true]"}) {
    std::size_t water = 0;
    for (const auto& quad : quadsOf(drawBlock(state)))
      water += quad.key.starts_with("minecraft:water[");
    EXPECT_EQ(water, 6U) << state;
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
