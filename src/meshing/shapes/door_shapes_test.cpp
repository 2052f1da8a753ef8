/*
 * Draws doors and trapdoors from state strings and compares the result with boxes, keys, texture
 * coordinates and water room written out by hand. The shape checks start from a state alone
 * through drawBlock, while the water checks and the untextured door hand a builder over directly.
 * Boxes are compared in sixteenths of a block, but quad corners and texture coordinates stay in
 * units of one cell, so a 16 in the tables is a 1 there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// Starts inside out, with min at 16 and max at 0, so the first point sets both ends. A mesh
// without points keeps that inverted box, which matches none of the expected ones.
struct Bounds {
  Vec3f min{16, 16, 16};
  Vec3f max{0, 0, 0};
};

// The box the quads span, in sixteenths.
Bounds boundsOf(const MeshData& mesh) {
  Bounds b;
  for (const Vec3f& p : mesh.positions) {
    b.min = {std::min(b.min.x, p.x * 16), std::min(b.min.y, p.y * 16), std::min(b.min.z, p.z * 16)};
    b.max = {std::max(b.max.x, p.x * 16), std::max(b.max.y, p.y * 16), std::max(b.max.z, p.z * 16)};
  }
  return b;
}

// The tolerance takes up float rounding, since the corners are scaled by 16 or turned before they
// are compared.
void expectNear(const Vec3f& a, const Vec3f& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// Covers the fallbacks as well as the plain states. With facing=up,open=TRUE the door stands as a
// closed one facing north, because an unknown facing becomes north and only the exact text "true"
// opens it, yet its key keeps the state as it was written.
TEST(Doors, BoxesFaceCountsAndKeysByState) {
  struct Case {
    std::string_view state;
    std::size_t quads;
    Vec3f min;
    Vec3f max;
    // Left empty where a case checks the shape only.
    std::string_view key;  // the key of the first quad up to its face suffix
  };
  const std::vector<Case> cases{
      {"minecraft:oak_door",
       5,
       {0, 0, 13},
       {16, 16, 16},
       "minecraft:oak_door[preview_texture=oak_door_bottom]"},
      {"minecraft:oak_door[facing=up,open=TRUE]",
       5,
       {0, 0, 13},
       {16, 16, 16},
       "minecraft:oak_door[facing=up,open=TRUE,preview_texture=oak_door_bottom]"},
      {"minecraft:oak_door[facing=east,half=lower,hinge=left,open=false]",
       5,
       {0, 0, 0},
       {3, 16, 16},
       ""},
      {"minecraft:oak_door[facing=south,half=upper]", 5, {0, 0, 0}, {16, 16, 3}, ""},
      {"minecraft:oak_door[facing=west]", 5, {13, 0, 0}, {16, 16, 16}, ""},
      {"minecraft:oak_door[facing=east,hinge=left,open=true]", 5, {0, 0, 0}, {16, 16, 3}, ""},
      {"minecraft:oak_door[facing=east,hinge=right,open=true]", 5, {0, 0, 13}, {16, 16, 16}, ""},
      {"minecraft:waxed_weathered_copper_door[half=upper]",
       5,
       {0, 0, 13},
       {16, 16, 16},
       "minecraft:waxed_weathered_copper_door[half=upper,preview_texture=weathered_copper_door_"
       "top]"},
      {"minecraft:oak_trapdoor",
       6,
       {0, 0, 0},
       {16, 3, 16},
       "minecraft:oak_trapdoor[preview_texture=oak_trapdoor]"},
      {"minecraft:oak_trapdoor[half=top]", 6, {0, 13, 0}, {16, 16, 16}, ""},
      {"minecraft:spruce_trapdoor[facing=east,open=true]", 6, {0, 0, 0}, {3, 16, 16}, ""},
      {"minecraft:spruce_trapdoor[facing=north,open=true]", 6, {0, 0, 13}, {16, 16, 16}, ""},
      {"minecraft:made_up_trapdoor[facing=south]",
       6,
       {0, 0, 0},
       {16, 3, 16},
       "minecraft:made_up_trapdoor[facing=south]"},
  };
  for (const Case& c : cases) {
    const MeshData mesh = drawBlock(c.state);
    const auto quads = quadsOf(mesh);
    EXPECT_EQ(quads.size(), c.quads) << c.state;
    const Bounds b = boundsOf(mesh);
    expectNear(b.min, c.min, std::string(c.state));
    expectNear(b.max, c.max, std::string(c.state));
    std::vector<std::string> faces;
    for (const auto& quad : quads) {
      // The face name follows the last bar of the key.
      const std::string face = quad.key.substr(quad.key.rfind('|') + 1);
      faces.push_back(face);
      if (!c.key.empty()) {
        EXPECT_EQ(quad.key.substr(0, quad.key.rfind('|')), c.key) << c.state;
      }
    }
    // Sorted lists keep the table's quad order out of the comparison but still show a face that is
    // drawn twice or left out.
    std::sort(faces.begin(), faces.end());
    // A lower half has no top, an upper half no bottom; a trapdoor all six.
    const bool upper = c.state.find("upper") != std::string_view::npos;
    std::vector<std::string> expected{"nx", "nz", "px", "pz"};
    // Six quads mark a trapdoor here; a door half has five, lacking the face where the two halves
    // meet.
    if (c.quads == 6 || !upper) expected.push_back("ny");
    if (c.quads == 6 || upper) expected.push_back("py");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(faces, expected) << c.state;
  }
}

TEST(Doors, TextureCoordinatesFollowTheCornersAndTurnWithThem) {
  // Closed left door facing east: the west face maps u = z, v = 16 − y.
  for (const auto& quad : quadsOf(drawBlock("minecraft:oak_door[facing=east]")))
    if (quad.key.ends_with("|nx"))
      for (std::size_t k = 0; k < 4; ++k) {
        // Corners and coordinates both run from 0 to 1, so 16 − y becomes 1 − y: the corner at
        // height 0 and z = 1 must carry (1, 1).
        EXPECT_NEAR(quad.uvs[k].x, quad.corners[k].z, 1e-6);
        EXPECT_NEAR(quad.uvs[k].y, 1 - quad.corners[k].y, 1e-6);
      }
  // An orientable trapdoor facing north has the east box, its top texture turned with it.
  const auto east = quadsOf(drawBlock("minecraft:birch_trapdoor[facing=east]"));
  const auto north = quadsOf(drawBlock("minecraft:birch_trapdoor[facing=north]"));
  // Needs a quad that looks up among those given, which both closed trapdoors have.
  const auto top = [](const std::vector<Testing::Quad>& quads) {
    return *std::find_if(quads.begin(), quads.end(),
                         [](const Testing::Quad& q) { return q.key.ends_with("|py"); });
  };
  const Testing::Quad a = top(east);
  const Testing::Quad b = top(north);
  // The corner at (0, 0) of the east form goes to (16 − 0, 0) → ... each corner keeps its uv.
  for (std::size_t k = 0; k < 4; ++k) {
    const Vec3f p = a.corners[k];
    // The middle of the east edge, (1, 0.5), lands on (0.5, 0), the middle of the north edge.
    const Vec3f turned{p.z, p.y, 1 - p.x};  // three quarter turns (x, z) → (z, 1 − x)
    expectNear(b.corners[k], turned, "north corner");
    // Compared by index, so the turned form must also keep the corner order; the coordinates have
    // to match exactly, not just nearly.
    EXPECT_EQ(b.uvs[k], a.uvs[k]);
  }
  // The fixed set's closed trapdoors are the same for every facing.
  EXPECT_EQ(drawBlock("minecraft:iron_trapdoor[facing=east]").uvs,
            drawBlock("minecraft:iron_trapdoor[facing=west]").uvs);
}

// The water room is read straight from the builders. A door reports its box only when its state
// asks for the Bedrock water preview, and a trapdoor reports none even then.
TEST(Doors, BedrockWaterLeavesRoomForTheDoorOnly) {
  const WaterRoom water = Testing::waterOf(
      buildDoor, "minecraft:oak_door[facing=east,half=lower,preview_bedrock_water=true]");
  ASSERT_TRUE(water.holdsWater);
  // Stops the test here if the box is missing, since the loop below indexes it.
  ASSERT_EQ(water.boxes.size(), 1U);
  // A box lists its low x, y, z and then its high x, y, z; the closed east door is 3 sixteenths
  // thick from x = 0.
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_NEAR(water.boxes[0][i], (SixteenthBox{0, 0, 0, 3, 16, 16})[i], 1e-4) << i;
  EXPECT_FALSE(Testing::waterOf(buildDoor, "minecraft:oak_door").holdsWater);
  EXPECT_TRUE(Testing::waterOf(buildTrapdoor, "minecraft:oak_trapdoor[preview_bedrock_water=true]")
                  .boxes.empty());
  // A door outside the texture table keeps the door shapes under its own state's keys.
  const auto poplar = quadsOf(Testing::drawWith(buildDoor, "minecraft:poplar_door"));
  // Five quads show that the shape is still found, while the bare state in the keys shows that no
  // texture was added.
  ASSERT_EQ(poplar.size(), 5U);
  for (const auto& quad : poplar)
    EXPECT_TRUE(quad.key.starts_with("minecraft:poplar_door|")) << quad.key;
}

}  // namespace
}  // namespace Tessaria
