/*
 * Draws chests from a state string and a map of neighbouring states, then reads the finished mesh
 * back to check texture, geometry and water. The texture is recovered from the material key and
 * the boxes from runs of six quads, so the checks lean on the order in which buildChest emits
 * parts and faces. The water case calls buildChest directly, because it has to look at the
 * WaterRoom that the builder fills.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meshing/shapes/chest_geometry.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The chest texture a drawn chest's keys carry.
std::string textureOf(const MeshData& mesh) {
  // An empty mesh yields an empty name, which equals none of the expected textures, so a chest
  // that draws nothing fails its case.
  if (mesh.submeshes.empty()) return "";
  const std::string& key = mesh.submeshes.front().materialKey.text();
  // A key reads state, then "|", then the face name. Without a bar, find returns npos and substr
  // keeps the whole text.
  const std::string state = key.substr(0, key.find('|'));
  const auto value = blockStateValue("preview_chest_texture", state);
  return value ? std::string(*value) : "";
}

// The box (min x, y, z, max x, y, z in sixteenths) of each run of six quads: one per part.
std::vector<SixteenthBox> partBoxes(const MeshData& mesh) {
  // Works because buildChest finishes the six faces of one part before it starts the next.
  return Testing::boxesOfSixQuadRuns(quadsOf(mesh));
}

TEST(Chests, PairingPicksTheHalfAndItsTexture) {
  struct Case {
    std::string what;
    std::string state;
    StateMap around;
    std::string texture;
  };
  const std::string north = "minecraft:chest[facing=north]";
  const std::vector<Case> cases{
      {"alone", north, {}, "normal"},
      {"a match at x + 1 makes the left half", north, {{{1, 0, 0}, north}}, "normal_left"},
      {"a match at x - 1 makes the right half", north, {{{-1, 0, 0}, north}}, "normal_right"},
      {"matches on both sides: left",
       north,
       {{{1, 0, 0}, north}, {{-1, 0, 0}, north}},
       "normal_left"},
      {"a trapped chest is no partner", north, {{{1, 0, 0}, "minecraft:trapped_chest"}}, "normal"},
      {"another facing is no partner",
       north,
       {{{1, 0, 0}, "minecraft:chest[facing=south]"}},
       "normal"},
      {"an explicit single never pairs",
       "minecraft:chest[facing=north,type=single]",
       {{{1, 0, 0}, north}},
       "normal"},
      {"an explicit right half", "minecraft:chest[type=right]", {}, "normal_right"},
      {"ender chests stay single",
       "minecraft:ender_chest",
       {{{1, 0, 0}, "minecraft:ender_chest"}},
       "ender"},
      {"copper chests of any stage pair",
       "minecraft:exposed_copper_chest",
       {{{1, 0, 0}, "minecraft:waxed_weathered_copper_chest"}},
       "copper_exposed_left"},
      {"and keep their own stage",
       "minecraft:waxed_weathered_copper_chest",
       {{{-1, 0, 0}, "minecraft:exposed_copper_chest"}},
       "copper_weathered_right"},
      {"facing east looks along z",
       "minecraft:trapped_chest[facing=east]",
       {{{0, 0, 1}, "minecraft:trapped_chest[facing=east]"}},
       "trapped_left"},
      {"an unknown facing looks at z + 1 first",
       "minecraft:chest[facing=up]",
       {{{0, 0, 1}, "minecraft:chest[facing=up]"}},
       "normal_left"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textureOf(drawBlock(c.state, c.around)), c.texture) << c.what;
  // The key is the state with the texture added after its own keys.
  const MeshData left = drawBlock(north, {{{1, 0, 0}, north}});
  // The bottom of the body is the first quad emitted, which is why the first submesh ends in "ny".
  EXPECT_EQ(left.submeshes.front().materialKey.text(),
            "minecraft:chest[facing=north,preview_chest_texture=normal_left]|ny");
}

TEST(Chests, BodyLidAndLatchBoxes) {
  struct Case {
    std::string state;
    StateMap around;
    std::array<SixteenthBox, 3> boxes;
  };
  const std::string north = "minecraft:chest[facing=north]";
  // The turned boxes follow from the north form. For east, (x, z) becomes (16 - z, x), so the
  // latch at x 7 to 9, z 0 to 1 moves to x 15 to 16, z 7 to 9.
  const std::vector<Case> cases{
      {north, {}, {{{1, 0, 1, 15, 10, 15}, {1, 9, 1, 15, 14, 15}, {7, 7, 0, 9, 11, 1}}}},
      {north,
       {{{1, 0, 0}, north}},
       {{{1, 0, 1, 16, 10, 15}, {1, 9, 1, 16, 14, 15}, {15, 7, 0, 16, 11, 1}}}},
      {north,
       {{{-1, 0, 0}, north}},
       {{{0, 0, 1, 15, 10, 15}, {0, 9, 1, 15, 14, 15}, {0, 7, 0, 1, 11, 1}}}},
      {"minecraft:chest[facing=east]",
       {},
       {{{1, 0, 1, 15, 10, 15}, {1, 9, 1, 15, 14, 15}, {15, 7, 7, 16, 11, 9}}}},
      {"minecraft:ender_chest[facing=south]",
       {},
       {{{1, 0, 1, 15, 10, 15}, {1, 9, 1, 15, 14, 15}, {7, 7, 15, 9, 11, 16}}}},
      {"minecraft:chest[facing=sideways]",
       {},
       {{{1, 0, 1, 15, 10, 15}, {1, 9, 1, 15, 14, 15}, {7, 7, 15, 9, 11, 16}}}},
  };
  for (const Case& c : cases) {
    const MeshData mesh = drawBlock(c.state, c.around);
    // Three parts of six faces with four corners each: 3 × 6 × 4 = 72.
    EXPECT_EQ(mesh.positions.size(), 72U);
    const auto boxes = partBoxes(mesh);
    // An ASSERT, since the loop below indexes three boxes and must not run with fewer.
    ASSERT_EQ(boxes.size(), 3U) << c.state;
    for (std::size_t part = 0; part < 3; ++part)
      for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(boxes[part][i], c.boxes[part][i], 1e-4) << c.state << " part " << part;
  }
  // The latch's front shows its pixels (U + 2D + W ...) of the 64 × 64 texture, upside down.
  const auto quads = quadsOf(drawBlock(north));
  // Body and lid take the first 12 quads, and north is entry 4 in the builder's face order.
  const auto& front = quads[12 + 4];  // latch, north face
  EXPECT_EQ(front.key, "minecraft:chest[facing=north,preview_chest_texture=normal]|nz");
  // The latch has U = V = 0, W = 2, H = 4, D = 1, so its front spans u from 2 + 2 = 4 to 2 + 4 = 6
  // and v from 1 to 1 + 4 = 5.
  EXPECT_NEAR(front.uvs[0].x, 4.0F / 64, 1e-6);
  EXPECT_NEAR(front.uvs[0].y, 1 - 1.0F / 64, 1e-6);
  EXPECT_NEAR(front.uvs[2].x, 6.0F / 64, 1e-6);
  EXPECT_NEAR(front.uvs[2].y, 1 - 5.0F / 64, 1e-6);
}

TEST(Chests, WaterloggedChestsLeaveRoomForTheirParts) {
  MeshData mesh;
  MeshSink sink(mesh);
  WaterRoom water;
  const std::string state = "minecraft:chest[facing=east,waterlogged=true]";
  const ShapeInput in{{0, 0, 0}, state, plainBlockName(state), 1, {}};
  buildChest(in, sink, water);
  ASSERT_TRUE(water.holdsWater);
  // One box per part, in drawing order, so index 2 below is the latch.
  ASSERT_EQ(water.boxes.size(), 3U);
  const SixteenthBox latch{15, 7, 7, 16, 11, 9};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(water.boxes[2][i], latch[i], 1e-4);
  WaterRoom dry;
  const std::string plain = "minecraft:chest[facing=east]";
  // The sink is reused, as only the fresh WaterRoom matters here: without waterlogged=true the
  // builder must leave it untouched.
  buildChest({{0, 0, 0}, plain, plainBlockName(plain), 1, {}}, sink, dry);
  EXPECT_FALSE(dry.holdsWater);
}

}  // namespace
}  // namespace Tessaria
