/*
 * Checks the baked stair, door, trapdoor and pane tables through their public lookups: how many
 * quads and variants exist, which box a variant fills, which way its quads wind and which texture
 * each shows. A variant's list holds only positions, so the stair and door tests resolve them
 * against the matching table, either in place or through the bounding-box helper. Several
 * expectations index a list or table directly and so also pin the drawing order.
 */
#include "meshing/shapes/quad_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace Tessaria {
namespace {

using namespace Shapes;

// Starts inside out, so the first point included sets both corners. With no points it stays
// inverted and equals no real box, which makes an empty variant fail a comparison.
struct Bounds {
  Vec3f min{1e9F, 1e9F, 1e9F};
  Vec3f max{-1e9F, -1e9F, -1e9F};
  void include(const Vec3f& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
};

// Positions are used unchecked, so the list must belong to the table it is paired with.
template <class Quad>
Bounds boundsOf(const std::vector<Quad>& table, const QuadIndexList& list) {
  Bounds b;
  for (const auto i : list)
    for (const Vec3f& p : table[i].points) b.include(p);
  return b;
}

// The right-hand normal of corners 0, 1, 2 is an axis and points away from the box the quad
// belongs to (its centre given).
template <class Quad>
void expectOutward(const Quad& quad, const Vec3f& centre) {
  const Vec3f a = quad.points[0];
  const Vec3f u{quad.points[1].x - a.x, quad.points[1].y - a.y, quad.points[1].z - a.z};
  const Vec3f v{quad.points[2].x - a.x, quad.points[2].y - a.y, quad.points[2].z - a.z};
  // Cross product of the two edges. For corners (0,1,1), (1,1,1), (1,1,0) the edges are (1,0,0)
  // and (1,0,-1), which gives (0,1,0): counter-clockwise seen from above faces up.
  const Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const Vec3f out{a.x - centre.x, a.y - centre.y, a.z - centre.z};
  // Only the sign counts, so the normal needs no scaling. The test is strict: a quad with no area
  // gives 0 and fails.
  EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0);
}

TEST(StairQuads, VariantsAndSharedQuads) {
  const auto& table = stairQuadTable();
  const auto& variants = stairVariantTable();
  EXPECT_EQ(table.size(), 68U);
  // 4 facings × 2 halves × 5 shapes.
  EXPECT_EQ(variants.size(), 40U);
  const auto straight = variants.find("facing=east,half=bottom,shape=straight");
  ASSERT_NE(straight, variants.end());
  // Six slab quads and five step quads. It must hold before the step is cut off at position 6
  // below.
  ASSERT_EQ(straight->second.size(), 11U);
  // The slab first, then the step x 0.5–1 on it.
  const QuadIndexList step(straight->second.begin() + 6, straight->second.end());
  const Bounds stepBounds = boundsOf(table, step);
  EXPECT_EQ(stepBounds.min, (Vec3f{0.5F, 0.5F, 0}));
  EXPECT_EQ(stepBounds.max, (Vec3f{1, 1, 1}));
  // The centre of the step's own box, not of the block; the step's inner side at x = 0.5 would be
  // judged wrongly against a centre lying in its plane.
  for (const auto i : step) expectOutward(table[i], {0.75F, 0.75F, 0.5F});
  EXPECT_EQ(variants.at("facing=east,half=bottom,shape=inner_left").size(), 15U);
  // Keys are compared as plain text, so the same properties in another order find nothing.
  EXPECT_EQ(variants.count("half=bottom,facing=east,shape=straight"), 0U);
  // Upside down: the slab's outer face shows the bottom texture, its inner face the top one.
  for (const auto i : variants.at("facing=north,half=top,shape=straight")) {
    const StairQuad& quad = table[i];
    // Corners 0 and 2 lie diagonally opposite, so equal heights mean a horizontal quad;
    // neighbouring corners could share a height on an upright one too.
    const bool flat = quad.points[0].y == quad.points[2].y;
    if (!flat) {
      EXPECT_EQ(quad.materialFace, "nz");
    } else if (quad.points[0].y == 1) {
      EXPECT_EQ(quad.materialFace, "ny");
    } else {
      EXPECT_EQ(quad.materialFace, "py");
    }
  }
  // Texture coordinates follow the position: an up face at (x, 1 - z), v growing toward north.
  const StairQuad& slabTop = table[straight->second[1]];
  // Position 1 in the list is the slab's up face. A corner at x = 1, z = 0 has to carry (1, 1),
  // one at x = 0, z = 1 has to carry (0, 0).
  for (std::size_t c = 0; c < 4; ++c)
    EXPECT_EQ(slabTop.uvs[c], (Vec2f{slabTop.points[c].x, 1 - slabTop.points[c].z}));
}

TEST(DoorQuads, TurnedVariantsKeepTheirTexture) {
  const auto& table = doorQuadTable();
  // 96 door quads, then the trapdoors': 72 of the set turning with the facing (the side faces of
  // closed ones serve all four facings) and 36 of the fixed set.
  EXPECT_EQ(table.size(), 96U + 72U + 36U);
  const auto* doors = doorVariantTable(0);
  ASSERT_NE(doors, nullptr);
  // 4 facings × 2 halves × 2 hinges × 2 open states. At five quads each they make 160 uses of only
  // 96 stored quads, so variants share quads.
  EXPECT_EQ(doors->size(), 32U);
  std::size_t highestDoorQuad = 0;
  for (const auto& [key, list] : *doors) {
    EXPECT_EQ(list.size(), 5U) << key;
    for (const auto i : list) highestDoorQuad = std::max<std::size_t>(highestDoorQuad, i);
  }
  // Doors reach the last position of their range and no further; the check at the end of this test
  // keeps trapdoors from 96 upwards.
  EXPECT_EQ(highestDoorQuad, 95U);
  const auto& north = doors->at("facing=north,half=lower,hinge=left,open=false");
  const auto& east = doors->at("facing=east,half=lower,hinge=left,open=false");
  const Bounds b = boundsOf(table, north);
  // A closed door is 3/16 thick. These sixteenths are exact in float, so the boxes can be compared
  // without a tolerance.
  EXPECT_EQ(b.min, (Vec3f{0, 0, 13.0F / 16}));
  EXPECT_EQ(b.max, (Vec3f{1, 1, 1}));
  for (std::size_t i = 0; i < north.size(); ++i) {
    // Compares the quads by their place in the two lists, so every facing has to list its faces in
    // the same order.
    EXPECT_EQ(table[north[i]].uvs, table[east[i]].uvs);
    EXPECT_EQ(table[north[i]].textureSlot, "bottom");
    expectOutward(table[north[i]], {0.5F, 0.5F, 14.5F / 16});
  }
  const auto* turning = doorVariantTable(1);
  const auto* fixed = doorVariantTable(2);
  ASSERT_NE(turning, nullptr);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(doorVariantTable(3), nullptr);
  // Equal lists mean the very same stored quads, not merely quads that look alike.
  EXPECT_EQ(fixed->at("facing=north,half=bottom,open=false"),
            fixed->at("facing=west,half=bottom,open=false"));
  EXPECT_NE(turning->at("facing=north,half=bottom,open=false"),
            turning->at("facing=west,half=bottom,open=false"));
  // Once open, the half no longer matters in the fixed set.
  EXPECT_EQ(fixed->at("facing=east,half=bottom,open=true"),
            fixed->at("facing=east,half=top,open=true"));
  const Bounds open = boundsOf(table, turning->at("facing=north,half=top,open=true"));
  EXPECT_EQ(open.min, (Vec3f{0, 0, 13.0F / 16}));
  for (const auto* set : {turning, fixed})
    for (const auto& [key, list] : *set) {
      EXPECT_EQ(list.size(), 6U) << key;
      for (const auto i : list) EXPECT_GE(i, 96U) << key;
    }
}

TEST(DoorQuads, GeometrySetsAndTextures) {
  struct Case {
    std::string_view name;
    std::optional<int> set;
    std::string_view slot;
    std::optional<std::string_view> texture;
  };
  // The set and the texture are found separately: "poplar_door" gets a door's geometry but has no
  // texture, and "oak_door" has none for the trapdoor slot. A namespace prefix defeats both
  // lookups.
  for (const Case& c : {Case{"oak_door", 0, "bottom", "oak_door_bottom"},
                        Case{"waxed_copper_door", 0, "top", "copper_door_top"},
                        Case{"waxed_copper_trapdoor", 2, "texture", "copper_trapdoor"},
                        Case{"birch_trapdoor", 1, "texture", "birch_trapdoor"},
                        Case{"poplar_door", 0, "bottom", std::nullopt},
                        Case{"oak_door", 0, "texture", std::nullopt},
                        Case{"minecraft:oak_door", std::nullopt, "bottom", std::nullopt},
                        Case{"stone", std::nullopt, "texture", std::nullopt}}) {
    EXPECT_EQ(doorGeometrySet(c.name), c.set) << c.name;
    EXPECT_EQ(doorTexture(c.name, c.slot), c.texture) << c.name;
  }
}

TEST(PaneQuads, ArmsAndCulling) {
  const auto& table = paneQuadTable();
  ASSERT_EQ(table.size(), 26U);
  struct Case {
    std::size_t index;
    VoxelFace face;
    std::string_view cull;
  };
  // Quad 0 belongs to the post and is never hidden. The others are the third quad of each arm (6 +
  // 2, 11 + 2, 16 + 2, 21 + 2), the arm's end at the cell border, hidden by the neighbour on that
  // side.
  for (const Case& c : {Case{0, VoxelFace::ny, ""}, Case{8, VoxelFace::nz, "north"},
                        Case{13, VoxelFace::px, "east"}, Case{18, VoxelFace::pz, "south"},
                        Case{23, VoxelFace::nx, "west"}}) {
    EXPECT_EQ(table[c.index].face, c.face) << c.index;
    EXPECT_EQ(table[c.index].cull, c.cull) << c.index;
  }
  for (const Vec3f& p : table[18].points) EXPECT_EQ(p.z, 1);
  // The west arm's end at x = 0 takes (z, 16 − y).
  for (std::size_t c = 0; c < 4; ++c) {
    const Vec3f& p = table[23].points[c];
    EXPECT_EQ(table[23].uvs[c], (Vec2f{p.z, 1 - p.y}));
  }
}

}  // namespace
}  // namespace Tessaria
