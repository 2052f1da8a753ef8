/*
 * Draws plant block states one at a time and compares the resulting mesh with known values for
 * texture, quad count, position and normal. A state string goes through drawBlock, or through
 * drawWith when one particular builder must be exercised, and quadsOf then splits the mesh into
 * quads that carry corners, a key and a normal. Sheets visible from both sides give two quads
 * each, so frontsOfTwoSided reduces them to one per sheet before they are counted or indexed. Many
 * checks pick quads by a fixed index, so the order in which a shape emits its quads matters here
 * as much as its geometry. Malformed and out-of-range properties are mixed in with ordinary ones
 * to pin down the fallbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::drawWith;
using Testing::quadsOf;

// The value of "preview_texture" in the key of the mesh's first submesh.
std::string textureOf(const MeshData& mesh) {
  // A state that draws nothing yields an empty name, so the comparison fails with a message
  // instead of indexing an empty vector.
  return mesh.submeshes.empty() ? ""
                                : Testing::previewTexture(mesh.submeshes[0].materialKey.text());
}

// The crops the shipped table knows are drawn from the game's models: four sheets, each seen from
// both sides, at 4 and 12 pixels from the sides (reaching a pixel into the farmland), where the
// torchflower crop is two crossed sheets; the sweet berry bush is the builder's two-sided cross.
TEST(Crops, TexturesByNameAndAge) {
  struct Case {
    std::string_view state;
    std::string_view texture;
  };
  // Ages outside the range are held at its ends and text that is not a number counts as 0: wheat 9
  // gives stage 7, while -2 and abc give stage 0. Several ages can share a texture, as carrots at
  // 2 show stage 1 and at 6 stage 2. The torchflower crop differs: its age -1 gives stage 1, not
  // stage 0.
  const std::vector<Case> cases{
      {"minecraft:wheat", "wheat_stage0"},
      {"minecraft:wheat[age=9]", "wheat_stage7"},
      {"minecraft:wheat[age=-2]", "wheat_stage0"},
      {"minecraft:wheat[age=abc]", "wheat_stage0"},
      {"minecraft:carrots[age=2]", "carrots_stage1"},
      {"minecraft:carrots[age=6]", "carrots_stage2"},
      {"minecraft:potatoes[age=7]", "potatoes_stage3"},
      {"minecraft:nether_wart[age=1]", "nether_wart_stage1"},
      {"minecraft:nether_wart[age=5]", "nether_wart_stage2"},
      {"minecraft:beetroots[age=6]", "beetroots_stage3"},
      {"minecraft:sweet_berry_bush[age=6]", "sweet_berry_bush_stage3"},
      {"minecraft:torchflower_crop[age=0]", "torchflower_crop_stage0"},
      {"minecraft:torchflower_crop[age=2]", "torchflower_crop_stage1"},
      {"minecraft:torchflower_crop[age=-1]", "torchflower_crop_stage1"},
  };
  for (const Case& c : cases) {
    const MeshData mesh = drawBlock(c.state);
    EXPECT_EQ(textureOf(mesh), c.texture) << c.state;
    const bool crossed = c.state.find("torchflower") != std::string_view::npos ||
                         c.state.find("sweet_berry") != std::string_view::npos;
    // Two crossed sheets with two sides each make 4 quads; the four sheets of the other crops make
    // 8.
    EXPECT_EQ(quadsOf(mesh).size(), crossed ? 4U : 8U) << c.state;
    if (c.state.find("sweet_berry") != std::string_view::npos) {
      EXPECT_EQ(Testing::frontsOfTwoSided(quadsOf(mesh)).size(), 2U) << c.state;
    }
  }
  // The grown wheat's sheets: two planes across x, two across z, at 4/16 and 12/16; the builder
  // draws the same for a state the table does not know.
  EXPECT_EQ(drawWith(buildCrop, "minecraft:wheat[age=9]").positions.size(), 32U);
  std::map<float, int> across;
  for (const auto& quad : quadsOf(drawBlock("minecraft:wheat[age=7]"))) {
    // Corners 0 and 2 are diagonal, so an equal x means the whole sheet lies in one plane of
    // constant x.
    const bool alongZ = quad.corners[0].x == quad.corners[2].x;
    EXPECT_TRUE(alongZ || quad.corners[0].z == quad.corners[2].z);
    // Both directions share one map: a plane of constant x is filed under its x, a plane of
    // constant z under 100 plus its z. The sheet at z 12/16 thus lands on 100.75. Quarters are
    // exact in a float, so they work as map keys.
    ++across[(alongZ ? 0 : 100) + quad.corners[0].x * (alongZ ? 1 : 0) +
             quad.corners[0].z * (alongZ ? 0 : 1)];
    // The lower end of the edge may be corner 0 or corner 1, so the smaller y is taken.
    EXPECT_NEAR(std::min(quad.corners[0].y, quad.corners[1].y), -1.0F / 16, 1e-6);
  }
  // A count of 2 per plane is the front and the back of one sheet.
  EXPECT_EQ(across, (std::map<float, int>{{0.25F, 2}, {0.75F, 2}, {100.25F, 2}, {100.75F, 2}}));
}

TEST(Crops, PitcherCropHalvesAndStems) {
  // The shipped table draws every pitcher crop from its model; the builder serves the others.
  EXPECT_TRUE(
      Testing::drawWith(buildPitcherCrop, "minecraft:pitcher[age=2,half=upper]").positions.empty());
  // The upper half is empty at age 2 and appears at age 3, with two sheets of two sides each.
  const MeshData upper = Testing::drawWith(buildPitcherCrop, "minecraft:pitcher[age=3,half=upper]");
  EXPECT_EQ(textureOf(upper), "pitcher_crop_top_stage_4");
  EXPECT_EQ(quadsOf(upper).size(), 4U);
  const auto lower = Testing::frontsOfTwoSided(
      quadsOf(Testing::drawWith(buildPitcherCrop, "minecraft:pitcher[age=0,half=lower]")));
  ASSERT_EQ(lower.size(), 2U);
  // The sheet at age 0 is 14 pixels high and starts 2 pixels in from the side: 14/16 is 0.875 and
  // 2/16 is 0.125.
  EXPECT_NEAR(lower[0].corners[1].y, 0.875F, 1e-6);
  EXPECT_NEAR(lower[0].corners[0].x, 0.125F, 1e-6);

  struct Stem {
    std::string_view state;
    float top;
  };
  // A stem starts one pixel below the floor and is 2 * (age + 1) pixels tall, so its top is at 2 *
  // (age + 1) - 1 pixels: age 3 gives 7/16 and age 7 gives 15/16. Age 100 is treated as 7, while
  // -3, a word or no age at all is treated as 0.
  for (const Stem& s :
       {Stem{"minecraft:melon_stem", 1.0F / 16}, Stem{"minecraft:melon_stem[age=3]", 7.0F / 16},
        Stem{"minecraft:pumpkin_stem[age=7]", 15.0F / 16},
        Stem{"minecraft:pumpkin_stem[age=100]", 15.0F / 16},
        Stem{"minecraft:pumpkin_stem[age=-3]", 1.0F / 16},
        Stem{"minecraft:pumpkin_stem[age=seven]", 1.0F / 16}}) {
    const auto quads = Testing::frontsOfTwoSided(quadsOf(drawBlock(s.state)));
    ASSERT_EQ(quads.size(), 2U);
    EXPECT_NEAR(quads[0].corners[0].y, -1.0F / 16, 1e-6) << s.state;
    EXPECT_NEAR(quads[0].corners[1].y, s.top, 1e-6) << s.state;
    // A growing stem's key is the state text unchanged, whereas the attached stems below have a
    // preview texture in theirs.
    EXPECT_EQ(quads[0].key, s.state);
  }
  // An attached stem: the 8-pixel stem and one runner toward the facing.
  const auto west =
      Testing::frontsOfTwoSided(quadsOf(drawBlock("minecraft:attached_pumpkin_stem[facing=west]")));
  // The stem's two crossed sheets come first, so the runner is at index 2.
  ASSERT_EQ(west.size(), 3U);
  EXPECT_TRUE(west[2].key.ends_with("preview_texture=attached_pumpkin_stem]|runner"));
  for (const Vec3f& p : west[2].corners) {
    // Toward the west the runner stands in the middle plane of z and reaches at most one pixel
    // past the centre in x.
    EXPECT_NEAR(p.z, 0.5F, 1e-6);
    EXPECT_LE(p.x, 9.0F / 16 + 1e-6F);
  }
  // A facing that is not horizontal falls back to north, so the runner lies in the plane x = 0.5.
  const auto north =
      Testing::frontsOfTwoSided(quadsOf(drawBlock("minecraft:attached_melon_stem[facing=up]")));
  EXPECT_NE(north[0].key.find("preview_texture=melon_stem"), std::string::npos);
  for (const Vec3f& p : north[2].corners) EXPECT_NEAR(p.x, 0.5F, 1e-6);
  EXPECT_EQ(north[2].normal, (Vec3f{-1, 0, 0}));
}

TEST(Bamboo, StalkWidthColumnsAndLeaves) {
  struct Case {
    std::string_view state;
    float half;    // half the stalk's width, in block units
    float column;  // the side rectangle's left edge, in pixels
    std::size_t quads;
  };
  // Each variant moves the side rectangle by 3 pixels: variant 2 starts at 6. Variant 7 ends up at
  // 9, the column of variant 3, and -1 at 0. Only the exact text matters for the other properties:
  // age 01 keeps the thin stalk and leaves=Small adds no leaves. The stalk is a box of 6 quads,
  // and two leaf sheets with two sides bring it to 10.
  for (const Case& c : {Case{"minecraft:bamboo", 1.0F / 16, 0, 6},
                        Case{"minecraft:bamboo[age=1,leaves=large]", 1.5F / 16, 0, 10},
                        Case{"minecraft:bamboo[age=01,variant=2]", 1.0F / 16, 6, 6},
                        Case{"minecraft:bamboo[variant=7,leaves=Small]", 1.0F / 16, 9, 6},
                        Case{"minecraft:bamboo[variant=-1,leaves=small]", 1.0F / 16, 0, 10}}) {
    const auto quads = quadsOf(drawBlock(c.state));
    ASSERT_EQ(quads.size(), c.quads) << c.state;
    // Quad 0 is the stalk's bottom and quad 2 one of its sides. With age 1 the stalk is 3 pixels
    // wide, so its edge is at 0.5 - 1.5/16 = 0.40625.
    EXPECT_NEAR(quads[0].corners[0].x, 0.5F - c.half, 1e-6) << c.state;
    EXPECT_NEAR(quads[2].uvs[0].x, c.column / 16, 1e-6) << c.state;
    EXPECT_TRUE(quads[0].key.ends_with("preview_texture=bamboo_stalk]|ny")) << quads[0].key;
  }
  // The two leaf sheets show from both sides.
  const auto all = quadsOf(drawBlock("minecraft:bamboo[leaves=large]"));
  // The first six quads are the stalk's box and have to be skipped before the sheets are paired.
  const auto leaves = Testing::frontsOfTwoSided({all.begin() + 6, all.end()});
  ASSERT_EQ(leaves.size(), 2U);
  EXPECT_NE(leaves[0].key.find("bamboo_large_leaves"), std::string::npos);
  EXPECT_NEAR(leaves[0].corners[0].x, 0.05F, 1e-6);
}

// The builder draws the pods that the partial-block table does not know (the table draws the
// game's model of every shipped state).
TEST(Cocoa, PodAgainstTheFacingSide) {
  struct Case {
    std::string_view state;
    int axis;
    float side;
  };
  // The axis is 0 for x and 2 for z, and side is the coordinate of the cell face the pod must
  // reach. East means x = 1, west x = 0, and a state without a facing uses z = 0.
  for (const Case& c :
       {Case{"minecraft:cocoa", 2, 0}, Case{"minecraft:cocoa[facing=east,age=2]", 0, 1},
        Case{"minecraft:cocoa[facing=west]", 0, 0}}) {
    const MeshData mesh = Testing::drawWith(buildCocoa, c.state);
    EXPECT_EQ(mesh.positions.size(), 72U);
    EXPECT_EQ(mesh.submeshes[0].materialKey.text(), "minecraft:brown_terracotta");
    EXPECT_EQ(mesh.submeshes[1].materialKey.text(), "minecraft:cut_sandstone");
    bool touches = false;
    // One corner on that face is enough.
    for (const Vec3f& p : mesh.positions)
      touches |= std::abs((c.axis == 0 ? p.x : p.z) - c.side) < 1e-6F;
    EXPECT_TRUE(touches) << c.state;
  }
  // The builder draws one pod size whatever the age.
  EXPECT_EQ(Testing::drawWith(buildCocoa, "minecraft:cocoa[age=0]").positions,
            Testing::drawWith(buildCocoa, "minecraft:cocoa[age=2]").positions);
}

TEST(Sunflower, HalvesAndHead) {
  // The stalk's sheets below and above show from both sides; the head has a back of its own.
  EXPECT_EQ(Testing::frontsOfTwoSided(quadsOf(drawBlock("minecraft:sunflower[half=lower]"))).size(),
            2U);
  const MeshData upper = drawBlock("minecraft:sunflower[half=upper]");
  // Six quads: four for the two stalk sheets, then the two sides of the head at indices 4 and 5.
  EXPECT_EQ(upper.positions.size(), 24U);
  ASSERT_EQ(upper.submeshes.size(), 3U);
  EXPECT_EQ(upper.submeshes[0].indices.size(), 24U);
  const auto quads = quadsOf(upper);
  EXPECT_EQ(Testing::frontsOfTwoSided({quads.begin(), quads.begin() + 4}).size(), 2U);
  // The head's front is tilted 22.5 degrees upward from +x: the cosine is 0.923880 and the sine
  // 0.382683. Quad 4 faces the opposite way in x.
  EXPECT_NEAR(quads[5].normal.x, 0.923880F, 1e-5);
  EXPECT_NEAR(quads[5].normal.y, 0.382683F, 1e-5);
  EXPECT_NEAR(quads[4].normal.x, -0.923880F, 1e-5);
  // Without a half the whole plant shows: the head in the cell above.
  const auto whole = quadsOf(drawBlock("minecraft:sunflower"));
  // Four stalk quads for each half and two for the head, which puts the head at index 8. A height
  // above 1 places it in the upper cell.
  ASSERT_EQ(whole.size(), 10U);
  EXPECT_NEAR(whole[8].corners[1].y, 1.978921F, 1e-5);
}

TEST(Azalea, CubeWithoutABottomAndThePlantInside) {
  const MeshData mesh = drawBlock("minecraft:azalea");
  // Nine quads: five cube faces, each with its own submesh, and the plant's four in the sixth,
  // where 24 indices are four quads of two triangles.
  EXPECT_EQ(mesh.positions.size(), 36U);
  ASSERT_EQ(mesh.submeshes.size(), 6U);
  EXPECT_TRUE(mesh.submeshes[0].materialKey.text().ends_with("azalea_top]|py"));
  EXPECT_TRUE(mesh.submeshes[5].materialKey.text().ends_with("azalea_plant]"));
  EXPECT_EQ(mesh.submeshes[5].indices.size(), 24U);
  EXPECT_TRUE(drawBlock("minecraft:flowering_azalea")
                  .submeshes[0]
                  .materialKey.text()
                  .ends_with("flowering_azalea_top]|py"));
}

TEST(PointedDripstone, TexturesByDirectionAndThickness) {
  struct Case {
    std::string_view state;
    std::string_view texture;
  };
  // The texture is the block's name, then direction, then thickness. A missing or unknown
  // direction reads as up and a missing or unknown thickness as tip, and the name works with or
  // without its namespace.
  for (const Case& c :
       {Case{"minecraft:pointed_dripstone", "pointed_dripstone_up_tip"},
        Case{"pointed_dripstone[vertical_direction=down,thickness=frustum]",
             "pointed_dripstone_down_frustum"},
        Case{"minecraft:pointed_dripstone[vertical_direction=sideways,thickness=huge]",
             "pointed_dripstone_up_tip"},
        Case{"minecraft:sulfur_spike[thickness=base]", "sulfur_spike_up_base"}})
    EXPECT_EQ(textureOf(drawBlock(c.state)), c.texture) << c.state;
}

TEST(SporeBlossom, BaseAndFourHangingPetals) {
  const MeshData mesh = drawBlock("minecraft:spore_blossom");
  // One quad for the base and four for the petals.
  EXPECT_EQ(mesh.positions.size(), 20U);
  ASSERT_EQ(mesh.submeshes.size(), 2U);
  EXPECT_TRUE(mesh.submeshes[0].materialKey.text().ends_with("spore_blossom_base]|py"));
  EXPECT_EQ(mesh.submeshes[1].indices.size(), 24U);
  const auto quads = quadsOf(mesh);
  // Each of these petals is 22.5 degrees off the horizontal, so its normal leans by the sine,
  // 0.382683, toward +x for quad 1 and -z for quad 4. The corner at x 1.416704 shows that petals
  // extend beyond the cell.
  EXPECT_NEAR(quads[1].normal.x, 0.382683F, 1e-5);
  EXPECT_NEAR(quads[1].normal.y, 0.923880F, 1e-5);
  EXPECT_NEAR(quads[4].normal.z, -0.382683F, 1e-5);
  EXPECT_NEAR(quads[1].corners[2].x, 1.416704F, 1e-6);
}

TEST(Chorus, PlantArmsAndFlowerAge) {
  // Counts boxes by dividing the quads by six; the map gives the neighbours by their offset from
  // the drawn cell.
  const auto boxes = [](const StateMap& around, std::string_view state) {
    return quadsOf(drawBlock(state, around)).size() / 6;
  };
  EXPECT_EQ(boxes({}, "minecraft:chorus_plant"), 1U);
  // The neighbours decide the arms, not the state's own properties: north=true adds nothing here,
  // and up=false does not stop the arm toward the plant above.
  EXPECT_EQ(
      boxes({{{0, 1, 0}, "minecraft:chorus_plant"}}, "minecraft:chorus_plant[north=true,up=false]"),
      2U);
  // End stone connects only from below, so three such neighbours give the core and a single arm.
  EXPECT_EQ(boxes({{{0, -1, 0}, "minecraft:end_stone"},
                   {{1, 0, 0}, "minecraft:end_stone"},
                   {{0, 1, 0}, "end_stone"}},
                  "minecraft:chorus_plant"),
            2U);
  EXPECT_EQ(boxes({{{1, 0, 0}, "chorus_flower"}, {{-1, 0, 0}, "minecraft:chorus_flower"}},
                  "minecraft:chorus_plant"),
            3U);
  struct Flower {
    std::string_view state;
    bool dead;
  };
  // The flower turns dead at age 5, and an age that is not a number counts as alive.
  for (const Flower& f : {Flower{"minecraft:chorus_flower[age=4]", false},
                          Flower{"minecraft:chorus_flower[age=5]", true},
                          Flower{"minecraft:chorus_flower[age=x]", false}}) {
    const MeshData mesh = drawBlock(f.state);
    EXPECT_EQ(quadsOf(mesh).size(), 36U);
    bool dead = false;
    for (const auto& s : mesh.submeshes)
      dead |= s.materialKey.text().find("chorus_flower_dead") != std::string::npos;
    EXPECT_EQ(dead, f.dead) << f.state;
  }
}

TEST(Dripleaf, BigLeafTiltsAndFacings) {
  // Stem and leaf are sheets seen from both sides.
  const MeshData flat = drawBlock("minecraft:big_dripleaf");
  // Twelve quads, which is six sheets with two sides.
  EXPECT_EQ(flat.positions.size(), 48U);
  EXPECT_EQ(flat.submeshes.size(), 6U);
  EXPECT_EQ(drawBlock("minecraft:big_dripleaf[tilt=unstable]").positions, flat.positions);
  const auto full = Testing::frontsOfTwoSided(
      quadsOf(drawBlock("minecraft:big_dripleaf[tilt=full,facing=north]")));
  // The tip edge at z 4.7/16, its top at 3.7/16 and its lower edge just below the floor.
  EXPECT_NEAR(full[3].corners[0].z, 4.7F / 16, 1e-6);
  EXPECT_NEAR(full[3].corners[0].y, 3.7F / 16, 1e-6);
  EXPECT_NEAR(full[3].corners[2].y, -0.3F / 16, 1e-6);
  const auto south = Testing::frontsOfTwoSided(
      quadsOf(drawBlock("minecraft:big_dripleaf[tilt=full,facing=south]")));
  // The key keeps the face name from before the turn: facing south rotates the north shape by half
  // a circle, so the quad named nz now points to +z and its z becomes 1 - 4.7/16.
  EXPECT_TRUE(south[3].key.ends_with("|nz"));
  EXPECT_NEAR(south[3].normal.z, 1, 1e-6);
  EXPECT_NEAR(south[3].corners[0].z, 1 - 4.7F / 16, 1e-6);
  const auto stem = Testing::frontsOfTwoSided(quadsOf(drawBlock("minecraft:big_dripleaf_stem")));
  ASSERT_EQ(stem.size(), 2U);
  EXPECT_NEAR(std::max(stem[0].corners[1].y, stem[0].corners[2].y), 1, 1e-6);
}

TEST(Dripleaf, SmallDripleafHalvesAndLeaves) {
  const MeshData upper = drawBlock("minecraft:small_dripleaf");
  // Without a half the upper one is drawn, with 17 quads.
  EXPECT_EQ(upper.positions.size(), 68U);
  EXPECT_EQ(upper.submeshes.size(), 6U);
  const auto lower = quadsOf(drawBlock("minecraft:small_dripleaf[half=lower]"));
  ASSERT_EQ(lower.size(), 2U);
  EXPECT_NEAR(lower[0].corners[1].y, 1, 1e-6);
  EXPECT_NEAR(lower[0].uvs[0].x, 0.3125F, 1e-6);
  EXPECT_NE(lower[0].key.find("small_dripleaf_stem_bottom"), std::string::npos);
  const auto east = quadsOf(drawBlock("minecraft:small_dripleaf[facing=east,half=upper]"));
  // Corners in pixels, compared in x and z after dividing by 16: 8 becomes 0.5 and 15 becomes
  // 0.9375. Their order matters too, since corner k is matched with entry k.
  const std::array<Vec3f, 4> leafTop{Vec3f{8, 3, 8}, Vec3f{1, 3, 8}, Vec3f{1, 3, 15},
                                     Vec3f{8, 3, 15}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(east[2].corners[k].x, leafTop[k].x / 16, 1e-6);
    EXPECT_NEAR(east[2].corners[k].z, leafTop[k].z / 16, 1e-6);
  }
  // A vertical facing is ignored and gives the same positions as no facing.
  EXPECT_EQ(drawBlock("minecraft:small_dripleaf[facing=up]").positions, upper.positions);
}

}  // namespace
}  // namespace Tessaria
