#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawWith;
using Testing::quadsOf;

// The texture the face keyed with `suffix` shows; empty when there is no such face.
std::string textureOn(const MeshData& mesh, std::string_view suffix) {
  for (const auto& submesh : mesh.submeshes) {
    const std::string& key = submesh.materialKey.text();
    if (!key.ends_with(suffix)) continue;
    const std::string state = key.substr(0, key.find('|'));
    return std::string(blockStateValue("preview_texture", state).value_or(""));
  }
  return "";
}

TEST(Pistons, FrontTexturesByKindAndExtension) {
  struct Case {
    std::string state;
    std::string face;
    std::string texture;
  };
  for (const Case& c :
       {Case{"minecraft:piston", "|py", "piston_top"},
        Case{"minecraft:piston", "|ny", "piston_bottom"},
        Case{"minecraft:sticky_piston[facing=east]", "|px", "piston_top_sticky"},
        Case{"minecraft:sticky_piston[extended=true,facing=north]", "|nz", "piston_inner"},
        Case{"minecraft:piston[extended=true,facing=down]", "|ny", "piston_inner"}}) {
    EXPECT_EQ(textureOn(drawWith(buildPiston, c.state), c.face), c.texture) << c.state << c.face;
  }
  // An extended piston facing north leaves its front four pixels to the head.
  float low = 1;
  for (const Vec3f& p :
       drawWith(buildPiston, "minecraft:piston[extended=true,facing=north]").positions)
    low = std::min(low, p.z);
  EXPECT_FLOAT_EQ(low, 0.25F);
  // A moving piston without its block entity draws nothing of its own.
  EXPECT_TRUE(drawWith(buildPiston, "minecraft:moving_piston[facing=north]").positions.empty());
}

TEST(Pistons, HeadPlateAndArm) {
  const MeshData head =
      drawWith(buildPistonHead, "minecraft:piston_head[facing=north,type=normal]");
  EXPECT_EQ(textureOn(head, "|nz"), "piston_top");
  EXPECT_EQ(textureOn(head, "|pz"), "piston_top");
  EXPECT_EQ(textureOn(drawWith(buildPistonHead, "minecraft:piston_head[facing=north,type=sticky]"),
                      "|nz"),
            "piston_top_sticky");
  // Plate 6 faces, arm 4 faces; the long arm reaches 20/16, the short one 16/16.
  EXPECT_EQ(head.positions.size(), 40U);
  const auto reach = [](const std::string& state) {
    float high = 0;
    for (const Vec3f& p : drawWith(buildPistonHead, state).positions) high = std::max(high, p.z);
    return high;
  };
  EXPECT_FLOAT_EQ(reach("minecraft:piston_head[facing=north]"), 1.25F);
  EXPECT_FLOAT_EQ(reach("minecraft:piston_head[facing=north,short=true]"), 1.0F);
}

}  // namespace
}  // namespace Tessaria
