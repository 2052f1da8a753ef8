/*
 * Checks the quads, texture keys and UVs that the device builders emit for given block state
 * texts. A state is drawn either by its name through drawBlock or by one builder handed to
 * drawWith; quadsOf then turns the mesh into a list of quads. Many checks pick a quad by its
 * index, so they also pin the order in which a builder emits its boxes and faces. Positions are in
 * block units, with 1/16 for one pixel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::drawWith;
using Testing::quadsOf;

TEST(FrontFacing, FrontTextureOnTheFacingFace) {
  struct Case {
    std::string_view state;
    // Textures of the faces in emission order ny, py, nx, px, nz, pz.
    std::array<std::string_view, 6> faces;
  };
  // The front moves to the slot of the facing: nz without a facing, nx for west. Property values
  // are matched by case, so EAST is no facing and falls back to nz. Facing up or down uses the
  // vertical front and puts furnace_top on the other five faces, sides included.
  const std::vector<Case> cases{
      {"minecraft:dropper",
       {"furnace_top", "furnace_top", "furnace_side", "furnace_side", "dropper_front",
        "furnace_side"}},
      {"minecraft:dispenser[facing=up]",
       {"furnace_top", "dispenser_front_vertical", "furnace_top", "furnace_top", "furnace_top",
        "furnace_top"}},
      {"minecraft:dispenser[facing=down]",
       {"dispenser_front_vertical", "furnace_top", "furnace_top", "furnace_top", "furnace_top",
        "furnace_top"}},
      {"minecraft:dispenser[facing=EAST]",
       {"furnace_top", "furnace_top", "furnace_side", "furnace_side", "dispenser_front",
        "furnace_side"}},
      {"minecraft:dropper[facing=west]",
       {"furnace_top", "furnace_top", "dropper_front", "furnace_side", "furnace_side",
        "furnace_side"}},
  };
  for (const Case& c : cases) {
    const auto quads = quadsOf(Testing::drawWith(buildFrontFacing, c.state));
    // Must stop the test on a mismatch, since the loop below reads quads[0] to quads[5].
    ASSERT_EQ(quads.size(), 6U) << c.state;
    for (std::size_t f = 0; f < 6; ++f)
      EXPECT_EQ(Testing::previewTexture(quads[f].key), c.faces[f]) << c.state;
  }
}

TEST(Hopper, BowlRimsBodyAndSpout) {
  const auto down = quadsOf(drawBlock("minecraft:hopper"));
  // Floor 6, four rims of 5 faces and a top, body 5, spout 6.
  EXPECT_EQ(down.size(), 6U + 4 * 6 + 5 + 6);
  // Lowest corner of the spout, taken as the last six quads. This holds only while the spout is
  // emitted last, and a list shorter than six would wrap the unsigned start index.
  const auto spoutLow = [](const std::vector<Testing::Quad>& quads) {
    float low = 1;
    for (std::size_t i = quads.size() - 6; i < quads.size(); ++i)
      for (const Vec3f& p : quads[i].corners) low = std::min(low, p.y);
    return low;
  };
  EXPECT_NEAR(spoutLow(down), 0, 1e-6);
  const auto east = quadsOf(drawBlock("minecraft:hopper[facing=east]"));
  // A sideways spout sits 4 pixels up, and the last quad checked next reaches x = 1, the cell's
  // east edge.
  EXPECT_NEAR(spoutLow(east), 4.0F / 16, 1e-6);
  EXPECT_NEAR(east.back().corners[0].x, 16.0F / 16, 1e-6);
  // A hopper has no upward spout: facing=up gives the same positions as no facing, which points
  // down.
  EXPECT_EQ(drawBlock("minecraft:hopper[facing=up]").positions,
            drawBlock("minecraft:hopper").positions);
  // The four rim tops take their UVs straight from x and z, so one texture runs unbroken across
  // the separate rim boxes.
  std::size_t tops = 0;
  for (const auto& quad : down) {
    if (quad.key.find("hopper_top") == std::string::npos) continue;
    ++tops;
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(quad.corners[k].y, 1, 1e-6);
      EXPECT_NEAR(quad.uvs[k].x, quad.corners[k].x, 1e-6);
      EXPECT_NEAR(quad.uvs[k].y, quad.corners[k].z, 1e-6);
    }
  }
  EXPECT_EQ(tops, 4U);
}

TEST(Rails, ShapesTexturesAndSlopes) {
  struct Case {
    std::string_view state;
    std::string_view texture;
    float highX;  // the height at x = 1 of the up face, in block units
    float lowX;   // at x = 0
  };
  // Only plain rails have a corner texture: the powered rail keeps its straight one for
  // north_east. An unknown shape such as sideways lies flat, and powered=TRUE does not count as
  // powered.
  const std::vector<Case> cases{
      {"minecraft:rail", "rail", 1.0F / 16, 1.0F / 16},
      {"minecraft:rail[shape=north_east]", "rail_corner", 1.0F / 16, 1.0F / 16},
      {"minecraft:powered_rail[shape=north_east,powered=true]", "powered_rail_on", 1.0F / 16,
       1.0F / 16},
      {"minecraft:detector_rail[powered=TRUE]", "detector_rail", 1.0F / 16, 1.0F / 16},
      {"minecraft:activator_rail[shape=ascending_west]", "activator_rail", 1.0F / 16, 17.0F / 16},
      {"minecraft:rail[shape=sideways]", "rail", 1.0F / 16, 1.0F / 16},
  };
  for (const Case& c : cases) {
    const MeshData mesh = drawBlock(c.state);
    const auto quads = quadsOf(mesh);
    ASSERT_EQ(quads.size(), 2U) << c.state;
    EXPECT_TRUE(quads[0].key.ends_with("|ny")) << c.state;
    EXPECT_TRUE(quads[1].key.ends_with("|py")) << c.state;
    EXPECT_EQ(Testing::previewTexture(quads[1].key), c.texture) << c.state;
    // No corner lies at mid-block, so x > 0.5 splits the quad into its two edges. For
    // ascending_west the edge at x = 0 is at 17/16 and the one at x = 1 at 1/16.
    for (const Vec3f& p : quads[1].corners)
      EXPECT_NEAR(p.y, p.x > 0.5F ? c.highX : c.lowX, 1e-6) << c.state;
  }
  const auto west = quadsOf(drawBlock("minecraft:activator_rail[shape=ascending_west]"));
  // The slope falls one block over one block towards +x, so its unit normal leans 45 degrees that
  // way: x and y are both the root of one half.
  EXPECT_NEAR(west[1].normal.x, std::sqrt(0.5F), 1e-5);
  EXPECT_NEAR(west[1].normal.y, std::sqrt(0.5F), 1e-5);
  // The texture follows the corners as the table lays it: u = x, v = z on the straight rail.
  const auto straight = quadsOf(drawBlock("minecraft:rail"))[0];
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(straight.uvs[k].y, straight.corners[k].z, 1e-6);
  // A name that is no rail yields no texture, while a rail is recognised without its namespace
  // too.
  EXPECT_EQ(railTextureName("minecraft:stone"), std::nullopt);
  EXPECT_EQ(railTextureName("rail[shape=south_west]"), "rail_corner");
}

TEST(LightningRods, KnobRodAndTextures) {
  const MeshData plain = drawBlock("minecraft:lightning_rod");
  // Knob and rod are two boxes of 6 faces with 4 corners each, 48 in all. Both boxes share one
  // submesh per face direction, hence 6 submeshes for 12 quads.
  EXPECT_EQ(plain.positions.size(), 48U);
  ASSERT_EQ(plain.submeshes.size(), 6U);
  EXPECT_EQ(Testing::previewTexture(plain.submeshes[0].materialKey.text()), "lightning_rod");
  EXPECT_NEAR(quadsOf(plain)[1].corners[0].y, 1, 1e-6);
  struct Case {
    std::string_view state;
    std::string_view texture;
  };
  // The waxed prefix is dropped from the texture name, and powered=true replaces the weathering
  // stage altogether. TRUE leaves the stage's own texture in place.
  for (const Case& c :
       {Case{"minecraft:waxed_oxidized_lightning_rod[powered=true]", "lightning_rod_on"},
        Case{"minecraft:exposed_lightning_rod[powered=TRUE]", "exposed_lightning_rod"},
        Case{"minecraft:waxed_weathered_lightning_rod", "weathered_lightning_rod"}})
    EXPECT_EQ(Testing::previewTexture(drawBlock(c.state).submeshes[0].materialKey.text()),
              c.texture)
        << c.state;
  // Facing north: the knob against z 0 to 4; the rod's ends show (0, 4, 2, 6).
  const auto north = quadsOf(drawBlock("minecraft:lightning_rod[facing=north]"));
  EXPECT_NEAR(north[4].corners[0].z, 0, 1e-6);
  // Quads 0 to 5 are the knob and 6 to 11 the rod, so 6 + 4 is the rod's nz face.
  const auto rodNorth = north[10];
  EXPECT_TRUE(rodNorth.key.ends_with("|nz"));
  EXPECT_NEAR(rodNorth.uvs[1].y, 6.0F / 16, 1e-6);
  EXPECT_NEAR(north[6].uvs[1].y, 1, 1e-6);
  const auto east = quadsOf(drawBlock("minecraft:lightning_rod[facing=east]"));
  // The rod's far end touches the side opposite the facing: x = 0 when it faces east.
  EXPECT_NEAR(east[6].corners[0].x, 0, 1e-6);
}

TEST(SnowLayers, HeightAndSideBandByLayers) {
  struct Case {
    std::string_view state;
    float pixels;
  };
  // Snow itself is drawn from the partial-block table's models; the box serves layered blocks it
  // does not know.
  EXPECT_NE(
      drawBlock("minecraft:snow[layers=3]").submeshes[0].materialKey.text().find("preview_texture"),
      std::string::npos);
  // Each layer is 2 pixels high and the count is held to 1 to 8: 3 gives 6, 12 gives 16, 0 and -2
  // give 2. A leading plus or zero is accepted; empty or non-numeric text counts as one layer.
  for (const Case& c : {Case{"minecraft:drift", 2}, Case{"minecraft:drift[layers=3]", 6},
                        Case{"minecraft:drift[layers=+4]", 8}, Case{"minecraft:drift[layers=0]", 2},
                        Case{"minecraft:drift[layers=-2]", 2}, Case{"minecraft:drift[layers=x]", 2},
                        Case{"minecraft:drift[layers=]", 2}, Case{"minecraft:drift[layers=12]", 16},
                        Case{"minecraft:drift[layers=08]", 16}}) {
    const MeshData mesh = Testing::drawWith(buildSnowLayer, c.state);
    const auto quads = quadsOf(mesh);
    ASSERT_EQ(quads.size(), 6U) << c.state;
    EXPECT_EQ(mesh.submeshes.size(), 6U);
    EXPECT_EQ(quads[0].key, std::string(c.state) + "|ny");
    EXPECT_NEAR(quads[1].corners[0].y, c.pixels / 16, 1e-6) << c.state;
    // The side band shifts with the height rather than squeezing the texture: 6 pixels high starts
    // at v = (16 - 6) / 16 = 0.625.
    EXPECT_NEAR(quads[2].uvs[0].y, (16 - c.pixels) / 16, 1e-6) << c.state;
  }
}

TEST(NetherPortal, TwoFacesAcrossTheAxis) {
  struct Case {
    std::string_view state;
    std::string_view first;
    std::string_view second;
  };
  // Only axis=z turns the portal; a missing axis and the invalid y both give the nz and pz pair.
  for (const Case& c : {Case{"minecraft:nether_portal", "nz", "pz"},
                        Case{"minecraft:nether_portal[axis=y]", "nz", "pz"},
                        Case{"nether_portal[axis=z]", "nx", "px"}}) {
    const MeshData mesh = drawBlock(c.state);
    const auto quads = quadsOf(mesh);
    ASSERT_EQ(quads.size(), 2U);
    // The key keeps the state text as it was passed in, so a name without its namespace stays
    // without it.
    EXPECT_EQ(quads[0].key, std::string(c.state) + "|" + std::string(c.first));
    EXPECT_EQ(quads[1].key, std::string(c.state) + "|" + std::string(c.second));
    EXPECT_EQ(mesh.positions.size(), 8U);
  }
}

}  // namespace
}  // namespace Tessaria
