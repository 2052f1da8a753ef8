#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

std::set<std::string> keySet(const MeshData& mesh) {
  std::set<std::string> keys;
  for (const auto& submesh : mesh.submeshes) keys.insert(submesh.materialKey.text());
  return keys;
}

// The quads of the block at `cell` when `states` are drawn together.
std::vector<Testing::Quad> quadsAt(const StateMap& states, const V3i& cell) {
  MeshData mesh;
  std::vector<SpecialEntry> entries{{cell, BlockID::fromRaw(states.at(cell))}};
  renderSpecialBlocks(entries, mesh, &states, nullptr, 1);
  return quadsOf(mesh);
}

bool hasQuadOnPlane(const std::vector<Testing::Quad>& quads, int axis, float at) {
  return std::any_of(quads.begin(), quads.end(), [&](const Testing::Quad& q) {
    return std::all_of(q.corners.begin(), q.corners.end(), [&](const Vec3f& p) {
      const float v = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
      return std::abs(v - at) < 1e-5F;
    });
  });
}

TEST(Panes, PostArmsAndEndFacesByConnection) {
  const auto lone = quadsOf(drawBlock("minecraft:glass_pane"));
  EXPECT_EQ(lone.size(), 6U);
  for (const auto& quad : lone)
    EXPECT_TRUE(quad.key.starts_with("minecraft:glass[preview_texture=glass]|")) << quad.key;
  EXPECT_EQ(quadsOf(drawBlock("minecraft:red_stained_glass_pane")).front().key,
            "minecraft:red_stained_glass[preview_texture=glass]|ny");

  // A north arm from the state alone: drawn with its end face, nothing stands there.
  const auto north = quadsOf(drawBlock("minecraft:glass_pane[north=true]"));
  EXPECT_EQ(north.size(), 2U + 5 + 3);
  EXPECT_TRUE(hasQuadOnPlane(north, 2, 0));

  // Two panes of a kind side by side leave out the end faces between them; a pane of another
  // kind keeps them.
  StateMap pair{{{0, 0, 0}, "minecraft:glass_pane"}, {{1, 0, 0}, "minecraft:glass_pane"}};
  const auto west = quadsAt(pair, {0, 0, 0});
  EXPECT_EQ(west.size(), 2U + 5 - 1 + 3);
  EXPECT_FALSE(hasQuadOnPlane(west, 0, 1));
  StateMap mixed{{{0, 0, 0}, "minecraft:white_stained_glass_pane"},
                 {{1, 0, 0}, "minecraft:glass_pane"}};
  EXPECT_TRUE(hasQuadOnPlane(quadsAt(mixed, {0, 0, 0}), 0, 1));
  // An explicit "false" wins over a neighbour that would connect.
  StateMap refused{{{0, 0, 0}, "minecraft:glass_pane[east=false]"},
                   {{1, 0, 0}, "minecraft:glass_pane"}};
  EXPECT_EQ(quadsAt(refused, {0, 0, 0}).size(), 6U);
}

TEST(Panes, QuadListsByMask) {
  struct Case {
    std::string_view state;
    std::size_t quads;
  };
  for (const Case& c :
       {Case{"minecraft:glass_pane[north=true,south=true]", 2 + 10 + 2},
        Case{"minecraft:glass_pane[north=true,east=true,south=true,west=true]", 2 + 20},
        Case{"minecraft:glass_pane[north=True]", 6}})
    EXPECT_EQ(quadsOf(drawBlock(c.state)).size(), c.quads) << c.state;
  // The post's top keeps u = x, v = z.
  const auto top = quadsOf(drawBlock("minecraft:glass_pane"))[1];
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(top.uvs[k].x, top.corners[k].x, 1e-6);
    EXPECT_NEAR(top.uvs[k].y, top.corners[k].z, 1e-6);
  }
}

TEST(Bars, CentreArmsKeysAndWaterBoxes) {
  const MeshData lone = drawBlock("minecraft:iron_bars");
  EXPECT_EQ(quadsOf(lone).size(), 96U);
  EXPECT_EQ(lone.submeshes.size(), 12U);
  EXPECT_TRUE(keySet(lone).contains("minecraft:iron_bars[preview_texture=tessaria_sign_metal]|py"));
  EXPECT_TRUE(
      keySet(lone).contains("minecraft:iron_bars[preview_texture=tessaria_fence_oak_metal]|nx"));
  struct Metal {
    std::string_view state;
    std::string_view stage;
  };
  for (const Metal& m :
       {Metal{"minecraft:exposed_copper_bars", "exposed"},
        Metal{"minecraft:waxed_copper_bars", "fresh"}, Metal{"minecraft:copper_bars", "fresh"},
        Metal{"minecraft:waxed_oxidized_copper_bars", "oxidized"}}) {
    const std::string plate = std::string(m.state.substr(0, m.state.find('['))) +
                              "[preview_texture=tessaria_golem_" + std::string(m.stage) +
                              "_plate]|py";
    EXPECT_TRUE(keySet(drawBlock(m.state)).contains(plate)) << m.state;
  }

  // East arm: 14 boxes and a ring of four bars of six faces; the end post at x 15.5 to 16.
  const auto east = quadsOf(drawBlock("minecraft:iron_bars[east=true]"));
  EXPECT_EQ(east.size(), 96U + 14 * 6 + 24);
  EXPECT_TRUE(hasQuadOnPlane(east, 0, 1));
  EXPECT_TRUE(hasQuadOnPlane(east, 0, 15.5F / 16));
  const auto north = quadsOf(drawBlock("minecraft:iron_bars[north=true]"));
  EXPECT_TRUE(hasQuadOnPlane(north, 2, 0));
  EXPECT_TRUE(hasQuadOnPlane(north, 2, 0.5F / 16));
  EXPECT_EQ(quadsOf(drawBlock("minecraft:iron_bars[east=True]")).size(), 96U);
  std::size_t ring = 0;
  for (const auto& quad : east) ring += quad.key.ends_with("|bars");
  EXPECT_EQ(ring, 24U);

  const WaterRoom water =
      Testing::waterOf(buildBars, "minecraft:iron_bars[east=true,waterlogged=true]", true);
  EXPECT_TRUE(water.holdsWater);
  ASSERT_EQ(water.boxes.size(), 16U + 14);
  EXPECT_EQ(water.boxes[0], (SixteenthBox{7.5F, 0, 7.5F, 8.5F, 16, 8.5F}));
  const WaterRoom dry = Testing::waterOf(buildBars, "minecraft:iron_bars");
  EXPECT_FALSE(dry.holdsWater);
  EXPECT_TRUE(dry.boxes.empty());
}

std::size_t dowels(const MeshData& mesh) {
  std::size_t n = 0;
  for (const auto& quad : quadsOf(mesh))
    n += quad.key.find("tessaria_fence_oak_dowel") != std::string::npos;
  return n;
}

TEST(Fences, TimberAndDowelsByConnection) {
  struct Case {
    std::string_view state;
    std::size_t dowels;
  };
  for (const Case& c :
       {Case{"minecraft:oak_fence", 0}, Case{"minecraft:oak_fence[north=true,south=true]", 4},
        Case{"minecraft:oak_fence[east=true]", 4},
        Case{"minecraft:oak_fence[north=true,east=true,south=true,west=true]", 8},
        Case{"minecraft:spruce_fence[north=true,east=true]", 0}})
    EXPECT_EQ(dowels(drawBlock(c.state)), c.dowels) << c.state;
  // The timber textures follow the wood; a fence without a tinted wood keeps its own texture.
  for (const auto& key : keySet(drawBlock("minecraft:spruce_fence")))
    EXPECT_TRUE(key.starts_with("minecraft:spruce_fence[preview_texture=tessaria_fence_spruce_"))
        << key;
  for (const auto& key : keySet(drawBlock("minecraft:nether_brick_fence")))
    EXPECT_TRUE(key.starts_with("minecraft:nether_brick_fence|")) << key;
  for (const auto& key : keySet(drawBlock("minecraft:bamboo_fence")))
    EXPECT_NE(key.find("tessaria_scaffold_"), std::string::npos) << key;
  // Dowels of a north–south fence lie on the west and east faces, just outside the post.
  const auto quads = quadsOf(drawBlock("minecraft:oak_fence[north=true]"));
  EXPECT_TRUE(hasQuadOnPlane(quads, 0, 5.99F / 16));
  EXPECT_TRUE(hasQuadOnPlane(quads, 0, 10.01F / 16));
  // A neighbour fence connects by the fence rule.
  StateMap row{{{0, 0, 0}, "minecraft:oak_fence"}, {{0, 0, -1}, "minecraft:oak_fence"}};
  std::size_t joined = 0;
  for (const auto& quad : quadsAt(row, {0, 0, 0}))
    joined += quad.key.find("tessaria_fence_oak_dowel") != std::string::npos;
  EXPECT_EQ(joined, 4U);
}

TEST(FenceGates, OakFittings) {
  const auto metal = [](std::string_view state) {
    std::vector<Testing::Quad> quads;
    for (const auto& quad : quadsOf(drawBlock(state)))
      if (quad.key.find("tessaria_fence_oak_metal") != std::string::npos) quads.push_back(quad);
    return quads;
  };
  const auto closed = metal("minecraft:oak_fence_gate");
  EXPECT_EQ(closed.size(), 9U * 6);
  // Facing north by default: the latch at x 7 to 9 after the half turn.
  const auto latch = std::vector<Testing::Quad>(closed.end() - 6, closed.end());
  for (const auto& quad : latch)
    for (const Vec3f& p : quad.corners) {
      EXPECT_GE(p.x, 7.0F / 16 - 1e-5F);
      EXPECT_LE(p.x, 9.0F / 16 + 1e-5F);
    }
  const auto low = metal("minecraft:oak_fence_gate[in_wall=true]");
  ASSERT_EQ(low.size(), closed.size());
  for (std::size_t i = 0; i < low.size(); ++i)
    EXPECT_NEAR(low[i].corners[0].y, closed[i].corners[0].y - 3.0F / 16, 1e-5);
  const auto open = metal("minecraft:oak_fence_gate[facing=south,open=true]");
  for (std::size_t i = open.size() - 6; i < open.size(); ++i)
    for (const Vec3f& p : open[i].corners) EXPECT_GE(p.x, 13.96F / 16 - 1e-5F);
  EXPECT_TRUE(metal("minecraft:birch_fence_gate").empty());
  // Every fitting face is wound outward from its box.
  for (const auto& quad : closed) {
    const Vec3f& a = quad.corners[0];
    const Vec3f& b = quad.corners[1];
    const Vec3f& c = quad.corners[2];
    const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3f v{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    EXPECT_GT(n.x * quad.normal.x + n.y * quad.normal.y + n.z * quad.normal.z, 0);
  }
}

TEST(Walls, PostAndArmsFromTheConnectedState) {
  // A wall the partial-block table does not describe is drawn from boxes.
  struct Case {
    std::string_view state;
    std::size_t boxes;
    float northTop;  // the height of the north arm, 0 without one
  };
  for (const Case& c :
       {Case{"minecraft:made_up_wall[up=false,north=none,east=none,south=none,west=none]", 0, 0},
        Case{"minecraft:made_up_wall[up=true,north=none,east=none,south=none,west=none]", 1, 0},
        Case{"minecraft:made_up_wall[up=false,north=tall,east=none,south=low,west=none]", 2, 1},
        Case{"minecraft:made_up_wall[up=false,north=true,east=none,south=none,west=none]", 1,
             14.0F / 16}}) {
    const auto quads = quadsOf(drawBlock(c.state));
    EXPECT_EQ(quads.size(), c.boxes * 6) << c.state;
    if (c.northTop > 0) {
      EXPECT_NEAR(quads[1].corners[0].y, c.northTop, 1e-6) << c.state;
      EXPECT_NEAR(quads[1].corners[1].z, 8.0F / 16, 1e-6) << c.state;
    }
    for (const auto& quad : quads) EXPECT_TRUE(quad.key.starts_with(c.state)) << quad.key;
  }
  // A lone wall without sides gets its post from the connection rule.
  const auto lone = quadsOf(drawBlock("minecraft:made_up_wall"));
  ASSERT_EQ(lone.size(), 6U);
  EXPECT_NEAR(lone[0].corners[0].x, 4.0F / 16, 1e-6);
  // Walls the table describes are drawn from its faces of the connected state, under the
  // block's own key: a neighbour wall adds an arm toward it.
  StateMap pair{{{0, 0, 0}, "minecraft:cobblestone_wall"},
                {{1, 0, 0}, "minecraft:cobblestone_wall"}};
  const auto joined = quadsAt(pair, {0, 0, 0});
  EXPECT_TRUE(hasQuadOnPlane(joined, 0, 1));
  EXPECT_FALSE(hasQuadOnPlane(quadsOf(drawBlock("minecraft:cobblestone_wall")), 0, 1));
  for (const auto& quad : joined)
    EXPECT_TRUE(quad.key.starts_with("minecraft:cobblestone_wall[")) << quad.key;
}

// The water quads of the block at the origin, drawn with `states`.
std::vector<Testing::Quad> waterQuadsAt(const StateMap& states) {
  std::vector<Testing::Quad> water;
  for (const Testing::Quad& quad : quadsAt(states, {0, 0, 0}))
    if (quad.key.starts_with("minecraft:water")) water.push_back(quad);
  return water;
}

// A waterlogged fence, pane or wall whose connections come from its neighbours keeps the water
// out of its arms as one whose state names them does.
TEST(ConnectedShapes, WaterKeepsOutOfArmsJoinedByNeighbours) {
  struct Case {
    std::string bare;
    std::string named;
    std::string neighbour;
  };
  const std::vector<Case> cases{
      {"minecraft:oak_fence[waterlogged=true]",
       "minecraft:oak_fence[east=true,north=false,south=false,waterlogged=true,west=false]",
       "minecraft:oak_fence[waterlogged=false]"},
      {"minecraft:glass_pane[waterlogged=true]",
       "minecraft:glass_pane[east=true,north=false,south=false,waterlogged=true,west=false]",
       "minecraft:glass_pane[waterlogged=false]"},
      {"minecraft:cobblestone_wall[waterlogged=true]",
       "minecraft:cobblestone_wall[east=low,north=none,south=none,up=true,waterlogged=true,west="
       "none]",
       "minecraft:cobblestone_wall[waterlogged=false]"},
  };
  for (const Case& c : cases) {
    const auto water = [&](const std::string& state) {
      return waterQuadsAt({{{0, 0, 0}, state}, {{1, 0, 0}, c.neighbour}});
    };
    const std::vector<Testing::Quad> bare = water(c.bare);
    const std::vector<Testing::Quad> named = water(c.named);
    ASSERT_FALSE(named.empty()) << c.named;
    ASSERT_EQ(bare.size(), named.size()) << c.bare;
    for (std::size_t i = 0; i < bare.size(); ++i)
      EXPECT_EQ(bare[i].corners, named[i].corners) << c.bare << " quad " << i;
  }
}

}  // namespace
}  // namespace Tessaria
