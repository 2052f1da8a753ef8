/*
 * Draws block states given as text and compares the resulting boxes, in sixteenths, with expected
 * ones. Parts are found purely by their place in the quad list, six quads to a box, so a builder
 * that emits its parts in another order fails here even if the block looks the same. Material keys
 * are checked as well, because they tell which texture a part received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The box (sixteenths) of the run of six quads starting at quad `first`.
SixteenthBox boxAt(const MeshData& mesh, std::size_t first) {
  const auto quads = quadsOf(mesh);
  // Starts inside out so that the first corner sets every side.
  SixteenthBox box{99, 99, 99, -99, -99, -99};
  // A run past the end of the mesh adds nothing; the box then keeps its 99 values and the
  // comparison fails instead of reading out of range.
  for (std::size_t q = first; q < first + 6 && q < quads.size(); ++q)
    for (const Vec3f& p : quads[q].corners) {
      const std::array<float, 3> c{p.x * 16, p.y * 16, p.z * 16};
      for (std::size_t a = 0; a < 3; ++a) {
        // Slots 0 to 2 hold the lower x, y and z, slots 3 to 5 the upper ones.
        box[a] = std::min(box[a], c[a]);
        box[a + 3] = std::max(box[a + 3], c[a]);
      }
    }
  return box;
}

// The tolerance is for values such as 1.02 that float cannot hold exactly. The printed number is
// the slot that differs.
void expectBox(const SixteenthBox& actual, const SixteenthBox& expected, const std::string& what) {
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " " << i;
}

TEST(RedstoneComponents, TorchesByDelayModeAndFacing) {
  // Plate: 5 faces; top quad; then the torches of six faces each.
  constexpr std::size_t firstTorch = 6;
  struct Case {
    std::string state;
    // Counted from 0 in drawing order; a comparator's torch 2 is the one that shows the mode.
    std::size_t torch;  // which torch
    SixteenthBox box;
  };
  // Delay 7 is held at 4, so the second torch starts at 2 × 4 + 4 = 12; delays 0 and "x" both
  // count as 1 and give 6. The repeater without properties faces north, and its half turn takes
  // the first torch from z 2–4 to 12–14.
  const std::vector<Case> cases{
      {"minecraft:repeater[facing=south,delay=3]", 1, {7, 2, 10, 9, 7, 12}},
      {"minecraft:repeater[facing=south,delay=7]", 1, {7, 2, 12, 9, 7, 14}},
      {"minecraft:repeater[facing=south,delay=0]", 1, {7, 2, 6, 9, 7, 8}},
      {"minecraft:repeater[facing=south,delay=x]", 1, {7, 2, 6, 9, 7, 8}},
      {"minecraft:repeater", 0, {7, 2, 12, 9, 7, 14}},
      {"minecraft:repeater[facing=west]", 0, {12, 2, 7, 14, 7, 9}},
      {"minecraft:comparator[facing=south]", 2, {7, 2, 2, 9, 5, 4}},
      {"minecraft:comparator[facing=south,mode=subtract]", 2, {7, 2, 2, 9, 7, 4}},
  };
  // Torch 2 starts at quad 6 + 12 = 18.
  for (const Case& c : cases)
    expectBox(boxAt(drawBlock(c.state), firstTorch + 6 * c.torch), c.box, c.state);

  // Gives the texture name of each submesh, read from the state in front of the "|" in its
  // material key; a key without that property yields an empty name.
  const auto textures = [](const std::string& state) {
    std::vector<std::string> names;
    for (const auto& submesh : drawBlock(state).submeshes) {
      const std::string& key = submesh.materialKey.text();
      names.push_back(std::string(
          blockStateValue("preview_texture", key.substr(0, key.find('|'))).value_or("")));
    }
    return names;
  };
  // Compares whole names, so "redstone_torch" does not match "redstone_torch_off".
  const auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const auto compare = textures("minecraft:comparator[mode=compare]");
  EXPECT_TRUE(has(compare, "redstone_torch_off"));
  EXPECT_FALSE(has(compare, "redstone_torch"));
  // The mode torch is lit even though the comparator itself is unpowered.
  EXPECT_TRUE(has(textures("minecraft:comparator[mode=subtract,powered=false]"), "redstone_torch"));
  const auto powered = textures("minecraft:repeater[powered=true,locked=true]");
  EXPECT_TRUE(has(powered, "repeater_on"));
  EXPECT_FALSE(has(powered, "redstone_torch_off"));
  // The only upward face at 2/16 is the top quad, its texture kept in the model's turn.
  const auto quads = quadsOf(drawBlock("minecraft:repeater[facing=west]"));
  // Exactly one such face shows that the plate's own top was left out; two would lie in the same
  // plane.
  EXPECT_EQ(std::count_if(quads.begin(), quads.end(),
                          [](const auto& q) {
                            return q.normal.y > 0.5F && std::abs(q.corners[0].y - 0.125F) < 1e-6;
                          }),
            1);
  // Quad 5 follows the five plate faces. Its first corner is (0, 0.125, 0) in the model, and one
  // quarter turn brings it to x = 1.
  EXPECT_EQ(quads[5].corners[0], (Vec3f{1, 0.125F, 0}));
}

TEST(Levers, StickLeansByPowerAndTurnsWithFacing) {
  // Base (six faces), then four stick cubes.
  struct Case {
    std::string state;
    // 0 is the base, 1 to 4 are the stick cubes from bottom to top.
    std::size_t cube;
    SixteenthBox box;
  };
  // Cube 4 has moved three steps of 1.5 from z = 7, to 11.5 unpowered and 2.5 powered. Facing east
  // turns z 11.5–13.5 into x 2.5–4.5.
  const std::vector<Case> cases{
      {"minecraft:lever[face=floor,facing=north]", 1, {7, 2, 7, 9, 4, 9}},
      {"minecraft:lever[face=floor,facing=north]", 2, {7, 4, 8.5F, 9, 6, 10.5F}},
      {"minecraft:lever[face=floor,facing=north]", 4, {7, 8, 11.5F, 9, 10, 13.5F}},
      {"minecraft:lever[face=floor,facing=north,powered=true]", 4, {7, 8, 2.5F, 9, 10, 4.5F}},
      {"minecraft:lever", 3, {7, 6, 10, 9, 8, 12}},
      {"minecraft:lever[face=floor,facing=east]", 0, {4, 0, 5, 12, 3, 11}},
      {"minecraft:lever[face=floor,facing=east]", 4, {2.5F, 8, 7, 4.5F, 10, 9}},
      // On a wall the base lies against the side behind the facing; on the ceiling it hangs.
      {"minecraft:lever[face=wall,facing=north]", 0, {5, 4, 13, 11, 12, 16}},
      {"minecraft:lever[face=ceiling,facing=north]", 0, {5, 13, 4, 11, 16, 12}},
  };
  for (const Case& c : cases) expectBox(boxAt(drawBlock(c.state), c.cube * 6), c.box, c.state);
  // The first quad is the base's underside, under a key that carries nothing of the lever's state.
  EXPECT_EQ(quadsOf(drawBlock("minecraft:lever[powered=true]")).front().key,
            "minecraft:cobblestone|ny");
}

TEST(Buttons, BoxByFaceFacingAndPower) {
  // The first and third cases cover a missing face: floor without a facing, wall with one. "side"
  // is no known face and is handled like a wall. A powered ceiling button reaches down to 16 -
  // 1.02 = 14.98.
  const std::vector<std::pair<std::string, SixteenthBox>> cases{
      {"minecraft:stone_button", {5, 0, 6, 11, 2, 10}},
      {"minecraft:stone_button[face=floor,facing=east]", {6, 0, 5, 10, 2, 11}},
      {"minecraft:stone_button[facing=north]", {5, 6, 14, 11, 10, 16}},
      {"minecraft:stone_button[face=side,facing=east]", {0, 6, 5, 2, 10, 11}},
      {"minecraft:stone_button[face=wall,facing=west]", {14, 6, 5, 16, 10, 11}},
      {"minecraft:stone_button[face=wall,facing=south]", {5, 6, 0, 11, 10, 2}},
      {"minecraft:oak_button[face=ceiling,powered=true]", {5, 14.98F, 6, 11, 16, 10}},
      {"minecraft:oak_button[face=floor,powered=true]", {5, 0, 6, 11, 1.02F, 10}},
  };
  for (const auto& [state, box] : cases) expectBox(boxAt(drawBlock(state), 0), box, state);
  std::vector<std::string> keys;
  for (const auto& submesh : drawBlock("minecraft:stone_button").submeshes)
    keys.push_back(submesh.materialKey.text());
  // Pins the order of the six faces too, and that the key is the block state itself plus the face.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"minecraft:stone_button|ny", "minecraft:stone_button|py",
                                      "minecraft:stone_button|nx", "minecraft:stone_button|px",
                                      "minecraft:stone_button|nz", "minecraft:stone_button|pz"}));
}

}  // namespace
}  // namespace Tessaria
