#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawWith;
using Testing::quadsOf;

TEST(CoralFans, WallFansCrossOnTheirHingeAndTurnWithTheFacing) {
  // The builder (for a fan the table does not know): two planes, each seen from both sides.
  const MeshData north = drawWith(buildCoralFan, "minecraft:brain_coral_wall_fan");
  ASSERT_EQ(north.positions.size(), 16U);
  ASSERT_EQ(north.submeshes.size(), 1U);
  EXPECT_EQ(north.submeshes[0].materialKey.text(), "minecraft:brain_coral_wall_fan");
  EXPECT_EQ(north.submeshes[0].indices.size(), 24U);
  const auto quads = Testing::frontsOfTwoSided(quadsOf(north));
  // W1 falls from 13.799 at z = 0 to 7.172 at z = 16; W2 rises from 2.201 to 8.828.
  EXPECT_NEAR(quads[0].corners[0].y * 16, 13.799F, 1e-3);
  EXPECT_NEAR(quads[0].corners[1].y * 16, 7.172F, 1e-3);
  EXPECT_NEAR(quads[1].corners[0].y * 16, 2.201F, 1e-3);
  EXPECT_NEAR(quads[1].corners[1].y * 16, 8.828F, 1e-3);
  EXPECT_GT(quads[0].normal.y, 0);
  EXPECT_GT(quads[0].normal.z, 0);  // up and toward the wall on the south side
  EXPECT_EQ(drawWith(buildCoralFan, "minecraft:brain_coral_wall_fan[facing=up]").positions,
            north.positions);

  // Facing west: the hinge at x = 14/16, every point inside the cell.
  const auto west =
      quadsOf(drawWith(buildCoralFan, "minecraft:dead_horn_coral_wall_fan[facing=west]"));
  for (const auto& quad : west)
    for (const Vec3f& p : quad.corners) {
      EXPECT_GE(p.x, -1e-5F);
      EXPECT_LE(p.x, 1 + 1e-5F);
    }
  // Both planes pass through the hinge line at height 8/16.
  for (const auto& quad : west) {
    const Vec3f& a = quad.corners[0];
    const Vec3f& b = quad.corners[1];
    const float t = (14.0F / 16 - a.x) / (b.x - a.x);
    EXPECT_NEAR(a.y + t * (b.y - a.y), 0.5F, 1e-4);
  }
}

TEST(CoralFans, FloorFansOpenAsACrossWhateverTheirFacing) {
  const MeshData fan = drawWith(buildCoralFan, "minecraft:fire_coral_fan");
  EXPECT_EQ(fan.positions.size(), 32U);
  EXPECT_EQ(Testing::frontsOfTwoSided(quadsOf(fan)).size(), 4U);
  EXPECT_EQ(drawWith(buildCoralFan, "minecraft:fire_coral_fan[facing=south]").positions,
            fan.positions);
  const auto quads = quadsOf(fan);
  EXPECT_EQ(quads[0].uvs,
            (std::array<Vec2f, 4>{Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}, Vec2f{0, 1}}));
  float top = 0;
  for (const Vec3f& p : fan.positions) top = std::max(top, p.y);
  EXPECT_NEAR(top * 16, 3.061F, 1e-3);
  // Another state string is another submesh.
  EXPECT_NE(drawWith(buildCoralFan, "minecraft:fire_coral_fan[waterlogged=true]")
                .submeshes[0]
                .materialKey.text(),
            fan.submeshes[0].materialKey.text());
}

}  // namespace
}  // namespace Tessaria
