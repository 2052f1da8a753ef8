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

TEST(ShapeDispatcher, WaterloggedBuildersGetWaterAroundTheirSolidParts) {
  // A waterlogged ladder keeps its rails dry; the water is cut around them, so some of it is
  // no longer whole quads, and none of it lies inside a rail.
  const MeshData ladder = drawBlock("minecraft:ladder[facing=north,waterlogged=true]");
  bool water = false;
  for (const auto& submesh : ladder.submeshes) {
    if (!submesh.materialKey.text().starts_with("minecraft:water[")) continue;
    water = true;
    for (const std::uint32_t index : submesh.indices) {
      const Vec3f p = ladder.positions[index];
      const bool insideRail =
          p.x > 2.0F / 16 + 1e-4F && p.x < 4.0F / 16 - 1e-4F && p.z > 14.4F / 16 + 1e-4F;
      EXPECT_FALSE(insideRail) << p.x << " " << p.y << " " << p.z;
    }
  }
  EXPECT_TRUE(water);
  const MeshData dry = drawBlock("minecraft:ladder[facing=north,waterlogged=false]");
  for (const auto& submesh : dry.submeshes)
    EXPECT_FALSE(submesh.materialKey.text().starts_with("minecraft:water["))
        << submesh.materialKey.text();
}

TEST(ShapeDispatcher, DaylightDetectorIsALowCulledSlab) {
  const auto detector = quadsOf(drawBlock("minecraft:daylight_detector[power=0]"));
  ASSERT_EQ(detector.size(), 6U);
  EXPECT_FLOAT_EQ(detector[1].corners[0].y, 0.375F);
}

// Water of special blocks in Bedrock water and of waterlogged signs stays out of their solid
// parts: no water corner lies inside the part (in sixteenths, a little shrunk).
TEST(ShapeDispatcher, WaterOverlayKeepsOutOfSolidParts) {
  struct Case {
    std::string_view state;
    bool water;
    std::array<float, 6> solid;
  };
  const std::vector<Case> cases{
      {"minecraft:daylight_detector[inverted=false,power=0,preview_bedrock_water=true]",
       true,
       {0, 0, 0, 16, 6, 16}},
      {"minecraft:daylight_detector[inverted=false,power=0]", false, {}},
      {"minecraft:oak_sign[rotation=0,waterlogged=true]",
       true,
       {7.3333F, 0, 7.3333F, 8.6667F, 9.3333F, 8.6667F}},
      {"minecraft:oak_sign[rotation=0,waterlogged=true]",
       true,
       {0, 9.3333F, 7.3333F, 16, 17.3333F, 8.6667F}},
      // A quarter turn: the board runs along z (slivers of no width may stay at the cell's sides,
      // where the turned box's edge runs a float step off the side).
      {"minecraft:oak_sign[rotation=4,waterlogged=true]",
       true,
       {7.3333F, 9.3333F, 0.05F, 8.6667F, 16, 15.95F}},
      {"minecraft:oak_sign[rotation=0,waterlogged=false]", false, {}},
      {"minecraft:oak_hanging_sign[attached=false,rotation=0,waterlogged=true]",
       true,
       {1, 0, 7, 15, 10, 9}},
  };
  for (const Case& c : cases) {
    const MeshData mesh = drawBlock(c.state);
    bool water = false;
    std::size_t inside = 0;
    // A little inside the part, except on the cell's sides, where the water hugs the cell.
    std::array<float, 6> bounds;
    for (std::size_t k = 0; k < 3; ++k) {
      bounds[k] = c.solid[k] <= 0 ? -1 : c.solid[k] + 0.05F;
      bounds[k + 3] = c.solid[k + 3] >= 16 ? 17 : c.solid[k + 3] - 0.05F;
    }
    const auto isInside = [&bounds](const Vec3f& p) {
      return p.x * 16 > bounds[0] && p.x * 16 < bounds[3] && p.y * 16 > bounds[1] &&
             p.y * 16 < bounds[4] && p.z * 16 > bounds[2] && p.z * 16 < bounds[5];
    };
    for (const auto& submesh : mesh.submeshes) {
      if (!submesh.materialKey.text().starts_with("minecraft:water[")) continue;
      water = true;
      // Points spread over every triangle, its corners among them.
      for (std::size_t k = 0; k + 3 <= submesh.indices.size(); k += 3) {
        const Vec3f a = mesh.positions[submesh.indices[k]];
        const Vec3f b = mesh.positions[submesh.indices[k + 1]];
        const Vec3f d = mesh.positions[submesh.indices[k + 2]];
        for (int i = 0; i <= 10; ++i)
          for (int j = 0; i + j <= 10; ++j) {
            const float u = static_cast<float>(i) / 10;
            const float v = static_cast<float>(j) / 10;
            const Vec3f p{a.x + u * (b.x - a.x) + v * (d.x - a.x),
                          a.y + u * (b.y - a.y) + v * (d.y - a.y),
                          a.z + u * (b.z - a.z) + v * (d.z - a.z)};
            if (isInside(p)) ++inside;
          }
      }
    }
    EXPECT_EQ(water, c.water) << c.state;
    EXPECT_EQ(inside, 0U) << c.state;
  }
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
