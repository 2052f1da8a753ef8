/*
 * Draws single banners into a mesh and checks where they stand, which way the cloth looks and
 * which material keys carry pattern layers. A state, with or without a block entity at the origin,
 * goes through renderSpecialBlocks; helpers then reduce the quads to extents, face directions or
 * keys. Pieces are told apart by the texture name inside their key, so renaming a banner texture
 * breaks these lookups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/shape_test_support.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::quadsOf;

// One block at the origin with nothing around it. Without entities, layers can come from the state
// alone.
MeshData drawBanner(std::string_view state, const BlockEntityMap* entities = nullptr) {
  StateMap around{{{0, 0, 0}, std::string(state)}};
  const std::vector<SpecialEntry> entries{{{0, 0, 0}, BlockID::fromRaw(state)}};
  MeshData mesh;
  renderSpecialBlocks(entries, mesh, &around, nullptr, 1, entities);
  return mesh;
}

// A banner's block entity with `count` modern layers stripe_top.red, border.blue, ... in turn.
BlockEntityMap bannerEntity(int count, bool withPatterns = true) {
  JavaNBTCompound root;
  root.set("id", JavaNBT::ofString("minecraft:banner"));
  root.set("x", JavaNBT::ofInt(0));
  root.set("y", JavaNBT::ofInt(0));
  root.set("z", JavaNBT::ofInt(0));
  std::vector<JavaNBT> layers;
  for (int i = 0; i < count; ++i) {
    JavaNBTCompound layer;
    // Names with and without the minecraft: prefix, as both must end up without it in the layer
    // list.
    layer.set("pattern", JavaNBT::ofString(i % 2 == 0 ? "minecraft:stripe_top" : "border"));
    layer.set("color", JavaNBT::ofString(i % 2 == 0 ? "red" : "blue"));
    layers.push_back(JavaNBT::ofCompound(layer));
  }
  // With withPatterns false the list is left out altogether, which is not the same as an empty
  // one.
  if (withPatterns) root.set("patterns", JavaNBT::ofList(NBTTag::compound, std::move(layers)));
  return {{{0, 0, 0}, MinecraftBlockEntityData{4189, NBTWriter::encodeRoot(root, false), 0}}};
}

struct Extent {
  // Starts inside out so that the first corner replaces both ends; if no key matches, it stays
  // that way and the comparison with real bounds fails.
  Vec3f low{99, 99, 99};
  Vec3f high{-99, -99, -99};
};

// The extent of the quads under keys holding `texture`.
Extent extentOf(const MeshData& mesh, std::string_view texture) {
  Extent e;
  for (const auto& quad : quadsOf(mesh)) {
    if (quad.key.find(texture) == std::string::npos) continue;
    for (const Vec3f& p : quad.corners) {
      e.low = {std::min(e.low.x, p.x), std::min(e.low.y, p.y), std::min(e.low.z, p.z)};
      e.high = {std::max(e.high.x, p.x), std::max(e.high.y, p.y), std::max(e.high.z, p.z)};
    }
  }
  return e;
}

// The expected numbers are rounded to four places, hence the tolerance.
void expectExtent(const Extent& e, const Vec3f& low, const Vec3f& high, const std::string& what) {
  EXPECT_NEAR(e.low.x, low.x, 1e-3) << what;
  EXPECT_NEAR(e.low.y, low.y, 1e-3) << what;
  EXPECT_NEAR(e.low.z, low.z, 1e-3) << what;
  EXPECT_NEAR(e.high.x, high.x, 1e-3) << what;
  EXPECT_NEAR(e.high.y, high.y, 1e-3) << what;
  EXPECT_NEAR(e.high.z, high.z, 1e-3) << what;
}

// The suffix of the cloth face that looks the way of `n`.
bool hasClothFace(const MeshData& mesh, std::string_view suffix) {
  const auto quads = quadsOf(mesh);
  return std::any_of(quads.begin(), quads.end(), [&](const auto& q) {
    return q.key.find("tessaria_banner_red") != std::string::npos && q.key.ends_with(suffix);
  });
}

TEST(Banners, StandingAndWallPlacement) {
  const MeshData red = drawBanner("minecraft:red_banner");
  // 3 boxes × 6 faces × 4 corners.
  EXPECT_EQ(red.positions.size(), 72U);
  // The cloth reaches 10 / 24 = 0.4167 to either side of the middle, runs from 4 / 24 to 44 / 24
  // in height and lies 1 / 24 to 2 / 24 in front of the middle.
  expectExtent(extentOf(red, "tessaria_banner_red"), {0.0833F, 0.1667F, 0.5417F},
               {0.9167F, 1.8333F, 0.5833F}, "cloth");
  expectExtent(extentOf(red, "tessaria_banner_wood"), {0.0833F, 0, 0.4583F},
               {0.9167F, 1.8333F, 0.5417F}, "pole and crossbar");
  EXPECT_TRUE(hasClothFace(red, "|pz"));
  for (const auto& submesh : red.submeshes)
    EXPECT_EQ(submesh.materialKey.text().find("preview_banner"), std::string::npos);
  // A quarter turn clockwise seen from above: the cloth west of the pole, its front west.
  const MeshData turned = drawBanner("minecraft:red_banner[rotation=4]");
  EXPECT_LT(extentOf(turned, "tessaria_banner_red").high.x, 0.5F);
  EXPECT_TRUE(hasClothFace(turned, "|nx"));
  // Text that is no number counts as rotation 0; a fraction is used as given, not cut off.
  EXPECT_EQ(drawBanner("minecraft:red_banner[rotation=north]").positions, red.positions);
  EXPECT_NE(drawBanner("minecraft:red_banner[rotation=8.5]").positions,
            drawBanner("minecraft:red_banner[rotation=8]").positions);

  const MeshData wall = drawBanner("minecraft:red_wall_banner[facing=south]");
  // 2 boxes × 6 faces × 4 corners.
  EXPECT_EQ(wall.positions.size(), 48U);
  expectExtent(extentOf(wall, "tessaria_banner_red"), {0.0833F, -0.8125F, 0.1042F},
               {0.9167F, 0.8542F, 0.1458F}, "wall cloth");
  // The crossbar starts at 0.5 - 11.5 / 24 = 0.0208, just clear of the wall, and the cloth begins
  // where it ends, at 0.1042.
  expectExtent(extentOf(wall, "tessaria_banner_wood"), {0.0833F, 0.7708F, 0.0208F},
               {0.9167F, 0.8542F, 0.1042F}, "wall crossbar");
  // The plain "banner" keeps its word as colour.
  EXPECT_GT(extentOf(drawBanner("minecraft:banner"), "tessaria_banner_banner").high.y, 1);
}

TEST(Banners, LayersFromTheBlockEntityOrThePreviewProperty) {
  const auto clothKeys = [](const MeshData& mesh) {
    std::vector<std::string> keys;
    for (const auto& submesh : mesh.submeshes)
      if (submesh.materialKey.text().find("preview_banner=") != std::string::npos)
        keys.push_back(submesh.materialKey.text());
    return keys;
  };
  // 20 layers are offered and 16 taken, so the joined text has 15 separators.
  const BlockEntityMap twenty = bannerEntity(20);
  const auto keys = clothKeys(drawBanner("minecraft:red_banner", &twenty));
  ASSERT_EQ(keys.size(), 2U);  // front and back
  // The texture part after the bar is cut off before the property is looked up in the state.
  const std::string state = keys.front().substr(0, keys.front().find('|'));
  const std::string layers(*blockStateValue("preview_banner", state));
  EXPECT_EQ(std::count(layers.begin(), layers.end(), '~'), 15);
  EXPECT_TRUE(layers.starts_with("stripe_top.red~border.blue~"));
  // An entity without patterns gives no layers, whatever the state says.
  const BlockEntityMap bare = bannerEntity(0, false);
  EXPECT_TRUE(
      clothKeys(drawBanner("minecraft:red_banner[preview_bedrock_banner_layers=cross.red]", &bare))
          .empty());
  // The same state without an entity does give layers, with one key each for front and back.
  EXPECT_EQ(
      clothKeys(drawBanner("minecraft:red_banner[preview_bedrock_banner_layers=cross.red]")).size(),
      2U);
  // Unreadable data gives no layers.
  const BlockEntityMap broken{{{0, 0, 0}, MinecraftBlockEntityData{4189, "\x0a\x00", 0}}};
  EXPECT_EQ(bannerLayerList(&broken.begin()->second), "");
  EXPECT_EQ(bannerLayerList(nullptr), "");
  // The back mirrors u only without layers.
  const auto backU = [](const MeshData& mesh) {
    // At rotation 0 the front looks toward pz, so the back is the cloth quad whose key ends in nz.
    for (const auto& quad : quadsOf(mesh))
      if (quad.key.find("tessaria_banner_red") != std::string::npos && quad.key.ends_with("|nz"))
        return quad.uvs;
    return std::array<Vec2f, 4>{};
  };
  EXPECT_NE(backU(drawBanner("minecraft:red_banner")),
            backU(drawBanner("minecraft:red_banner", &twenty)));
}

}  // namespace
}  // namespace Tessaria
