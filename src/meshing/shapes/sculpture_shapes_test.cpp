/*
 * Checks the sculpted blocks through the meshes they produce: most are drawn from a state's text,
 * while some cases call the model function directly to choose the angle, slots and skin
 * themselves. The mesh is split into quads, and a quad is picked by the direction it faces before
 * its texture key is compared. Quad counts and heights follow the sculpture table, so a change to
 * a model there has to be matched here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The quad of a mesh whose normal points most along `direction`.
Testing::Quad facing(const std::vector<Testing::Quad>& quads, const Vec3f& direction) {
  // Needs at least one quad. The score starts below -1, the least dot product of two unit vectors,
  // so the first quad is taken at once; on a tie the earlier quad stays.
  Testing::Quad best = quads.front();
  float score = -2;
  for (const auto& quad : quads) {
    const float d =
        quad.normal.x * direction.x + quad.normal.y * direction.y + quad.normal.z * direction.z;
    if (d > score) {
      score = d;
      best = quad;
    }
  }
  return best;
}

TEST(Heads, KindsTexturesAndPlacement) {
  const auto skull = quadsOf(drawBlock("minecraft:skeleton_skull"));
  ASSERT_EQ(skull.size(), 6U);
  const Testing::Quad front = facing(skull, {0, 0, -1});
  EXPECT_EQ(Testing::previewTexture(front.key), "tessaria_head_skeleton_face");
  // The key ends in the name of the direction the quad faces after turning and placing, here
  // negative z, which is north.
  EXPECT_TRUE(front.key.ends_with("|nz"));
  EXPECT_EQ(Testing::previewTexture(facing(skull, {0, 1, 0}).key), "tessaria_head_skeleton_bone");
  // Standing heads sit on the floor, centred.
  float low = 1, high = 0, west = 1;
  for (const auto& quad : skull)
    for (const Vec3f& p : quad.corners) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
      west = std::min(west, p.x);
    }
  EXPECT_NEAR(low, 0, 1e-5);
  EXPECT_NEAR(high, 0.5F, 1e-5);
  // Half a block wide about the centre: 0.5 - 0.25 = 0.25.
  EXPECT_NEAR(west, 0.25F, 1e-5);

  // A wither skeleton's wall skull facing east: kind wither, its front quad looking east.
  const auto wither = quadsOf(drawBlock("minecraft:wither_skeleton_wall_skull[facing=east]"));
  const Testing::Quad east = facing(wither, {1, 0, 0});
  EXPECT_EQ(Testing::previewTexture(east.key), "tessaria_head_wither_face");
  EXPECT_TRUE(east.key.ends_with("|px"));

  // Rotations past 15 clamp, negative ones read as 0 turns... of their clamped value.
  EXPECT_EQ(drawBlock("minecraft:zombie_head[rotation=15]").positions,
            drawBlock("minecraft:zombie_head[rotation=20]").positions);
  // -3 is clamped to 0 rather than wrapped round to 13.
  EXPECT_EQ(drawBlock("minecraft:zombie_head[rotation=-3]").positions,
            drawBlock("minecraft:zombie_head[rotation=0]").positions);
  // Rotation 8 turns the front to the south.
  const Testing::Quad back =
      facing(quadsOf(drawBlock("minecraft:creeper_head[rotation=8]")), {0, 0, 1});
  // Eight steps of pi/8 make a half turn, which takes the face from -z to +z.
  EXPECT_EQ(Testing::previewTexture(back.key), "tessaria_head_creeper_face");

  // A player head without a block entity: the plain head with the player's textures.
  const auto player = quadsOf(drawBlock("minecraft:player_head"));
  ASSERT_EQ(player.size(), 6U);
  EXPECT_EQ(Testing::previewTexture(facing(player, {0, 0, -1}).key), "tessaria_head_player_face");
  EXPECT_EQ(Testing::previewTexture(facing(player, {0, 1, 0}).key), "tessaria_head_player_hair");
  // Without a skin key the face keys must stay free of the skin properties.
  EXPECT_EQ(player[0].key.find("preview_skin"), std::string::npos);

  const auto piglin = quadsOf(drawBlock("minecraft:piglin_head"));
  EXPECT_EQ(piglin.size(), 36U);
  bool snout = false, ear = false;
  for (const auto& quad : piglin) {
    snout |= Testing::previewTexture(quad.key) == "tessaria_head_piglin_snout";
    ear |= Testing::previewTexture(quad.key) == "tessaria_head_piglin_ear";
  }
  EXPECT_TRUE(snout && ear);
  // Hanging on a wall changes the turn and the pivot, not the number of faces.
  EXPECT_EQ(quadsOf(drawBlock("minecraft:dragon_wall_head")).size(), 42U);
}

TEST(Sculpture, TurnPivotSkinAndWinding) {
  // A skin key goes into every face key with the face's slot as its layer.
  MeshData mesh;
  MeshSink sink(mesh);
  // Cell at the origin and scale 1, so positions are in plain block units. The skin is passed by
  // hand below, so no block entity is needed.
  const ShapeInput in{{0, 0, 0}, "minecraft:player_head", "player_head", 1, {}};
  // There is no "surface" entry, so a face with any slot other than these two would be dropped and
  // the count of 12 would fall short.
  const SculptureSlots slots{{"skin", "tessaria_head_player_face"},
                             {"hat", "tessaria_head_player_hair"}};
  appendSculptureModel(in, sink, "player", 0, {0.5F, 0, 0.5F}, slots, "name_Steve");
  const auto quads = quadsOf(mesh);
  ASSERT_EQ(quads.size(), 12U);
  EXPECT_NE(quads[0].key.find("preview_skin=name_Steve"), std::string::npos) << quads[0].key;
  EXPECT_NE(quads[0].key.find("preview_skin_layer=skin"), std::string::npos);
  // Relies on the model's skin faces coming before its hat faces.
  EXPECT_NE(quads[11].key.find("preview_skin_layer=hat"), std::string::npos);
  // Every quad winds to its normal, whatever the turn.
  for (const float angle : {0.0F, -1.5707964F, -3.1415927F, 0.7F}) {
    MeshData turned;
    MeshSink turnedSink(turned);
    // The lone "surface" texture stands in for each slot of the dragon, so none of its faces is
    // left out of the check.
    appendSculptureModel(in, turnedSink, "dragon", angle, {0.5F, 0, 0.5F}, {{"surface", "x"}},
                         std::nullopt);
    for (const auto& quad : quadsOf(turned)) {
      const Vec3f& a = quad.corners[0];
      const Vec3f& b = quad.corners[1];
      const Vec3f& c = quad.corners[2];
      const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z};
      const Vec3f v{c.x - a.x, c.y - a.y, c.z - a.z};
      // The cross product of two edges from corner 0, dotted with the normal. Above zero means the
      // corners run counter-clockwise seen from the side the normal points to, and that the
      // triangle has area.
      EXPECT_GT((u.y * v.z - u.z * v.y) * quad.normal.x + (u.z * v.x - u.x * v.z) * quad.normal.y +
                    (u.x * v.y - u.y * v.x) * quad.normal.z,
                0);
    }
  }
  // No slot texture at all, or an unknown model, draws nothing.
  MeshData none;
  MeshSink noneSink(none);
  appendSculptureModel(in, noneSink, "head", 0, {0.5F, 0, 0.5F}, {}, std::nullopt);
  // The slots are filled here, so it is the model's name alone that stops the drawing.
  appendSculptureModel(in, noneSink, "teapot", 0, {0.5F, 0, 0.5F}, slots, std::nullopt);
  EXPECT_TRUE(none.positions.empty());
}

TEST(CopperGolemStatues, StagesPosesAndFacing) {
  const auto fresh = quadsOf(drawBlock("minecraft:copper_golem_statue"));
  EXPECT_EQ(fresh.size(), 54U);
  float top = 0;
  for (const auto& quad : fresh)
    for (const Vec3f& p : quad.corners) top = std::max(top, p.y);
  // About 1.499 blocks: the statue reaches into the cell above its own.
  EXPECT_NEAR(top, 23.985F / 16, 1e-4);
  // The first 21 characters are exactly "tessaria_golem_fresh_", so the stage is checked whichever
  // slot the front quad has.
  EXPECT_EQ(Testing::previewTexture(facing(fresh, {0, 0, -1}).key).substr(0, 21),
            "tessaria_golem_fresh_");
  const auto weathered =
      quadsOf(drawBlock("minecraft:waxed_weathered_copper_golem_statue[facing=east]"));
  EXPECT_NE(Testing::previewTexture(weathered[0].key).find("weathered"), std::string::npos);
  // No model exists for this pose, so the standing one is drawn.
  EXPECT_EQ(drawBlock("minecraft:copper_golem_statue[copper_golem_pose=dancing]").positions,
            drawBlock("minecraft:copper_golem_statue[copper_golem_pose=standing]").positions);
  // A count other than the standing model's 54 shows that the pose has its own model and did not
  // fall back.
  EXPECT_EQ(quadsOf(drawBlock("minecraft:copper_golem_statue[copper_golem_pose=sitting]")).size(),
            66U);
  // Facing east turns the face toward +x.
  bool faceEast = false;
  // The limit of 0.99 allows for rounding, since the cosine of a float quarter turn is not exactly
  // zero.
  for (const auto& quad : weathered)
    faceEast |= Testing::previewTexture(quad.key) == "tessaria_golem_weathered_face" &&
                quad.normal.x > 0.99F;
  EXPECT_TRUE(faceEast);
}

}  // namespace
}  // namespace Tessaria
