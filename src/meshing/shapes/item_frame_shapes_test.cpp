#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The sprite quad of a frame: the quad under a frame-sprite key.
std::optional<Testing::Quad> spriteOf(const MeshData& mesh) {
  for (const auto& quad : quadsOf(mesh))
    if (quad.key.starts_with("tessaria:frame_sprite")) return quad;
  return std::nullopt;
}

TEST(ItemFrames, FrameSpriteTileAndInvisibleFrames) {
  // A frame: backing and four bars; an invisible one without an item draws nothing.
  EXPECT_EQ(drawBlock("minecraft:item_frame[facing=north]").positions.size(), 5U * 24U);
  EXPECT_TRUE(
      drawBlock("minecraft:item_frame[facing=north,preview_invisible=true]").positions.empty());
  // An invisible frame with a sprite item draws only the item.
  const MeshData only = drawBlock(
      "minecraft:item_frame[facing=north,preview_invisible=true,preview_item=acacia_boat]");
  EXPECT_EQ(only.positions.size(), 4U);
  ASSERT_TRUE(spriteOf(only));
  EXPECT_EQ(spriteOf(only)->normal, (Vec3f{0, 0, -1}));
  // An unknown item shows the plain tile; from the stack or as air it shows nothing.
  EXPECT_EQ(drawBlock("minecraft:item_frame[preview_invisible=true,preview_item=made_up]")
                .positions.size(),
            24U);
  EXPECT_TRUE(drawBlock("minecraft:item_frame[preview_invisible=true,preview_stack=made_up]")
                  .positions.empty());
  EXPECT_TRUE(
      drawBlock("minecraft:item_frame[preview_invisible=true,preview_item=air]").positions.empty());
  // A map in a glow frame: the glow sprite key and a quad 0.92 wide.
  const auto map = spriteOf(
      drawBlock("minecraft:glow_item_frame[facing=north,map=true,preview_item=acacia_boat]"));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->key, "tessaria:frame_sprite[glow=true,item=acacia_boat]");
  EXPECT_NEAR(std::abs(map->corners[0].x - map->corners[1].x), 0.92F, 1e-5);
}

// A framed item shows the game's picture of it where the resources hold one: its item texture
// (an apple, a stick), a plant's block texture, the small block for a block item without a flat
// picture; the frame-item sheet's icon only for an item without a texture (a shield).
TEST(ItemFrames, ItemsShowTheirOwnTextures) {
  struct Case {
    std::string_view item;
    std::optional<std::string_view> sprite;  // the sprite's key; none for a small block
  };
  for (const Case& c : {Case{"apple", "tessaria:frame_sprite[item=apple]"},
                        Case{"minecraft:stick", "tessaria:frame_sprite[item=stick]"},
                        Case{"poppy", "tessaria:frame_sprite[block=poppy]"},
                        Case{"shield", "tessaria:frame_sprite"},
                        Case{"oak_stairs", std::nullopt}, Case{"stone", std::nullopt}}) {
    const MeshData frame = drawBlock("minecraft:item_frame[facing=north,preview_invisible=true," +
                                     std::string("preview_item=") + std::string(c.item) + "]");
    const auto sprite = spriteOf(frame);
    ASSERT_EQ(sprite.has_value(), c.sprite.has_value()) << c.item;
    if (!sprite) {
      EXPECT_GT(frame.positions.size(), 4U) << c.item;
      continue;
    }
    EXPECT_EQ(sprite->key, *c.sprite) << c.item;
    EXPECT_EQ(frame.positions.size(), 4U) << c.item;
    // The whole texture, or one cell of the sheet.
    const float width = std::abs(sprite->uvs[1].x - sprite->uvs[0].x);
    if (sprite->key == "tessaria:frame_sprite") {
      EXPECT_LT(width, 0.5F) << c.item;
    } else {
      EXPECT_EQ(width, 1) << c.item;
    }
  }
  EXPECT_EQ(spriteOf(drawBlock("minecraft:glow_item_frame[preview_item=apple]"))->key,
            "tessaria:frame_sprite[glow=true,item=apple]");
}

TEST(ItemFrames, RotationsAndTheUpFacing) {
  const auto corner = [](const std::string& rotation, bool map) {
    const std::string state = std::string("minecraft:item_frame[facing=north,") +
                              (map ? "map=true," : "") + "preview_item=acacia_boat," +
                              "preview_item_rotation=" + rotation + "]";
    return spriteOf(drawBlock(state))->corners[0];
  };
  const auto angleOf = [](const Vec3f& p) { return std::atan2(p.y - 0.5F, p.x - 0.5F); };
  const float none = angleOf(corner("0", false));
  const auto turned = [&](const std::string& rotation, bool map) {
    float a = (angleOf(corner(rotation, map)) - none) * 180 / 3.1415925F;
    while (a < -1) a += 360;
    return a;
  };
  EXPECT_NEAR(turned("3", false), 135, 0.01);
  EXPECT_NEAR(turned("9", false), 45, 0.01);
  EXPECT_NEAR(turned("x", false), 0, 0.01);
  EXPECT_NEAR(turned("3", true), 270, 0.01);
  // Facing up, the frame lies on the floor, its item a tenth of a pixel above the backing.
  const MeshData up = drawBlock("minecraft:item_frame[facing=up,preview_item=acacia_boat]");
  float low = 1, high = 0;
  for (const auto& quad : quadsOf(up))
    if (quad.key.find("preview_texture=item_frame") != std::string::npos)
      for (const Vec3f& p : quad.corners) low = std::min(low, p.y), high = std::max(high, p.y);
  EXPECT_NEAR(low, 0, 1e-5);
  EXPECT_NEAR(high * 16, 0.5F, 1e-4);
  EXPECT_NEAR(spriteOf(up)->corners[0].y * 16, 0.6F, 1e-4);
}

TEST(ItemFrames, BlockItemsAreSmallModelsOnTheFrame) {
  const MeshData frame =
      drawBlock("minecraft:item_frame[facing=north,preview_invisible=true,preview_item=stone]");
  ASSERT_FALSE(frame.positions.empty());
  Vec3f low{9, 9, 9}, high{-9, -9, -9};
  for (const Vec3f& p : frame.positions) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  EXPECT_LE(high.x - low.x, 0.53F + 1e-4F);
  EXPECT_LE(high.y - low.y, 0.53F + 1e-4F);
  EXPECT_NEAR(high.z * 16, 15.4F, 1e-3);  // its back on the item plane
  EXPECT_NEAR((low.x + high.x) / 2, 0.5F, 1e-4);
}

}  // namespace
}  // namespace Tessaria
