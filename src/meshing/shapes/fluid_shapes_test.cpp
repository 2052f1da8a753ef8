#include "meshing/shapes/fluid_shapes.hpp"

#include <gtest/gtest.h>

#include "meshing/shapes/shape_test_support.hpp"

namespace tessaria::shapes {
namespace {

using test::drawBlock;
using test::quadsOf;

TEST(FluidHeights, ByLevel) {
  struct Case {
    std::string_view state;
    float height;
  };
  for (const Case& c :
       {Case{"minecraft:water", 8.0F / 9}, Case{"minecraft:water[level=3]", 5.0F / 9},
        Case{"minecraft:water[level=+7]", 1.0F / 9}, Case{"minecraft:lava[level=12]", 8.0F / 9},
        Case{"minecraft:water[level=x]", 8.0F / 9}, Case{"minecraft:water[level=-1]", 8.0F / 9},
        Case{"minecraft:stone", 8.0F / 9}})
    EXPECT_FLOAT_EQ(fluidHeight(c.state), c.height) << c.state;
}

TEST(FluidHeights, SameFluidAndSolidRules) {
  EXPECT_TRUE(isSameFluid("minecraft:oak_stairs[waterlogged=true]", "water"));
  EXPECT_FALSE(isSameFluid("minecraft:oak_stairs[waterlogged=true]", "lava"));
  EXPECT_FALSE(isSameFluid("minecraft:oak_slab[type=double,waterlogged=true]", "water"));
  EXPECT_FALSE(isSameFluid(std::nullopt, "water"));
  EXPECT_TRUE(isSolidForFluid("minecraft:stone"));
  EXPECT_TRUE(isSolidForFluid("oak_slab[type=double]"));
  EXPECT_FALSE(isSolidForFluid("minecraft:air"));
  EXPECT_FALSE(isSolidForFluid("minecraft:dandelion"));
}

// The top face of a water cell drawn with `around`.
test::Quad topOf(const MeshData& mesh) {
  for (const auto& quad : quadsOf(mesh))
    if (quad.key.ends_with("|py")) return quad;
  ADD_FAILURE() << "no top face";
  return {};
}

TEST(FluidSurface, CornerHeightsByNeighbours) {
  constexpr float lone = (80.0F / 9) / 12 - 0.001F;
  struct Case {
    std::string_view name;
    StateMap around;
    float h00;  // the corner at (x, z), after the 0.001 inset
  };
  const std::vector<Case> cases{
      {"alone", {}, lone},
      {"stone on both sides of the corner",
       {{{-1, 0, 0}, "minecraft:stone"}, {{0, 0, -1}, "minecraft:stone"}},
       8.0F / 9 - 0.001F},
      {"a side neighbour with water above it",
       {{{-1, 0, 0}, "minecraft:water"}, {{-1, 1, 0}, "minecraft:water"}},
       1 - 0.001F},
  };
  for (const Case& c : cases) {
    const auto top = topOf(drawBlock("minecraft:water", c.around));
    EXPECT_NEAR(top.corners[0].y, c.h00, 1e-5) << c.name;
  }
}

TEST(FluidSurface, LoneCellDrawsSixFacesStillOnTop) {
  const auto quads = quadsOf(drawBlock("minecraft:water"));
  ASSERT_EQ(quads.size(), 6U);
  EXPECT_EQ(quads[0].key, "minecraft:water[preview_texture=water_still]|py");
  EXPECT_EQ(quads[1].key, "minecraft:water[preview_texture=water_still]|ny");
  EXPECT_EQ(quads[2].key, "minecraft:water[preview_texture=water_flow]|nz");
  EXPECT_EQ(quads[0].uvs,
            (std::array<Vec2f, 4>{Vec2f{0, 1}, Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}}));
  EXPECT_FLOAT_EQ(quads[1].corners[0].y, 0.001F);
}

TEST(FluidSurface, FlowTurnsTheTopTexture) {
  const auto top = topOf(drawBlock("minecraft:water", {{{1, 0, 0}, "minecraft:water[level=1]"}}));
  EXPECT_TRUE(top.key.ends_with("water_flow]|py"));
  const std::array<Vec2f, 4> expected{Vec2f{0.75F, 0.75F}, Vec2f{0.25F, 0.75F}, Vec2f{0.25F, 0.25F},
                                      Vec2f{0.75F, 0.25F}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(top.uvs[i].x, expected[i].x, 1e-6) << i;
    EXPECT_NEAR(top.uvs[i].y, expected[i].y, 1e-6) << i;
  }
}

TEST(FluidSurface, HiddenFaces) {
  // Water above: no top, sides reach the cell's top; water below: no bottom, sides start at y.
  const auto covered = quadsOf(drawBlock(
      "minecraft:water", {{{0, 1, 0}, "minecraft:water"}, {{0, -1, 0}, "minecraft:water"}}));
  ASSERT_EQ(covered.size(), 4U);
  EXPECT_FLOAT_EQ(covered[0].corners[0].y, 0);
  EXPECT_FLOAT_EQ(covered[0].corners[1].y, 1);
  // Glass and leaves beside it hide nothing; stone does.
  EXPECT_EQ(quadsOf(drawBlock("minecraft:water", {{{1, 0, 0}, "minecraft:glass"}})).size(), 6U);
  EXPECT_EQ(quadsOf(drawBlock("minecraft:water", {{{1, 0, 0}, "minecraft:oak_leaves"}})).size(),
            6U);
  EXPECT_EQ(quadsOf(drawBlock("minecraft:water", {{{1, 0, 0}, "minecraft:stone"}})).size(), 5U);
  // A shelf hides the face it stands on only on the side it faces.
  EXPECT_EQ(
      quadsOf(drawBlock("minecraft:water", {{{0, 0, -1}, "minecraft:oak_shelf[facing=north]"}}))
          .size(),
      5U);
  EXPECT_EQ(
      quadsOf(drawBlock("minecraft:water", {{{0, 0, 1}, "minecraft:oak_shelf[facing=north]"}}))
          .size(),
      6U);
}

TEST(FluidSurface, BubbleColumnsAndLavaTakeTheirTextures) {
  EXPECT_EQ(quadsOf(drawBlock("minecraft:bubble_column"))[0].key,
            "minecraft:bubble_column[preview_texture=water_still]|py");
  EXPECT_EQ(quadsOf(drawBlock("minecraft:lava"))[0].key,
            "minecraft:lava[preview_texture=lava_still]|py");
}

TEST(FluidSurface, WaterAboveADecoratedPotIsCutAroundItsNeck) {
  const MeshData plain = drawBlock("minecraft:water", {{{0, -1, 0}, "minecraft:stone"}});
  const MeshData overPot =
      drawBlock("minecraft:water", {{{0, -1, 0}, "minecraft:decorated_pot[facing=north]"}});
  EXPECT_NE(overPot.positions.size(), plain.positions.size());
  for (const auto& submesh : overPot.submeshes)
    for (const std::uint32_t index : submesh.indices) {
      const Vec3f p = overPot.positions[index];
      // Strictly inside the west wall of the first neck ring, (4.8, 0, 4.8)-(6, 1, 11.2).
      const bool insideNeck = p.x > 4.81F / 16 && p.x < 5.99F / 16 && p.z > 4.81F / 16 &&
                              p.z < 11.19F / 16 && p.y < 0.99F / 16;
      EXPECT_FALSE(insideNeck) << p.x << " " << p.y << " " << p.z;
    }
}

}  // namespace
}  // namespace tessaria::shapes
