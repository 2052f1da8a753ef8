/*
 * Checks the box functions by drawing small boxes into a mesh and reading the quads back, then
 * checks the point transforms directly. The helpers rely on each quad owning four consecutive
 * vertices, so vertex number divided by 4 gives the quad's place in drawing order even though the
 * indices are grouped by material. Most boxes start from one slat whose three sides differ in
 * length, so that an exchanged axis shows in the result. Values that binary floats hold exactly
 * are compared for equality, while results that pass through a sine or cosine mostly get a
 * tolerance.
 */
#include "meshing/core/oriented_boxes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "meshing/core/block_mesh.hpp"
#include "meshing/core/meshing_test_support.hpp"
#include "meshing/core/point_transforms.hpp"

namespace Tessaria {
namespace {

using TessariaBlockMesh::TexturedBox;

// The face name behind "|" of each quad, in drawing order.
std::vector<std::string> faceNames(const MeshData& mesh) {
  // Sized from the vertices and not from the submeshes, so a quad that no submesh refers to stays
  // visible as an empty name.
  std::vector<std::string> names(mesh.positions.size() / 4);
  for (const auto& submesh : mesh.submeshes) {
    const std::string name =
        submesh.materialKey.text().substr(submesh.materialKey.text().find('|') + 1);
    // Submeshes are visited by material, so the start vertex is what puts each name back at its
    // quad's place.
    for (const std::uint32_t start : TestingSupport::quadStarts(submesh)) names[start / 4] = name;
  }
  return names;
}

// Gives the whole key, direction included. A quad found in no submesh gives an empty string, in
// which the callers' searches find nothing, so their checks fail.
std::string textureOfQuad(const MeshData& mesh, std::size_t quad) {
  for (const auto& submesh : mesh.submeshes) {
    for (const std::uint32_t start : TestingSupport::quadStarts(submesh)) {
      if (start / 4 == quad) return submesh.materialKey.text();
    }
  }
  return {};
}

// The quad must exist: the iterators are moved without a range check, so callers first make sure
// of the vertex count or of the number of names.
std::vector<Vec3f> quadPositions(const MeshData& mesh, std::size_t quad) {
  return {mesh.positions.begin() + static_cast<std::ptrdiff_t>(quad * 4),
          mesh.positions.begin() + static_cast<std::ptrdiff_t>(quad * 4 + 4)};
}

std::vector<Vec2f> quadUVs(const MeshData& mesh, std::size_t quad) {
  return {mesh.uvs.begin() + static_cast<std::ptrdiff_t>(quad * 4),
          mesh.uvs.begin() + static_cast<std::ptrdiff_t>(quad * 4 + 4)};
}

// The sides are 0.5, 1 and 0.25, so y is the longest and the automatic choice takes it as end
// axis. All three are exact in binary, which allows the equality checks on positions and
// coordinates.
TexturedBox slat(bool uvInBlockUnits = false) {
  TexturedBox box;
  box.boxMin = {0, 0, 0};
  box.boxMax = {0.5f, 1, 0.25f};
  box.uvInBlockUnits = uvInBlockUnits;
  box.sideTexture = "side";
  box.endTexture = "end";
  box.autoEndAxis = true;
  return box;
}

// Every face winds counter-clockwise seen from outside: its corners' cross product points away
// from the box centre.
void expectOutward(const MeshData& mesh) {
  // With all six faces drawn, each box corner occurs in three quads, so the plain mean of the 24
  // vertices is the middle of the box. This holds for a mesh with a single box in it.
  Vec3f centre{};
  for (const Vec3f& p : mesh.positions) {
    centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
  }
  const float count = static_cast<float>(mesh.positions.size());
  centre = {centre.x / count, centre.y / count, centre.z / count};
  for (std::size_t q = 0; q < mesh.positions.size() / 4; ++q) {
    const Vec3f& a = mesh.positions[q * 4];
    const Vec3f& b = mesh.positions[q * 4 + 1];
    const Vec3f& c = mesh.positions[q * 4 + 2];
    const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const Vec3f out{a.x - centre.x, a.y - centre.y, a.z - centre.z};
    // Strictly greater than zero, so a quad collapsed to a line or a point fails as well as one
    // that faces inward.
    EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0) << "quad " << q;
    const Vec3f& normal = mesh.normals[q * 4];
    // The stored normal must lie on the same side as the winding; its length is not checked here.
    EXPECT_GT(normal.x * n.x + normal.y * n.y + normal.z * n.z, 0) << "quad " << q;
  }
}

TEST(OrientedBoxes, IdentityBoxTakesItsEndAxisFromTheLongestSide) {
  MeshData mesh;
  TessariaBlockMesh::appendFlowerPotQuads(mesh, 0, 0, 0, "minecraft:oak_log", 1, slat());
  ASSERT_EQ(mesh.positions.size(), 24U);
  EXPECT_EQ(faceNames(mesh), (std::vector<std::string>{"ny", "py", "nx", "px", "nz", "pz"}));
  for (std::size_t q = 0; q < 6; ++q) {
    const std::string texture = q < 2 ? "end" : "side";
    // The position found must equal the length of the prefix, so the texture property has to come
    // straight after the opening bracket.
    EXPECT_EQ(textureOfQuad(mesh, q).find("preview_texture=" + texture + "]"),
              std::string("minecraft:oak_log[").size())
        << q;
  }
  EXPECT_EQ(quadPositions(mesh, 2),
            (std::vector<Vec3f>{{0, 0, 0.25f}, {0, 1, 0.25f}, {0, 1, 0}, {0, 0, 0}}));
  // For the west face u follows z and v follows the end axis y. Corner 0 lies at z 0.25 on a side
  // of 0.25, hence u = 1, and at y 0, hence v = 0.
  EXPECT_EQ(quadUVs(mesh, 2), (std::vector<Vec2f>{{1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  // The top is an end face, so its coordinates are x and then z, each running over the full 0..1.
  EXPECT_EQ(quadUVs(mesh, 1), (std::vector<Vec2f>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  std::size_t indices = 0;
  for (const auto& submesh : mesh.submeshes) indices += submesh.indices.size();
  // Six quads of two triangles, with three indices each.
  EXPECT_EQ(indices, 36U);
  expectOutward(mesh);

  MeshData units;
  TessariaBlockMesh::appendFlowerPotQuads(units, 0, 0, 0, "minecraft:oak_log", 1, slat(true));
  // In block units the same corner keeps its offset of 0.25 instead of being stretched to 1.
  EXPECT_EQ(quadUVs(units, 2), (std::vector<Vec2f>{{0.25f, 0}, {0.25f, 1}, {0, 1}, {0, 0}}));
  EXPECT_EQ(quadUVs(units, 4), (std::vector<Vec2f>{{0, 0}, {0, 1}, {0.5f, 1}, {0.5f, 0}}));
}

TEST(OrientedBoxes, AutomaticEndAxisPrefersYThenX) {
  // The textures stand in drawing order: down, up, west, east, north, south. The cube ties on all
  // sides and takes y, the second box ties x with z and takes x, and the third has z alone as its
  // longest side.
  const std::vector<std::pair<Vec3f, std::vector<std::string>>> cases{
      {{1, 1, 1}, {"end", "end", "side", "side", "side", "side"}},
      {{1, 0.5f, 1}, {"side", "side", "end", "end", "side", "side"}},
      {{1, 0.5f, 2}, {"side", "side", "side", "side", "end", "end"}},
  };
  for (const auto& [size, textures] : cases) {
    TexturedBox box = slat();
    // The lower corner stays at the origin, so the upper corner is also the size.
    box.boxMax = size;
    MeshData mesh;
    TessariaBlockMesh::appendScaffoldQuads(mesh, 0, 0, 0, "minecraft:stone", 1, box);
    for (std::size_t q = 0; q < 6; ++q) {
      EXPECT_NE(textureOfQuad(mesh, q).find("=" + textures[q] + "]"), std::string::npos)
          << size.x << " " << size.y << " " << size.z << " face " << q;
    }
  }
}

TEST(OrientedBoxes, TheOmittedFaceIsTheBoxsOwn) {
  TexturedBox box = slat();
  box.omittedFace = VoxelFace::pz;
  MeshData mesh;
  TessariaBlockMesh::appendFlowerPotQuads(mesh, 0, 0, 0, "minecraft:stone", 1, box);
  // Five names also show that the omitted face adds no vertices, since the list is sized from
  // them.
  EXPECT_EQ(faceNames(mesh), (std::vector<std::string>{"ny", "py", "nx", "px", "nz"}));
  // Turned east, the box's own south face (now looking west) is still the one left out.
  MeshData turned;
  TessariaBlockMesh::appendLadderQuads(turned, 0, 0, 0, "minecraft:ladder", 1, box, "east");
  EXPECT_EQ(faceNames(turned), (std::vector<std::string>{"ny", "py", "nz", "pz", "px"}));
}

TEST(OrientedBoxes, HorizontalFacingTurnsTheBoxAndNamesTheTurnedDirections) {
  MeshData mesh;
  TessariaBlockMesh::appendLadderQuads(mesh, 2, 0, 0, "minecraft:ladder", 0.5f, slat(), "east");
  const auto names = faceNames(mesh);
  EXPECT_EQ(names[2], "nz");  // the box's own west face
  EXPECT_EQ(names[4], "px");  // its own north face
  // The box's own corner (0, 0, 0.25) turns to (0.75, 0, 0); cell 2 and scale 0.5 then give x =
  // 2.75 * 0.5 = 1.375.
  EXPECT_EQ(quadPositions(mesh, 2),
            (std::vector<Vec3f>{{1.375f, 0, 0}, {1.375f, 0.5f, 0}, {1.5f, 0.5f, 0}, {1.5f, 0, 0}}));
  // The same coordinates as on the unturned west face, as they are measured before the turn.
  EXPECT_EQ(quadUVs(mesh, 2), (std::vector<Vec2f>{{1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  EXPECT_NE(textureOfQuad(mesh, 2).find("preview_texture=side]"), std::string::npos);
  expectOutward(mesh);
}

TEST(OrientedBoxes, AMirroringTransformFlipsEveryFaceOutward) {
  TexturedBox box = slat();
  // Centred in x and z and resting on the floor, so the mirror changes nothing but the height: y 0
  // goes to 1.
  box.boxMin = {0.25f, 0, 0.25f};
  box.boxMax = {0.75f, 0.25f, 0.75f};
  MeshData mesh;
  TessariaBlockMesh::appendGrindstoneQuads(mesh, 0, 0, 0, "minecraft:grindstone", 1, box, "ceiling",
                                           "north");
  const auto names = faceNames(mesh);
  EXPECT_EQ(names[0], "py");  // the box's own down face, mirrored to the top
  EXPECT_EQ(mesh.normals[0], (Vec3f{0, 1, 0}));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(mesh.positions[i].y, 1);
  // Corners 1 and 3 exchanged: the down face's own order was (x0,z0) (x1,z0) (x1,z1) (x0,z1).
  EXPECT_EQ(quadPositions(mesh, 0),
            (std::vector<Vec3f>{
                {0.25f, 1, 0.25f}, {0.25f, 1, 0.75f}, {0.75f, 1, 0.75f}, {0.75f, 1, 0.25f}}));
  expectOutward(mesh);
}

TEST(OrientedBoxes, RepeatedBoxesShareTheirSubmeshes) {
  MeshData mesh;
  // Four vertices that belong to no submesh come first, so the indices are only right if they
  // count from the vertices already present.
  mesh.positions.assign(4, {});
  mesh.normals.assign(4, {});
  mesh.uvs.assign(4, {});
  TessariaBlockMesh::appendPotQuads(mesh, 0, 0, 0, "minecraft:decorated_pot", 1, slat(), "west");
  const std::size_t submeshes = mesh.submeshes.size();
  EXPECT_EQ(mesh.submeshes[0].indices.front(), 4U);
  TessariaBlockMesh::appendPotQuads(mesh, 0, 0, 0, "minecraft:decorated_pot", 1, slat(), "west");
  EXPECT_EQ(mesh.submeshes.size(), submeshes);
  // Each direction has its own key, so one box adds one quad of six indices to a submesh and the
  // second box brings it to 12.
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 12U);
  // Index 6 opens the second box's quad: 4 vertices at the start plus 24 of the first box give 28.
  EXPECT_EQ(mesh.submeshes[0].indices[6], 28U);
}

TEST(OrientedBoxes, EveryMemberWindsOutward) {
  const TexturedBox box = slat();
  // Wrapping each call in a function of the mesh alone lets members with different parameters
  // share one loop. The lambdas hold the box by reference, so it must outlive the list.
  const std::vector<std::pair<const char*, std::function<void(MeshData&)>>> members{
      {"painted up",
       [&](MeshData& m) { TessariaBlockMesh::appendPaintedQuads(m, 0, 0, 0, "s", 1, box, "up"); }},
      {"painted down",
       [&](MeshData& m) {
         TessariaBlockMesh::appendPaintedQuads(m, 0, 0, 0, "s", 1, box, "down");
       }},
      {"grindstone wall",
       [&](MeshData& m) {
         TessariaBlockMesh::appendGrindstoneQuads(m, 0, 0, 0, "s", 1, box, "wall", "south");
       }},
      {"bell",
       [&](MeshData& m) { TessariaBlockMesh::appendBellQuads(m, 0, 0, 0, "s", 1, box, 3); }},
      {"campfire",
       [&](MeshData& m) {
         TessariaBlockMesh::appendCampfireQuads(m, 0, 0, 0, "s", 1, box, "south");
       }},
      {"hook",
       [&](MeshData& m) {
         TessariaBlockMesh::appendTripwireHookQuads(m, 0, 0, 0, "s", 1, box, "west", {8, 6, 14},
                                                    -40);
       }},
      {"book",
       [&](MeshData& m) {
         // Side -1 mirrors the box, so this case needs the corner exchange; 0.6 and 0.8 are a
         // valid cosine and sine, as 0.36 + 0.64 = 1.
         TessariaBlockMesh::appendEnchantingBookQuads(m, 0, 0, 0, "s", 1, box, -1, 0.6f, 0.8f);
       }},
      {"spine",
       [&](MeshData& m) {
         TessariaBlockMesh::appendEnchantingTableQuads(m, 0, 0, 0, "s", 1, box, 0.6f, -0.8f);
       }},
  };
  for (const auto& [name, append] : members) {
    SCOPED_TRACE(name);
    // A fresh mesh for each member, because expectOutward takes the mean of all vertices as the
    // centre of one box.
    MeshData mesh;
    append(mesh);
    EXPECT_EQ(mesh.positions.size(), 24U);
    expectOutward(mesh);
  }
}

TEST(PointTransforms, TurnMirrorAndTiltBlockLocalPoints) {
  // Three different coordinates, none of them the complement of another, so each result shows
  // which axis went where and which was mirrored.
  const Vec3f p{0.125f, 0.25f, 0.375f};
  // East takes (x, y, z) to (1 - z, y, x), which here is 1 - 0.375 = 0.625 for x and 0.125 for z.
  EXPECT_EQ(rotatePointByHorizontalFacing("east", p), (Vec3f{0.625f, 0.25f, 0.125f}));
  EXPECT_EQ(rotatePointByHorizontalFacing("south", p), (Vec3f{0.875f, 0.25f, 0.625f}));
  EXPECT_EQ(rotatePointByHorizontalFacing("west", p), (Vec3f{0.375f, 0.25f, 0.875f}));
  EXPECT_EQ(rotatePointByHorizontalFacing("North", p), p);
  // Up gives (x, 1 - z, y) and down gives (x, z, 1 - y), so the two tilt in opposite senses about
  // the x direction.
  EXPECT_EQ(rotatePointBySixFacings("up", p), (Vec3f{0.125f, 0.625f, 0.25f}));
  EXPECT_EQ(rotatePointBySixFacings("down", p), (Vec3f{0.125f, 0.375f, 0.75f}));
  EXPECT_EQ(rotatePointForAttachment("ceiling", "north", p), (Vec3f{0.125f, 0.75f, 0.375f}));
  EXPECT_EQ(rotatePointForAttachment("wall", "east", p), (Vec3f{0.25f, 0.375f, 0.125f}));
  EXPECT_EQ(rotatePointQuarterTurns(1, p), rotatePointByHorizontalFacing("east", p));
  // Turns wrap in both directions: -2 is the same as 2, and 7 leaves 3 after a full turn of 4.
  EXPECT_EQ(rotatePointQuarterTurns(-2, p), rotatePointByHorizontalFacing("south", p));
  EXPECT_EQ(rotatePointQuarterTurns(7, p), rotatePointByHorizontalFacing("west", p));
  // No tilt: only the facing, in sixteenths.
  const Vec3f hooked = rotatePixelPoint("east", {0.25f, 0.5f, 0.125f}, {8, 8, 8}, 0);
  EXPECT_FLOAT_EQ(hooked.x, 0.875f);
  EXPECT_FLOAT_EQ(hooked.z, 0.25f);
  // A quarter tilt about x through the pivot takes +y to +z.
  const Vec3f tilted = rotatePixelPoint("north", {0.5f, 0.75f, 0.5f}, {8, 8, 8}, 90);
  EXPECT_NEAR(tilted.y, 0.5f, 1e-6);
  EXPECT_NEAR(tilted.z, 0.75f, 1e-6);
  // The book: side −1 mirrors x; the yaw turns about the block's centre line.
  const Vec3f left = swingPoint({0.25f, 0, 0}, -1, 1, 0);
  const Vec3f right = swingPoint({-0.25f, 0, 0}, 1, 1, 0);
  EXPECT_FLOAT_EQ(left.x, right.x);
  // The point is given from the centre line: with sine 1 its z of 0.25 is taken off the middle,
  // 0.5 - 0.25 = 0.25.
  const Vec3f turned = swingPoint({0, 0, 0.25f}, 1, 0, 1);
  EXPECT_NEAR(turned.x, 0.25f, 1e-6);
  EXPECT_NEAR(turned.y, 1.02f, 1e-6);
}

TEST(PointTransforms, DefaultBranchesAndTheSmallestTurns) {
  const Vec3f p{0.125f, 0.25f, 0.375f};
  for (std::string_view facing : {"north", "up", ""}) {
    EXPECT_EQ(rotatePointByHorizontalFacing(facing, p), p) << facing;
  }
  // The origin moves to another corner of the block, which shows that the turn is about the
  // block's centre and not about the origin.
  EXPECT_EQ(rotatePointByHorizontalFacing("east", {0, 0, 0}), (Vec3f{1, 0, 0}));
  // A chest without a known facing turns as one facing south.
  for (std::string_view facing : {"south", "sideways"}) {
    EXPECT_EQ(rotatePointForChest(facing, p), (Vec3f{0.875f, 0.25f, 0.625f})) << facing;
    // A direction turns without the shift that a point gets, so -z becomes plain +z.
    EXPECT_EQ(rotateNormalForChest(facing, {0, 0, -1}), (Vec3f{0, 0, 1})) << facing;
  }
  EXPECT_EQ(rotateNormalForChest("east", {0, 0, -1}), (Vec3f{1, 0, 0}));
  // A gate modelled facing south stays so for "south" and anything unknown.
  EXPECT_EQ(rotatePointForFenceGate("south", p), p);
  EXPECT_EQ(rotatePointForFenceGate("north", p), (Vec3f{0.875f, 0.25f, 0.625f}));
  EXPECT_EQ(rotatePointQuarterTurns(-1, p), rotatePointQuarterTurns(3, p));
  EXPECT_EQ(rotatePointQuarterTurns(4, p), rotatePointQuarterTurns(0, p));
  // Below a thousandth of a degree the point comes back bit for bit.
  const Vec3f odd{0.1f, 0.7f, 0.3f};
  const Vec3f same = rotatePointAboutPivot(false, odd, {0.2f, 0.4f, 0.6f}, 0.0009f);
  // Compared as bytes because taking off the pivot and adding it again could round the last bit of
  // such values.
  EXPECT_EQ(std::memcmp(&same, &odd, sizeof odd), 0);
  // A quarter turn takes a point one above the pivot to one south of it.
  const Vec3f pivot{8, 8, 8};
  const Vec3f south = rotatePointAboutPivot(false, {8, 9, 8}, pivot, 90);
  EXPECT_NEAR(south.y, 8, 1e-6);
  EXPECT_NEAR(south.z, 9, 1e-6);
  EXPECT_EQ(rotatePointForCoralFan("x", false, {8, 9, 8}, pivot, 90).x, 8);
}

// The turns of single builders: each its own identity facing and default branch, and the box
// turns keep min below max.
TEST(PointTransforms, BuilderTurnsOfPointsBoxesAndFaceRecords) {
  const Vec3f p{0.125f, 0.25f, 0.375f};
  // The same place as p in the finer unit: 2 / 16 = 0.125, 4 / 16 = 0.25 and 6 / 16 = 0.375.
  const Vec3f q{2, 4, 6};  // sixteenths
  for (std::string_view facing : {"east", "south", "west", "north", "up", ""}) {
    // The sixteenths turn is the block-unit turn scaled.
    const Vec3f turned = rotatePointByHorizontalFacing(facing, {q.x / 16, q.y / 16, q.z / 16});
    const Vec3f pixel = rotatePixelPointByHorizontalFacing(facing, q);
    EXPECT_EQ((Vec3f{pixel.x / 16, pixel.y / 16, pixel.z / 16}), turned) << facing;
    const Vec2f planar = rotatePlanarPointByFacing(facing, p.x, p.z);
    EXPECT_EQ(planar, (Vec2f{rotatePointByHorizontalFacing(facing, p).x,
                             rotatePointByHorizontalFacing(facing, p).z}))
        << facing;
  }
  EXPECT_EQ(rotatePixelPointByHorizontalFacing("east", q), (Vec3f{10, 4, 2}));
  EXPECT_EQ(rotatePlanarPointByFacing("south", 0.25f, 0), (Vec2f{0.75f, 1}));
  // The shulker box, modelled facing up: its top goes to the facing's side.
  const Vec3f top{0.5f, 1, 0.5f};
  // One point in the middle of the top face is enough to tell the six sides apart; the unknown
  // name must behave as "up".
  const std::array<std::pair<std::string_view, Vec3f>, 7> lids{{{"up", {0.5f, 1, 0.5f}},
                                                                {"down", {0.5f, 0, 0.5f}},
                                                                {"north", {0.5f, 0.5f, 0}},
                                                                {"south", {0.5f, 0.5f, 1}},
                                                                {"west", {0, 0.5f, 0.5f}},
                                                                {"east", {1, 0.5f, 0.5f}},
                                                                {"sideways", {0.5f, 1, 0.5f}}}};
  for (const auto& [facing, lid] : lids) EXPECT_EQ(rotatePointForShulkerBox(facing, top), lid);
  // The anvil's points are sixteenths, placed at the cell and scaled.
  EXPECT_EQ(rotatePointForAnvil("east", {1, 2, 3}, {0, 0, 0}, 2), (Vec3f{4, 4, 6}));
  EXPECT_EQ(rotatePointForAnvil("north", {0, 0, 0}, {8, 16, 4}, 1), (Vec3f{0.5f, 1, 0.25f}));
  // Boxes: quarter turns by code, corners sorted again.
  const Vec3f lo{0.125f, 0, 0.25f}, hi{0.5f, 0.5f, 1};
  for (std::int64_t code = 0; code < 5; ++code) {
    // Turning the two corners does not keep them lowest and highest. For code 1 they become (0.75,
    // 0, 0.125) and (0, 0.5, 0.5), so the sorted box runs from (0, 0, 0.125) to (0.75, 0.5, 0.5).
    // Code 4 is expected to act as no turn.
    const auto [min, max] = rotateBoxByDirectionCode(code, lo, hi);
    const Vec3f a = rotatePointQuarterTurns(code == 4 ? 0 : code, lo);
    const Vec3f b = rotatePointQuarterTurns(code == 4 ? 0 : code, hi);
    EXPECT_EQ(min, (Vec3f{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)})) << code;
    EXPECT_EQ(max, (Vec3f{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)})) << code;
  }
  const auto [shelfMin, shelfMax] = rotateBoxForBookshelf("east", {0, 0, 0}, {16, 8, 4});
  // The corners turn to (1, 0, 0) and (0.75, 0.5, 1), so x has to be sorted while y and z are
  // already in order.
  EXPECT_EQ(shelfMin, (Vec3f{0.75f, 0, 0}));
  EXPECT_EQ(shelfMax, (Vec3f{1, 0.5f, 1}));
  const float nan = std::nanf("");
  const auto [nanMin, nanMax] = rotateBoxForBookshelf("north", {nan, 0, 0}, {16, 8, 4});
  // The NaN corners leave the bounds to the others.
  EXPECT_EQ(nanMin, (Vec3f{1, 0, 0}));
  EXPECT_EQ(nanMax, (Vec3f{1, 0.5f, 0.25f}));
  // Face records: up and down stay, the sides move with the turn, absent ones stay absent.
  struct Faces {
    std::optional<int> down, up, north, south, west, east;
  };
  // The empty south entry is there to be followed: after the turn east it must turn up as an empty
  // west.
  const Faces faces{1, 2, 3, std::nullopt, 5, 6};
  const Faces east = rotateFaceMaterials(faces, "east");
  EXPECT_EQ(east.east, 3);
  EXPECT_EQ(east.south, 6);
  EXPECT_EQ(east.west, std::nullopt);
  EXPECT_EQ(east.north, 5);
  EXPECT_EQ(east.up, 2);
  EXPECT_EQ(east.down, 1);
  const Faces west = rotateFaceMaterials(faces, "west");
  EXPECT_EQ(west.west, 3);
  EXPECT_EQ(west.north, 6);
  EXPECT_EQ(rotateFaceMaterials(faces, "up").north, 3);
  // The bell's ring: eight world points at the height, east first, then toward south.
  const std::vector<Vec3f> ring = bellRingPoints(8, 4, {1, 2, 3}, 2);
  ASSERT_EQ(ring.size(), 8u);
  // The ring's middle is the block's centre line. A radius of 4 sixteenths puts the first point at
  // x 0.5 + 0.25 = 0.75 in the cell, and 8 sixteenths give the height 0.5.
  EXPECT_EQ(ring[0], (Vec3f{2 * (1 + 0.75f), 2 * 2.5f, 2 * 3.5f}));
  // Two steps of eight are a quarter turn, so x is back at the middle, 2 * 1.5 = 3, and the radius
  // now lies along z.
  EXPECT_NEAR(ring[2].x, 3, 1e-5);
  EXPECT_NEAR(ring[2].z, 2 * 3.75f, 1e-5);
  // The lectern's book: the line y = z = 8 stays put, a point above it tilts toward the back
  // (+z), and the facing turns the result.
  EXPECT_EQ(lecternBookPoint("north", {0, 0, 0}, {4, 8, 8}, 1), (Vec3f{0.25f, 0.5f, 0.5f}));
  const Vec3f raised = lecternBookPoint("north", {0, 0, 0}, {0, 16, 8}, 1);
  // The point starts 0.5 above the fixed line; the tilt leaves it at a height of about 0.962 and a
  // z of about 0.309.
  EXPECT_NEAR(raised.y, 0.5f + 0.5f * 0.92387956f, 1e-6);
  EXPECT_NEAR(raised.z, 0.5f - 0.5f * 0.38268343f, 1e-6);
  // The cell is added after the turn: x is 2 + (1 - z) = 3 - z, and z takes the old x.
  EXPECT_EQ(lecternBookPoint("east", {2, 0, 0}, {0, 16, 8}, 1),
            (Vec3f{3 - raised.z, raised.y, raised.x}));
}

TEST(PointTransforms, PotSherdPointsAndQuadCoordinates) {
  EXPECT_EQ(potSherdFacePoint("front", 0, 16), (Vec3f{0, 1, 0.9378125f}));
  EXPECT_EQ(potSherdFacePoint("anything", 0, 16), potSherdFacePoint("front", 0, 16));
  // The back is the front turned by half: x 0 becomes 1, and the two plane depths add up to 1.
  EXPECT_EQ(potSherdFacePoint("back", 0, 16), (Vec3f{1, 1, 0.0621875f}));
  EXPECT_EQ(potSherdFacePoint("left", 16, 0), (Vec3f{0.0621875f, 0, 1}));
  // Four corners on one x plane: no extent along x, so u is 0 unless the axis is z.
  const std::array<Vec3f, 4> quad{Vec3f{4, 0, 0}, Vec3f{4, 0, 16}, Vec3f{4, 8, 16}, Vec3f{4, 8, 0}};
  // The height 4 of 8 gives v = 0.5 for both axes. Along z the point at 12 of 16 gives u = 0.75.
  EXPECT_EQ(quadBoundsUV("x", quad, {4, 4, 12}), (Vec2f{0, 0.5f}));
  EXPECT_EQ(quadBoundsUV("z", quad, {4, 4, 12}), (Vec2f{0.75f, 0.5f}));
}

}  // namespace
}  // namespace Tessaria
