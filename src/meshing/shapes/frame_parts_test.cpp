/*
 * Checks both branches of appendItemFramePart and the texture choice of barsCollarMaterialKey. The
 * frame tests draw through a MeshSink and read the mesh back as quads, comparing keys and bounds
 * rather than the order of the faces.
 */
#include "meshing/shapes/frame_parts.hpp"

#include <gtest/gtest.h>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

// The facing in this state does not turn the part; appendItemFramePart goes by its own facing
// argument, "up" in one test and "north" in the other.
ShapeInput frameInput() {
  ShapeInput in;
  in.state = "minecraft:item_frame[facing=up]";
  in.name = "item_frame";
  return in;
}

TEST(ItemFrameParts, OtherPartsAreTheBoxAroundTheirTurnedCorners) {
  MeshData mesh;
  MeshSink sink(mesh);
  appendItemFramePart(frameInput(), sink, "minecraft:item_frame|back", "minecraft:item_frame",
                      {0, 0, 0}, {1, 1, 0.0625F}, "minecraft:oak_planks", "up");
  const auto quads = Testing::quadsOf(mesh);
  ASSERT_EQ(quads.size(), 6U);
  // The bounds start inside out, beyond the unit cell, so the first corner replaces both.
  Vec3f lo{9, 9, 9};
  Vec3f hi{-9, -9, -9};
  for (const auto& quad : quads) {
    EXPECT_EQ(quad.key, "minecraft:item_frame|back");
    for (const Vec3f& p : quad.corners) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  // The slab at z 0 to 0.0625 turns up to y 1 - 0.0625 = 0.9375 to 1.
  EXPECT_EQ(lo, (Vec3f{0, 0.9375F, 0}));
  EXPECT_EQ(hi, (Vec3f{1, 1, 1}));
}

TEST(ItemFrameParts, WoodenPartsArePaintedWithTheOakGrain) {
  MeshData mesh;
  MeshSink sink(mesh);
  // Equal part and frame keys select the painted branch.
  appendItemFramePart(frameInput(), sink, "minecraft:item_frame", "minecraft:item_frame",
                      {0.125F, 0.125F, 0}, {0.875F, 0.1875F, 0.0625F}, "minecraft:item_frame",
                      "north");
  const auto quads = Testing::quadsOf(mesh);
  ASSERT_EQ(quads.size(), 6U);
  std::size_t grain = 0;
  for (const auto& quad : quads) {
    EXPECT_TRUE(quad.key.starts_with("minecraft:item_frame[preview_texture=tessaria_fence_oak_"))
        << quad.key;
    if (quad.key.find("grain") != std::string::npos) ++grain;
  }
  // The grain runs along x, the longest side: four faces along it, two ends.
  EXPECT_EQ(grain, 4U);
}

TEST(BarsCollarKey, SlotPicksTheTexture) {
  EXPECT_EQ(barsCollarMaterialKey("collar", "iron_bars_collar", "iron_bars_plate", "iron_bars"),
            "iron_bars[preview_texture=iron_bars_collar]");
  // The slot match is exact and case-sensitive.
  for (const std::string_view slot : {"plate", "Collar", ""})
    EXPECT_EQ(barsCollarMaterialKey(slot, "c", "p", "copper_bars"),
              "copper_bars[preview_texture=p]")
        << slot;
}

}  // namespace
}  // namespace Tessaria
