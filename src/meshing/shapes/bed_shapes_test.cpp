#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::quadsOf;

// Every entry of `blocks` drawn in one call with the map of them all.
MeshData drawAll(const StateMap& blocks) {
  std::vector<SpecialEntry> entries;
  for (const auto& [cell, state] : blocks) entries.push_back({cell, BlockID::fromRaw(state)});
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::tie(a.cell.x, a.cell.y, a.cell.z) < std::tie(b.cell.x, b.cell.y, b.cell.z);
  });
  MeshData mesh;
  renderSpecialBlocks(entries, mesh, &blocks, nullptr, 1);
  return mesh;
}

// A whole bed: three mattress boxes of 24 vertices and ten frame pieces of 24.
constexpr std::size_t bedVertices = 3 * 24 + 10 * 24;

TEST(Beds, EachBedIsDrawnOnceByOneEntry) {
  const std::string foot = "minecraft:red_bed[facing=north,part=foot]";
  const std::string head = "minecraft:red_bed[facing=north,part=head]";
  struct Case {
    std::string what;
    StateMap blocks;
    std::size_t beds;
  };
  const std::vector<Case> cases{
      {"a complete bed", {{{0, 0, 0}, foot}, {{0, 0, -1}, head}}, 1},
      {"a foot alone", {{{0, 0, 0}, foot}}, 1},
      {"a head alone", {{{0, 0, 0}, head}}, 1},
      {"two feet in a row", {{{0, 0, 0}, foot}, {{0, 0, -1}, foot}}, 1},
      {"two feet end to end, facing away",
       {{{0, 0, 0}, foot}, {{0, 0, 1}, "minecraft:red_bed[facing=south,part=foot]"}},
       2},
      {"two whole beds end to end",
       {{{0, 0, 0}, foot},
        {{0, 0, -1}, head},
        {{0, 0, 1}, "minecraft:red_bed[facing=south,part=foot]"},
        {{0, 0, 2}, "minecraft:red_bed[facing=south,part=head]"}},
       2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawAll(c.blocks).positions.size(), c.beds * bedVertices) << c.what;
  // The head half drawn by the foot entry keeps the foot's state in its keys.
  const MeshData mesh = drawAll({{{0, 0, 0}, foot}, {{0, 0, -1}, head}});
  EXPECT_TRUE(std::any_of(mesh.submeshes.begin(), mesh.submeshes.end(), [](const auto& s) {
    return s.materialKey.text() ==
           "minecraft:red_bed[facing=north,part=foot,preview_texture=tessaria_bed_red_head]|py";
  }));
}

TEST(Beds, FacingFromNeighboursAndTheHalvesLayout) {
  // Without a facing the neighbour at z − 1 is asked first, then x + 1.
  const std::string bare = "minecraft:blue_bed[part=foot]";
  StateMap around{{{0, 0, 0}, bare},
                  {{1, 0, 0}, "minecraft:blue_bed[facing=east]"},
                  {{0, 0, -1}, "minecraft:blue_bed"},
                  {{0, 0, 1}, "minecraft:blue_bed[facing=south]"}};
  MeshData mesh;
  MeshSink sink(mesh);
  WaterRoom water;
  const ShapeInput in{{0, 0, 0}, bare, "blue_bed", 1, NeighbourLookup(&around, nullptr)};
  EXPECT_EQ(bedFacing(in), 1);
  const ShapeInput alone{{0, 0, 0}, bare, "blue_bed", 1, {}};
  EXPECT_EQ(bedFacing(alone), 0);

  // A head facing west: pillow x 0 to 7, then blanket 7 to 16, legs at x 0 to 3.
  const std::string west = "minecraft:light_blue_bed[facing=west,part=head]";
  const ShapeInput head{{0, 0, 0}, west, "light_blue_bed", 1, {}};
  buildBed(head, sink, water);
  const auto quads = quadsOf(mesh);
  // The foot half is drawn at x + 1 first (6 quads and 5 frame pieces), then the head here.
  const std::size_t headFirst = 6 + 5 * 6;
  float pillowMax = 0;
  for (std::size_t q = headFirst; q < headFirst + 6; ++q)
    for (const Vec3f& p : quads[q].corners) pillowMax = std::max(pillowMax, p.x);
  EXPECT_FLOAT_EQ(pillowMax * 16, 7);
  EXPECT_NE(quads[headFirst].key.find("tessaria_bed_light_blue_head"), std::string::npos);
  EXPECT_NE(quads[0].key.find("tessaria_bed_light_blue_foot"), std::string::npos);
  const std::size_t headLeg = headFirst + 12 + 2 * 6;
  float legMax = 0;
  for (std::size_t q = headLeg; q < headLeg + 6; ++q)
    for (const Vec3f& p : quads[q].corners) legMax = std::max(legMax, p.x);
  EXPECT_FLOAT_EQ(legMax * 16, 3);
  float footLegMin = 9;
  for (std::size_t q = 6 + 2 * 6; q < 6 + 3 * 6; ++q)
    for (const Vec3f& p : quads[q].corners) footLegMin = std::min(footLegMin, p.x);
  EXPECT_FLOAT_EQ(footLegMin * 16, 16 + 13);
}

TEST(Beds, FacesSampleTheTopView) {
  const MeshData mesh =
      Testing::drawBlock("minecraft:white_bed[facing=north,part=foot]", {}, {0, 0, 0});
  const auto quads = quadsOf(mesh);
  // Foot box faces: down, west, east, north, south; then its top.
  const auto& west = quads[1];
  for (std::size_t k = 0; k < 4; ++k) {
    const bool upper = west.corners[k].y > 0.5F;
    EXPECT_FLOAT_EQ(west.uvs[k].x, upper ? 2.0F / 16 : 4.0F / 16) << k;
  }
  const auto& east = quads[2];
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(east.uvs[k].x, east.corners[k].y > 0.5F ? 14.0F / 16 : 12.0F / 16) << k;
  const auto& top = quads[5];
  EXPECT_EQ(top.uvs, (std::array<Vec2f, 4>{Vec2f{0, 1}, Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}}));
  // Another colour keeps wool keys.
  const auto straw = quadsOf(Testing::drawBlock("minecraft:straw_bed[facing=north,part=head]"));
  EXPECT_TRUE(std::any_of(straw.begin(), straw.end(),
                          [](const auto& q) { return q.key == "minecraft:white_wool|ny"; }));
}

}  // namespace
}  // namespace Tessaria
