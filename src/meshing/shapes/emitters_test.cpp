/*
 * Draws single blocks through their builders and checks the quads, material keys and texture
 * coordinates that end up in the mesh. The tests start at drawBlock; where geometry matters,
 * quadsOf splits the mesh into quads, and frontsOfTwoSided drops the backs of sheets before
 * corners are compared. The expectations thus cover a builder's own numbers as well as the emitter
 * beneath it. Corner order is part of what is checked, since it fixes both the winding and which
 * texture coordinate a corner gets.
 */
#include "meshing/shapes/emitters.hpp"

#include <gtest/gtest.h>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// Compares corner by corner in order, so the same rectangle started at another corner fails. The
// tolerance absorbs float rounding in values such as 1 − 0.05.
void expectCorners(const Testing::Quad& quad, const std::array<Vec3f, 4>& expected) {
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(quad.corners[i].x, expected[i].x, 1e-6) << quad.key << " corner " << i;
    EXPECT_NEAR(quad.corners[i].y, expected[i].y, 1e-6) << quad.key << " corner " << i;
    EXPECT_NEAR(quad.corners[i].z, expected[i].z, 1e-6) << quad.key << " corner " << i;
  }
}

TEST(CrossedQuads, CornersCountsAndTextureHeightByInset) {
  struct Case {
    std::string_view state;
    float a;
    float v;
  };
  for (const Case& c : {Case{"minecraft:dandelion", 0, 1}, Case{"minecraft:cobweb", 0.05F, 1},
                        Case{"minecraft:fire[age=0]", 0, 0.75F}}) {
    const MeshData mesh = drawBlock(c.state);
    // Each sheet is followed by its back, wound the other way and lit from the other side.
    const auto all = quadsOf(mesh);
    // Fatal on a wrong count, because the lines below index into the quads.
    ASSERT_EQ(all.size(), 4U) << c.state;
    const auto quads = Testing::frontsOfTwoSided(all);
    EXPECT_EQ(all[1].normal, (Vec3f{-0.70710677F, 0, 0.70710677F}));
    ASSERT_EQ(mesh.submeshes.size(), 1U);
    EXPECT_EQ(mesh.submeshes[0].materialKey.text(), c.state);
    // Four vertices per quad, split as 0 1 2 and 0 2 3, then the same again 4 higher. A back
    // shares no vertex with its front, as the two carry different normals.
    EXPECT_EQ(mesh.submeshes[0].indices,
              (std::vector<std::uint32_t>{0, 1, 2,  0, 2,  3,  4,  5,  6,  4,  6,  7,
                                          8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15}));
    const float b = 1 - c.a;
    expectCorners(quads[0],
                  {Vec3f{c.a, 0, c.a}, Vec3f{c.a, 1, c.a}, Vec3f{b, 1, b}, Vec3f{b, 0, b}});
    expectCorners(quads[1],
                  {Vec3f{b, 0, c.a}, Vec3f{b, 1, c.a}, Vec3f{c.a, 1, b}, Vec3f{c.a, 0, b}});
    // Corner 1 is an upper one, so it shows the texture height: 0.75 for fire, although its sheet
    // still reaches y = 1.
    EXPECT_FLOAT_EQ(quads[0].uvs[1].y, c.v);
    EXPECT_FLOAT_EQ(quads[0].uvs[0].y, 0);
    EXPECT_NEAR(quads[0].normal.x, 0.70710677F, 1e-6);
    EXPECT_NEAR(quads[0].normal.z, -0.70710677F, 1e-6);
    EXPECT_NEAR(quads[1].normal.z, 0.70710677F, 1e-6);
  }
}

TEST(CrossedQuads, PaleHangingMossTakesItsTipTexture) {
  // The texture choice travels in the key as an extra property: a state without a list gets a new
  // one, while a state with a list gets it appended after a comma.
  EXPECT_EQ(drawBlock("minecraft:pale_hanging_moss").submeshes[0].materialKey.text(),
            "minecraft:pale_hanging_moss[preview_texture=pale_hanging_moss_tip]");
  EXPECT_EQ(drawBlock("minecraft:pale_hanging_moss[tip=false]").submeshes[0].materialKey.text(),
            "minecraft:pale_hanging_moss[tip=false,preview_texture=pale_hanging_moss]");
}

TEST(FaceSheets, VinesMultifaceAndFrogspawn) {
  struct Case {
    std::string_view state;
    std::vector<std::string> suffixes;
  };
  // A vine without a north value still draws north, and its down=true adds nothing. Glow lichen
  // with no face set to true falls back to all six, even those given as false, in its own order
  // rather than the box order.
  const std::vector<Case> cases{
      {"minecraft:vine", {"|nz"}},
      {"minecraft:vine[east=true,north=false]", {"|px"}},
      {"minecraft:vine[up=true,north=false,down=true]", {"|py"}},
      {"minecraft:vine[north=TRUE]", {"|nz"}},
      {"minecraft:glow_lichen[down=false,up=false]", {"|nz", "|pz", "|nx", "|px", "|py", "|ny"}},
      {"minecraft:sculk_vein[down=true]", {"|ny"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> suffixes;
    for (const auto& quad : quadsOf(drawBlock(c.state)))
      suffixes.push_back(quad.key.substr(quad.key.rfind('|')));
    EXPECT_EQ(suffixes, c.suffixes) << c.state;
  }
  expectCorners(quadsOf(drawBlock("minecraft:vine"))[0],
                {Vec3f{0, 0, 0.05F}, Vec3f{0, 1, 0.05F}, Vec3f{1, 1, 0.05F}, Vec3f{1, 0, 0.05F}});
  const auto down = quadsOf(drawBlock("minecraft:sculk_vein[down=true]"))[0];
  EXPECT_FLOAT_EQ(down.corners[0].y, 0.00625F);
  EXPECT_EQ(down.normal, (Vec3f{0, -1, 0}));
  // With scale 2 the block-unit values double: 1/16 to 15/16 becomes 0.125 to 1.875, and the
  // height 0.05 becomes 0.1.
  expectCorners(quadsOf(drawBlock("minecraft:frogspawn", {}, {0, 0, 0}, 2))[0],
                {Vec3f{0.125F, 0.1F, 0.125F}, Vec3f{0.125F, 0.1F, 1.875F},
                 Vec3f{1.875F, 0.1F, 1.875F}, Vec3f{1.875F, 0.1F, 0.125F}});
}

TEST(FaceSuffixedBox, RectanglesGoOnTheFacesInOrder) {
  // The dragon egg: 36 quads under its state's six face keys, ny first.
  const MeshData egg = drawBlock("minecraft:dragon_egg");
  EXPECT_EQ(egg.positions.size(), 144U);
  std::vector<std::string> keys;
  for (const auto& submesh : egg.submeshes) keys.push_back(submesh.materialKey.text());
  EXPECT_EQ(keys, (std::vector<std::string>{"minecraft:dragon_egg|ny", "minecraft:dragon_egg|py",
                                            "minecraft:dragon_egg|nx", "minecraft:dragon_egg|px",
                                            "minecraft:dragon_egg|nz", "minecraft:dragon_egg|pz"}));
  // Box 6's north face takes the rows 8 to 13.
  const auto quads = quadsOf(egg);
  // Quads are in the order they were appended, six to a box, so index 34 is the sixth box's fifth
  // face, nz. Grouped by submesh, the same index would fall under pz.
  const auto& north = quads[5 * 6 + 4];
  EXPECT_EQ(north.key, "minecraft:dragon_egg|nz");
  EXPECT_FLOAT_EQ(north.uvs[0].y, 8.0F / 16);
  EXPECT_FLOAT_EQ(north.uvs[1].y, 13.0F / 16);
  EXPECT_FLOAT_EQ(north.corners[0].x, 1.0F / 16);
}

TEST(GroundCover, QuartersTurnWithTheFacing) {
  struct Case {
    std::string_view state;
    std::vector<std::array<Vec3f, 4>> quarters;
  };
  constexpr float h = 1.0F / 64;
  const std::array<Vec3f, 4> northWest{Vec3f{0, h, 0}, Vec3f{0, h, 0.5F}, Vec3f{0.5F, h, 0.5F},
                                       Vec3f{0.5F, h, 0}};
  // Facing east turns the north-west quarter by (x, z) → (1 − z, x), so its corner (0, 0.5) lands
  // on (0.5, 0). A second segment fills the south-west quarter.
  const std::vector<Case> cases{
      {"minecraft:leaf_litter", {northWest}},
      {"minecraft:leaf_litter[facing=east,segment_amount=1]",
       {{Vec3f{1, h, 0}, Vec3f{0.5F, h, 0}, Vec3f{0.5F, h, 0.5F}, Vec3f{1, h, 0.5F}}}},
      {"minecraft:pink_petals[facing=north,flower_amount=2]",
       {northWest, {Vec3f{0, h, 0.5F}, Vec3f{0, h, 1}, Vec3f{0.5F, h, 1}, Vec3f{0.5F, h, 0.5F}}}},
  };
  for (const Case& c : cases) {
    const auto quads = Testing::frontsOfTwoSided(quadsOf(drawBlock(c.state)));
    ASSERT_EQ(quads.size(), c.quarters.size()) << c.state;
    for (std::size_t i = 0; i < quads.size(); ++i) expectCorners(quads[i], c.quarters[i]);
  }
  EXPECT_EQ(quadsOf(drawBlock("minecraft:leaf_litter"))[0].uvs,
            (std::array<Vec2f, 4>{Vec2f{0, 1}, Vec2f{0, 0.5F}, Vec2f{0.5F, 0.5F}, Vec2f{0.5F, 1}}));
  // Counts below 1 or not numeric still draw one quarter, which is 2 quads with its back.
  for (const std::string_view count : {"0", "-1", "x", ""})
    EXPECT_EQ(quadsOf(drawBlock("minecraft:wildflowers[flower_amount=" + std::string(count) + "]"))
                  .size(),
              2U)
        << count;
  // Counts above 4 stop at four quarters: 4 × 2 = 8 quads.
  for (const std::string_view count : {"5", "7"})
    EXPECT_EQ(quadsOf(drawBlock("minecraft:wildflowers[flower_amount=" + std::string(count) + "]"))
                  .size(),
              8U)
        << count;
  EXPECT_EQ(quadsOf(drawBlock("minecraft:pink_petals"))[0].key,
            "minecraft:pink_petals[preview_texture=pink_petals]|py");
}

}  // namespace
}  // namespace Tessaria
