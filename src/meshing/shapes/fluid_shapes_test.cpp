#include "meshing/shapes/fluid_shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "meshing/shapes/shape_test_support.hpp"
#include "meshing/shapes/statue_water.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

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
Testing::Quad topOf(const MeshData& mesh) {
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

// Points spread over every triangle of the mesh's submeshes whose key starts with `prefix`, in
// sixteenths of the cell at the origin.
std::vector<Vec3f> pointsOfTriangles(const MeshData& mesh, std::string_view prefix, int steps = 8) {
  std::vector<Vec3f> points;
  for (const auto& submesh : mesh.submeshes) {
    if (!submesh.materialKey.text().starts_with(prefix)) continue;
    for (std::size_t k = 0; k + 3 <= submesh.indices.size(); k += 3) {
      const Vec3f a = mesh.positions[submesh.indices[k]];
      const Vec3f b = mesh.positions[submesh.indices[k + 1]];
      const Vec3f d = mesh.positions[submesh.indices[k + 2]];
      for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
          const float u = static_cast<float>(i) / static_cast<float>(steps);
          const float v = static_cast<float>(j) / static_cast<float>(steps);
          points.push_back({16 * (a.x + u * (b.x - a.x) + v * (d.x - a.x)),
                            16 * (a.y + u * (b.y - a.y) + v * (d.y - a.y)),
                            16 * (a.z + u * (b.z - a.z) + v * (d.z - a.z))});
        }
    }
  }
  return points;
}

// Strictly inside the box, a little shrunk.
bool insideOriented(const OrientedBox& box, const Vec3f& p) {
  const Vec3f d{p.x - box.center.x, p.y - box.center.y, p.z - box.center.z};
  const std::array<float, 3> half{box.half.x, box.half.y, box.half.z};
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec3f& axis = box.axes[i];
    if (std::fabs(d.x * axis.x + d.y * axis.y + d.z * axis.z) >= half[i] - 0.05F) return false;
  }
  return true;
}

// The statue parts stored for `key` in the cell `offset` away from the statue.
std::vector<OrientedBox> statuePartsAt(const V3i& offset, const std::string& key) {
  for (const StatueWaterCell& cell : statueWaterTable())
    if (cell.offset == offset && cell.boxes.contains(key)) return cell.boxes.at(key);
  return {};
}

TEST(FluidBlock, StatuesAroundTheCellCutTheirPartsOutOfItsFluid) {
  struct Case {
    std::string_view fluid;
    V3i statueCell;
    std::string statue;
    // The key the cut follows; empty: nothing is cut.
    std::string key;
  };
  const std::vector<Case> cases{
      // In the fluid's own cell, as the dispatcher draws a waterlogged statue's water: whole, as
      // the game draws the water of every waterlogged block.
      {"minecraft:water", {0, 0, 0}, "minecraft:copper_golem_statue", ""},
      {"minecraft:lava",
       {0, 0, 0},
       "copper_golem_statue[copper_golem_pose=sitting,facing=south]",
       ""},
      // Lava beside a statue is cut as water is.
      {"minecraft:lava",
       {-1, 0, 0},
       "minecraft:copper_golem_statue[copper_golem_pose=running,facing=west]",
       "running/west"},
      // The star pose's raised arms reach into the cells beside the one above it; the running
      // pose leans into the cell in front.
      {"minecraft:water",
       {-1, -1, 0},
       "minecraft:oxidized_copper_golem_statue[copper_golem_pose=star,facing=north,"
       "waterlogged=true]",
       "star/north"},
      {"minecraft:water",
       {0, -1, -1},
       "minecraft:copper_golem_statue[copper_golem_pose=star,facing=east]",
       "star/east"},
      {"minecraft:water",
       {-1, 0, 0},
       "minecraft:copper_golem_statue[copper_golem_pose=running,facing=west]",
       "running/west"},
      // Two cells below: the standing statue does not reach this far.
      {"minecraft:water", {0, -2, 0}, "minecraft:copper_golem_statue", ""},
      // A block that only names a statue in a value is no statue.
      {"minecraft:water", {0, 0, 0}, "minecraft:stone[preview_texture=copper_golem_statue]", ""},
  };
  for (const Case& c : cases) {
    const StateMap around{{c.statueCell, c.statue}};
    const ShapeInput in{
        {0, 0, 0}, c.fluid, plainBlockName(c.fluid), 1, NeighbourLookup(&around, nullptr)};
    MeshData whole;
    {
      MeshSink sink(whole);
      appendFluidSurface(in, sink);
    }
    MeshData cut;
    {
      MeshSink sink(cut);
      appendFluidBlock(in, sink);
    }
    const auto parts =
        c.key.empty() ? std::vector<OrientedBox>{}
                      : statuePartsAt({-c.statueCell.x, -c.statueCell.y, -c.statueCell.z}, c.key);
    std::vector<OrientedBox> read;
    appendStatueParts(in, read);
    EXPECT_EQ(read.size(), parts.size()) << c.statue;
    if (c.key.empty()) {
      EXPECT_EQ(cut.positions, whole.positions) << c.statue;
      continue;
    }
    ASSERT_FALSE(parts.empty()) << c.key;
    const auto inside = [&parts](const MeshData& mesh, std::string_view prefix) {
      std::size_t count = 0;
      for (const Vec3f& p : pointsOfTriangles(mesh, prefix, 48))
        for (const OrientedBox& part : parts) count += insideOriented(part, p) ? 1 : 0;
      return count;
    };
    EXPECT_GT(inside(whole, c.fluid), 0U) << c.statue;
    EXPECT_EQ(inside(cut, c.fluid), 0U) << c.statue;
    EXPECT_FALSE(pointsOfTriangles(cut, c.fluid).empty()) << c.statue;
  }
}

TEST(FluidBlock, AWaterloggedStatueHoldsWholeWater) {
  const MeshData mesh = drawBlock("minecraft:copper_golem_statue[facing=west,waterlogged=true]");
  ASSERT_FALSE(statuePartsAt({0, 0, 0}, "standing/west").empty());
  std::size_t water = 0;
  for (const auto& quad : quadsOf(mesh)) water += quad.key.starts_with("minecraft:water[");
  EXPECT_EQ(water, 6U);
}

// Through the dispatcher, a water cell beside a statue is cut whether the call looks through its
// small neighbour map for statues first or, with a map much larger than its entries, asks the
// cells around; a map without the statue leaves the water whole.
TEST(FluidBlock, TheDispatcherCutsWaterBesideAStatueWhateverTheMapSize) {
  const std::string statue = "minecraft:copper_golem_statue[copper_golem_pose=running,facing=west]";
  const auto parts = statuePartsAt({1, 0, 0}, "running/west");
  ASSERT_FALSE(parts.empty());
  StateMap padding;
  for (std::int64_t i = 0; i < 8; ++i) padding[{40 + i, 40, 40}] = "minecraft:stone";
  struct Case {
    const char* name;
    bool withStatue;
    bool padded;
  };
  for (const Case& c : {Case{"small map", true, false}, Case{"large map", true, true},
                        Case{"no statue", false, false}}) {
    StateMap around = c.padded ? padding : StateMap{};
    if (c.withStatue) around[{-1, 0, 0}] = statue;
    const MeshData mesh = drawBlock("minecraft:water", around);
    std::size_t inside = 0;
    const std::vector<Vec3f> points = pointsOfTriangles(mesh, "minecraft:water", 48);
    ASSERT_FALSE(points.empty()) << c.name;
    for (const Vec3f& p : points)
      for (const OrientedBox& part : parts) inside += insideOriented(part, p) ? 1 : 0;
    EXPECT_EQ(inside > 0, !c.withStatue) << c.name;
  }
}

}  // namespace
}  // namespace Tessaria
