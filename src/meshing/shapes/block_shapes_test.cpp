/*
 * Draws single block states into meshes and checks the bounds, face counts, material keys, normals
 * and texture coordinates that come out. A state string goes through drawBlock, or through
 * drawWith where one builder is tested by itself, and quadsOf then cuts the mesh into quads that
 * extentOf can reduce to a bounding box. Shapes of several parts are taken apart by position in
 * the quad list, so the tests also pin the order in which parts and faces are emitted. Sign angles
 * and shulker box water are checked without a mesh, through signRotationAngle and waterOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The starting bounds are inside out, so the first point replaces both. With no points they stay
// at 1e9 and -1e9, and a bounds check on an empty list fails instead of passing by chance.
struct Extent {
  Vec3f min{1e9F, 1e9F, 1e9F};
  Vec3f max{-1e9F, -1e9F, -1e9F};
};

Extent extentOf(const std::vector<Testing::Quad>& quads) {
  Extent e;
  for (const auto& quad : quads)
    for (const Vec3f& p : quad.corners) {
      e.min = {std::min(e.min.x, p.x), std::min(e.min.y, p.y), std::min(e.min.z, p.z)};
      e.max = {std::max(e.max.x, p.x), std::max(e.max.y, p.y), std::max(e.max.z, p.z)};
    }
  return e;
}

Extent extentOf(const MeshData& mesh) { return extentOf(quadsOf(mesh)); }

// Takes the text after the last bar. A key without a bar comes back whole, because rfind then
// gives npos, and npos + 1 wraps round to 0.
std::string suffixOf(const Testing::Quad& quad) { return quad.key.substr(quad.key.rfind('|') + 1); }

TEST(Plates, SlabsLayersAndPressurePlates) {
  // low and high bound the shape in y; bandLow and bandHigh are the v coordinates expected on the
  // first two corners of a side face.
  struct Case {
    std::string_view state;
    float low;
    float high;
    float bandLow;
    float bandHigh;
  };
  // For slabs and carpets the band runs from 1 - high to 1 - low: a carpet 0.0625 high gives
  // 0.9375 to 1. A pressed plate is 0.5 / 16 = 0.03125 high, yet its band starts at the same
  // 0.9375 as the raised plate's and so ends at 0.96875. Either powered=true or a positive power
  // presses a plate; "+3" is read as a number, while -3, "x" and an empty value leave it raised.
  // An unknown slab type is drawn like the bottom slab.
  const std::vector<Case> cases{
      {"minecraft:oak_slab", 0, 0.5F, 0.5F, 1},
      {"minecraft:oak_slab[type=top]", 0.5F, 1, 0, 0.5F},
      {"minecraft:oak_slab[type=double]", 0, 1, 0, 1},
      {"minecraft:oak_slab[type=sideways]", 0, 0.5F, 0.5F, 1},
      {"minecraft:white_carpet", 0, 0.0625F, 0.9375F, 1},
      {"minecraft:oak_pressure_plate", 0, 0.0625F, 0.9375F, 1},
      {"minecraft:oak_pressure_plate[powered=true,power=0]", 0, 0.5F / 16, 0.9375F, 0.96875F},
      {"minecraft:oak_pressure_plate[powered=false,power=7]", 0, 0.5F / 16, 0.9375F, 0.96875F},
      {"minecraft:light_weighted_pressure_plate[power=+3]", 0, 0.5F / 16, 0.9375F, 0.96875F},
      {"minecraft:light_weighted_pressure_plate[power=-3]", 0, 0.0625F, 0.9375F, 1},
      {"minecraft:light_weighted_pressure_plate[power=x]", 0, 0.0625F, 0.9375F, 1},
      {"minecraft:light_weighted_pressure_plate[power=]", 0, 0.0625F, 0.9375F, 1},
  };
  for (const Case& c : cases) {
    const auto quads = quadsOf(drawBlock(c.state));
    // An ASSERT leaves the whole test on failure, which keeps the indexing of quads[4] below
    // within the list.
    ASSERT_EQ(quads.size(), 6U) << c.state;
    const Extent e = extentOf(quads);
    EXPECT_NEAR(e.min.y, c.low, 1e-6) << c.state;
    EXPECT_NEAR(e.max.y, c.high, 1e-6) << c.state;
    EXPECT_NEAR(quads[4].uvs[0].y, c.bandLow, 1e-6) << c.state;
    EXPECT_NEAR(quads[4].uvs[1].y, c.bandHigh, 1e-6) << c.state;
    EXPECT_EQ(quads[0].key, std::string(c.state) + "|ny");
  }
  // Plates keep one pixel from the cell's sides.
  EXPECT_NEAR(extentOf(drawBlock("minecraft:oak_pressure_plate")).min.x, 1.0F / 16, 1e-6);
}

TEST(Chains, TwoCrossedQuadsAlongTheAxis) {
  const MeshData mesh = drawBlock("minecraft:iron_chain[axis=y]");
  const auto quads = quadsOf(mesh);
  ASSERT_EQ(quads.size(), 2U);
  // Both quads carry the same key, so they share one submesh.
  EXPECT_EQ(mesh.submeshes.size(), 1U);
  EXPECT_EQ(quads[0].key, "minecraft:iron_chain[axis=y]|chain");
  // The strip is three pixels wide and turned by 45 degrees about the cell's centre line: half the
  // width is 1.5 / 16 = 0.09375, times 0.70711 is 0.06629, which gives 0.5 - 0.06629 = 0.43371
  // here and 0.56629 on the far side. The same three pixels appear as u = 0.1875 below.
  EXPECT_NEAR(quads[0].corners[0].x, 0.43370873F, 1e-6);
  EXPECT_NEAR(quads[0].corners[2].z, 0.56629127F, 1e-6);
  EXPECT_EQ(quads[0].uvs,
            (std::array<Vec2f, 4>{Vec2f{0.1875F, 0}, Vec2f{0.1875F, 1}, Vec2f{0, 1}, Vec2f{0, 0}}));
  // The dot product of the two normals is -0.5 + 0.5 = 0, so the strips cross at a right angle.
  EXPECT_NEAR(quads[0].normal.x, 0.70710677F, 1e-5);
  EXPECT_NEAR(quads[0].normal.z, -0.70710677F, 1e-5);
  EXPECT_NEAR(quads[1].normal.x, -0.70710677F, 1e-5);
  EXPECT_NEAR(quads[1].normal.z, -0.70710677F, 1e-5);
  struct Case {
    std::string_view state;
    int axis;  // the axis the chain runs along
  };
  // The axis value is matched with its case: "X" is handled like a missing axis, and the chain
  // runs along y.
  for (const Case& c :
       {Case{"minecraft:iron_chain", 1}, Case{"minecraft:iron_chain[axis=X]", 1},
        Case{"minecraft:iron_chain[axis=x]", 0}, Case{"minecraft:iron_chain[axis=z]", 2}}) {
    const Extent e = extentOf(drawBlock(c.state));
    const float along = c.axis == 0   ? e.max.x - e.min.x
                        : c.axis == 1 ? e.max.y - e.min.y
                                      : e.max.z - e.min.z;
    EXPECT_NEAR(along, 1, 1e-6) << c.state;
  }
}

TEST(WallTorches, LeaningStickByFacing) {
  const auto east = quadsOf(drawBlock("minecraft:wall_torch[facing=east]"));
  ASSERT_EQ(east.size(), 5U);
  const Extent e = extentOf(east);
  // These bounds fit a stick 2 pixels wide and 10 long that leans by 22.5 degrees: 10/16 × cos
  // 22.5° + 2/16 × sin 22.5° = 0.5774 + 0.0478 = 0.6253, the distance between the two.
  EXPECT_NEAR(e.min.y, 0.1948323F, 1e-5);
  EXPECT_NEAR(e.max.y, 0.8200924F, 1e-5);
  // The foot is centred on the cell's west side and reaches 1/16 × cos 22.5° = 0.0577 to either
  // side of it, so part of the torch lies outside the cell.
  EXPECT_NEAR(east[0].corners[0].x, -0.0577425F, 1e-5);
  EXPECT_NEAR(east[0].corners[1].x, 0.0577425F, 1e-5);
  std::vector<std::string> faces;
  for (const auto& quad : east) faces.push_back(suffixOf(quad));
  // There is no "py" in the list: the stick is drawn without a top face, which is why five quads
  // are expected and not six.
  EXPECT_EQ(faces, (std::vector<std::string>{"ny", "nx", "px", "nz", "pz"}));
  // A facing that a wall torch cannot have gives the same placement as no facing at all.
  EXPECT_EQ(quadsOf(drawBlock("minecraft:wall_torch")).front().corners,
            quadsOf(drawBlock("minecraft:wall_torch[facing=up]")).front().corners);
  // Facing north the foot lies at the south side.
  const Extent north = extentOf(quadsOf(drawBlock("minecraft:wall_torch[facing=north]")));
  EXPECT_NEAR(north.max.z, 1 + 0.0577425F, 1e-4);
  for (const auto& quad : quadsOf(drawBlock("minecraft:soul_wall_torch[facing=south]")))
    EXPECT_TRUE(quad.key.starts_with("minecraft:soul_wall_torch[facing=south]|")) << quad.key;
}

// The builder draws the anvils that the partial-block table does not know (the table draws the
// game's model of every shipped state).
TEST(Anvils, FourPartsTurnedWithSharedSideKey) {
  const MeshData mesh = Testing::drawWith(buildAnvil, "minecraft:chipped_anvil[facing=east]");
  const auto quads = quadsOf(mesh);
  // At four positions per quad, 96 positions are 24 quads, or four boxes of six faces. Quads 18 to
  // 23 are therefore the last box, the anvil's top.
  EXPECT_EQ(mesh.positions.size(), 96U);
  EXPECT_EQ(quads[17].key, "minecraft:anvil");
  EXPECT_EQ(quads[18].key, "minecraft:chipped_anvil[facing=east]|ny");
  EXPECT_EQ(quads[19].key, "minecraft:chipped_anvil[facing=east]|py");
  EXPECT_EQ(quads[20].key, "minecraft:anvil");
  // The three keys seen above are all there are: the shared "minecraft:anvil" and the state's own
  // "|ny" and "|py". Chipped and plain anvils can so use one material for their sides.
  EXPECT_EQ(mesh.submeshes.size(), 3U);
  // The top runs along x when facing east: x 0 to 1, z 3 to 13 sixteenths.
  const Extent top = extentOf(std::vector<Testing::Quad>(quads.begin() + 18, quads.end()));
  EXPECT_NEAR(top.min.x, 0, 1e-6);
  EXPECT_NEAR(top.max.x, 1, 1e-6);
  EXPECT_NEAR(top.min.z, 3.0F / 16, 1e-6);
  EXPECT_NEAR(top.max.z, 13.0F / 16, 1e-6);
  EXPECT_EQ(Testing::drawWith(buildAnvil, "minecraft:anvil").positions,
            Testing::drawWith(buildAnvil, "minecraft:anvil[facing=up]").positions);
}

// Anvils, cocoa pods and end rods are drawn from the game's models: each face takes its own corner
// of the texture (never the whole texture on a small part), the pods grow with their age against
// the side they face, and the rods stand on their base along the axis they face.
TEST(GameModels, AnvilsCocoaPodsAndEndRods) {
  // min and max are the bounds of the whole model in block units, written below as multiples of a
  // sixteenth.
  struct Case {
    std::string_view state;
    std::size_t quads;
    std::string_view texture;
    Vec3f min;
    Vec3f max;
  };
  constexpr float s = 1.0F / 16;
  // States that leave out a property pin its default: the anvil without a facing runs along z, the
  // pod without an age takes the stage 0 texture, and the rod without a facing stands upright
  // along y.
  for (const Case& c : {
           Case{"minecraft:chipped_anvil[facing=east]", 21, "chipped_anvil_top", {0, 0, 2 * s},
                {1, 1, 14 * s}},
           Case{"minecraft:anvil", 21, "anvil_top", {2 * s, 0, 0}, {14 * s, 1, 1}},
           Case{"minecraft:cocoa[age=2,facing=north]", 8, "cocoa_stage2", {4 * s, 3 * s, 0},
                {12 * s, 1, 9 * s}},
           Case{"minecraft:cocoa[facing=east]", 8, "cocoa_stage0", {11 * s, 7 * s, 6 * s},
                {1, 1, 10 * s}},
           Case{"minecraft:end_rod", 11, "end_rod", {6 * s, 0, 6 * s}, {10 * s, 1, 10 * s}},
           Case{"minecraft:end_rod[facing=west]", 11, "end_rod", {0, 6 * s, 6 * s},
                {1, 10 * s, 10 * s}},
       }) {
    const auto quads = quadsOf(drawBlock(c.state));
    ASSERT_EQ(quads.size(), c.quads) << c.state;
    const Extent e = extentOf(quads);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR((&e.min.x)[axis], (&c.min.x)[axis], 1e-6) << c.state << " axis " << axis;
      EXPECT_NEAR((&e.max.x)[axis], (&c.max.x)[axis], 1e-6) << c.state << " axis " << axis;
    }
    bool textured = false;
    for (const auto& quad : quads) {
      // One face with the expected texture is enough for a state, since a model may use other
      // textures on its remaining faces.
      textured |= quad.key.find(std::string("preview_texture=") + std::string(c.texture)) !=
                  std::string::npos;
      // Corners 0 and 2 of a rectangle lie opposite each other, so three corners already give its
      // full range in u and v.
      const auto [lowU, highU] = std::minmax({quad.uvs[0].x, quad.uvs[1].x, quad.uvs[2].x});
      const auto [lowV, highV] = std::minmax({quad.uvs[0].y, quad.uvs[1].y, quad.uvs[2].y});
      EXPECT_FALSE(highU - lowU > 0.99F && highV - lowV > 0.99F) << c.state << " " << quad.key;
    }
    EXPECT_TRUE(textured) << c.state;
  }
  // The rod's long faces take the texture's two-pixel column.
  for (const auto& quad : quadsOf(drawBlock("minecraft:end_rod"))) {
    const Extent e = extentOf(std::vector<Testing::Quad>{quad});
    // Only the faces that run the rod's length along y go on to the check; the caps and the faces
    // of the foot are shorter than 0.9 and are passed over.
    if (e.max.y - e.min.y < 0.9F) continue;
    const auto [lowU, highU] = std::minmax({quad.uvs[0].x, quad.uvs[1].x, quad.uvs[2].x});
    EXPECT_NEAR(highU - lowU, 2 * s, 1e-6) << quad.key;
  }
}

TEST(ShulkerBoxes, LidAndBaseTurnedWithUnturnedKeys) {
  // An empty facing stands for a state without the property. lidOut is the direction in which the
  // lid's outer face must look.
  struct Case {
    std::string_view facing;
    Vec3f lidMin;
    Vec3f lidMax;
    Vec3f lidOut;
  };
  // The lid takes the half of the cell toward the facing: y from 0.5 to 1 by default, x from 0.5
  // to 1 facing east, z from 0 to 0.5 facing north.
  for (const Case& c : {Case{"", {0, 0.5F, 0}, {1, 1, 1}, {0, 1, 0}},
                        Case{"down", {0, 0, 0}, {1, 0.5F, 1}, {0, -1, 0}},
                        Case{"east", {0.5F, 0, 0}, {1, 1, 1}, {1, 0, 0}},
                        Case{"north", {0, 0, 0}, {1, 1, 0.5F}, {0, 0, -1}}}) {
    const std::string state =
        c.facing.empty() ? std::string("minecraft:red_shulker_box")
                         : "minecraft:red_shulker_box[facing=" + std::string(c.facing) + "]";
    const auto quads = quadsOf(drawBlock(state));
    ASSERT_EQ(quads.size(), 12U);
    // The base is emitted first and the lid second, six faces each, so the lid starts at quad 6
    // and its own up face is quad 7.
    const Extent lid = extentOf(std::vector<Testing::Quad>(quads.begin() + 6, quads.end()));
    EXPECT_NEAR(lid.min.x, c.lidMin.x, 1e-6) << state;
    EXPECT_NEAR(lid.min.y, c.lidMin.y, 1e-6) << state;
    EXPECT_NEAR(lid.min.z, c.lidMin.z, 1e-6) << state;
    EXPECT_NEAR(lid.max.x, c.lidMax.x, 1e-6) << state;
    EXPECT_NEAR(lid.max.y, c.lidMax.y, 1e-6) << state;
    EXPECT_NEAR(lid.max.z, c.lidMax.z, 1e-6) << state;
    // The lid's outer face keeps the "|py" key and looks toward the facing.
    EXPECT_EQ(quads[7].key, state + "|py");
    EXPECT_NEAR(quads[7].normal.x, c.lidOut.x, 1e-6) << state;
    EXPECT_NEAR(quads[7].normal.y, c.lidOut.y, 1e-6) << state;
    EXPECT_NEAR(quads[7].normal.z, c.lidOut.z, 1e-6) << state;
  }
  const auto solid = [](std::string_view state) {
    return Testing::waterOf(buildShulkerBox, state);
  };
  const WaterRoom up = solid("minecraft:shulker_box[preview_bedrock_water=true]");
  ASSERT_EQ(up.boxes.size(), 2U);
  EXPECT_EQ(up.boxes[0], (SixteenthBox{1, 0, 1, 15, 8, 15}));
  EXPECT_EQ(up.boxes[1], (SixteenthBox{0, 8, 0, 16, 16, 16}));
  // Facing north, the box's own height h lands at z = 16 - h. The base, 0 to 8 high, so becomes z
  // 8 to 16 and the lid, 8 to 16 high, becomes z 0 to 8; the base keeps its one-pixel inset on the
  // other two axes.
  const WaterRoom north = solid("minecraft:shulker_box[facing=north,preview_bedrock_water=true]");
  EXPECT_EQ(north.boxes[0], (SixteenthBox{1, 1, 8, 15, 15, 16}));
  EXPECT_EQ(north.boxes[1], (SixteenthBox{0, 0, 0, 16, 16, 8}));
  // Without preview_bedrock_water=true the box holds no water.
  EXPECT_FALSE(solid("minecraft:shulker_box").holdsWater);
}

TEST(Shelves, BookshelfCubeAndBuiltInShelf) {
  // The stone given at (1, 0, 0) must not remove the face that touches it: all six faces are still
  // expected.
  const auto bookshelf = quadsOf(
      drawBlock("minecraft:chiseled_bookshelf[facing=north]", {{{1, 0, 0}, "minecraft:stone"}}));
  EXPECT_EQ(bookshelf.size(), 6U);
  for (const auto& quad : bookshelf)
    EXPECT_TRUE(quad.key.starts_with("minecraft:chiseled_bookshelf[facing=north]|"));
  // A shelf the appearance table does not know: three boxes of five faces and the inner face.
  const MeshData shelf = drawBlock("minecraft:made_up_shelf[facing=east]");
  // At four positions per quad, 64 positions are 16 quads: 3 × 5 + 1.
  EXPECT_EQ(shelf.positions.size(), 64U);
  const auto quads = quadsOf(shelf);
  // The inner face is emitted last, after the three boxes, so back() finds it. Facing east it lies
  // three pixels from the cell's west side and looks along +x.
  const Testing::Quad inner = quads.back();
  EXPECT_EQ(suffixOf(inner), "px");
  EXPECT_EQ(inner.normal, (Vec3f{1, 0, 0}));
  for (const Vec3f& p : inner.corners) EXPECT_NEAR(p.x, 3.0F / 16, 1e-6);
  // A shelf without a facing is placed as if facing north, and "powered" does not move any corner.
  EXPECT_EQ(drawBlock("minecraft:made_up_shelf").positions,
            drawBlock("minecraft:made_up_shelf[facing=north,powered=true]").positions);
}

TEST(Signs, AnglesByRotationAndFacing) {
  struct Case {
    std::string_view state;
    float angle;
  };
  // One rotation step is a sixteenth of a full turn, π / 8 or 22.5 degrees.
  const float step = 0.39269906F;
  // A standing sign turns by its rotation times the step, and text that is not a number counts as
  // 0. A wall sign goes by its facing and ignores a rotation given beside it. West is expected as
  // a negative quarter turn, not as three quarters, so the sign of the result matters here.
  for (const Case& c : {Case{"minecraft:oak_sign[rotation=4]", 4 * step},
                        Case{"minecraft:oak_sign[rotation=15]", 15 * step},
                        Case{"minecraft:oak_sign[rotation=+2]", 2 * step},
                        Case{"minecraft:oak_sign[rotation=x]", 0},
                        Case{"minecraft:oak_wall_sign[facing=east,rotation=3]", 1.57079625F},
                        Case{"minecraft:oak_wall_sign[facing=south]", 3.1415925F},
                        Case{"minecraft:oak_wall_sign[facing=west]", -1.57079625F},
                        Case{"minecraft:oak_wall_sign[facing=north]", 0}})
    EXPECT_FLOAT_EQ(signRotationAngle(c.state), c.angle) << c.state;
  EXPECT_NEAR(signRotationAngle("minecraft:oak_sign[rotation=4]"), std::numbers::pi / 2, 1e-6);
}

TEST(Signs, BoardsPostsTexturesAndPlacement) {
  const auto standing = quadsOf(drawBlock("minecraft:oak_sign[rotation=0]"));
  // Twelve faces are two boxes, the board first and then the post; a wall sign below has the board
  // alone and so six.
  EXPECT_EQ(standing.size(), 12U);
  // The texture name is added inside the state's brackets, before the bar and the face name.
  EXPECT_TRUE(standing[0].key.starts_with(
      "minecraft:oak_sign[rotation=0,preview_texture=tessaria_sign_oak]|"));
  const Extent board = extentOf(std::vector<Testing::Quad>(standing.begin(), standing.begin() + 6));
  EXPECT_NEAR(board.min.x, 0, 1e-6);
  EXPECT_NEAR(board.max.x, 1, 1e-6);
  const auto wall = quadsOf(drawBlock("minecraft:birch_wall_sign[facing=east]"));
  EXPECT_EQ(wall.size(), 6U);
  EXPECT_NE(wall[0].key.find("preview_texture=tessaria_sign_birch"), std::string::npos);
  const Extent against = extentOf(wall);
  // The board is 4/48 = 1/12 thick and stands 1/48 clear of the cell's west side, which is the one
  // behind it when it faces east.
  EXPECT_NEAR(against.min.x, 1.0F / 48, 1e-5);
  EXPECT_NEAR(against.max.x, 5.0F / 48, 1e-5);
  const auto chalk = quadsOf(drawBlock("minecraft:oak_sign[preview_chalkboard=true]"));
  EXPECT_EQ(chalk.size(), 12U);
  EXPECT_NE(chalk[0].key.find("tessaria_bedrock_chalkboard"), std::string::npos);
  // Every face is wound outward with its key naming its world direction.
  for (const auto& quad : standing) {
    const Vec3f n = quad.normal;
    const std::string face = suffixOf(quad);
    if (face == "py") {
      EXPECT_GT(n.y, 0.5F);
    }
    if (face == "nz") {
      EXPECT_LT(n.z, -0.5F);
    }
  }
}

TEST(HangingSigns, ChainLayoutsAndFaces) {
  struct Case {
    std::string_view state;
    std::size_t faces;
  };
  // A link is 4 bars of 6 faces, or 24. The hanging sign has its board and 2 × 3 links, 6 + 144 =
  // 150 faces; attached, 2 × 4 links make 198; the wall sign has one more box beside the board and
  // 2 × 2 links, 12 + 96 = 108.
  for (const Case& c : {Case{"minecraft:oak_hanging_sign", 6 + 2 * 3 * 4 * 6},
                        Case{"minecraft:oak_hanging_sign[attached=true]", 6 + 2 * 4 * 4 * 6},
                        Case{"minecraft:oak_wall_hanging_sign[attached=true]", 12 + 2 * 2 * 4 * 6}})
    EXPECT_EQ(quadsOf(drawBlock(c.state)).size(), c.faces) << c.state;
  const auto crimson = quadsOf(drawBlock("minecraft:crimson_hanging_sign"));
  EXPECT_NE(crimson[0].key.find("tessaria_sign_crimson"), std::string::npos);
  EXPECT_NE(crimson[6].key.find("tessaria_sign_metal"), std::string::npos);
  // The board fills the block from the floor to 10 pixels.
  const Extent board = extentOf(std::vector<Testing::Quad>(crimson.begin(), crimson.begin() + 6));
  EXPECT_NEAR(board.min.y, 0, 1e-6);
  EXPECT_NEAR(board.max.y, 10.0F / 16, 1e-6);
  // The top links of an attached sign start 1.2375 pixels from the centre line at 15.025.
  const auto attached = quadsOf(drawBlock("minecraft:oak_hanging_sign[attached=true]"));
  // The links follow the board's six faces, so the first link is quads 6 to 29.
  const Extent firstLink =
      extentOf(std::vector<Testing::Quad>(attached.begin() + 6, attached.begin() + 6 + 24));
  const float centreX = (firstLink.min.x + firstLink.max.x) / 2;
  const float centreY = (firstLink.min.y + firstLink.max.y) / 2;
  // The middle of the link's bounds is compared, 0.5 - 1.2375 / 16 = 0.42266 in x and 15.025 / 16
  // = 0.93906 in y.
  EXPECT_NEAR(centreX, 0.5F - 1.2375F / 16, 2e-3);
  EXPECT_NEAR(centreY, 15.025F / 16, 2e-3);
  // The water of a waterlogged sign fills its cell whole, the six faces of a lone water block.
  const MeshData sign = drawBlock("minecraft:oak_hanging_sign[waterlogged=true]");
  std::size_t waterQuads = 0;
  // starts_with gives a bool, which adds 1 for a water face and 0 for any other.
  for (const auto& quad : quadsOf(sign)) waterQuads += quad.key.starts_with("minecraft:water[");
  EXPECT_EQ(waterQuads, 6U);

  // "facing" south and "rotation" 8 turn it alike.
  const auto south = drawBlock("minecraft:oak_hanging_sign[facing=south]").positions;
  const auto eight = drawBlock("minecraft:oak_hanging_sign[rotation=8]").positions;
  ASSERT_EQ(south.size(), eight.size());
  // Rotation 8 is 8 × 22.5 = 180 degrees. The x coordinates are compared with a tolerance, and the
  // equal sizes asserted above keep the index valid for both lists.
  for (std::size_t i = 0; i < south.size(); ++i) EXPECT_NEAR(south[i].x, eight[i].x, 1e-5);
}

}  // namespace
}  // namespace Tessaria
