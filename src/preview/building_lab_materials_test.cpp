/*
 * Checks the choice of materials by key, its effect on a whole scene and the small preview
 * operations. The choice is tested as a table of keys. The scene test builds a chain of nodes,
 * copies every material before the call and afterwards compares each with its copy, configured
 * directly through configurePreviewMaterial where the key should be chosen. The two sides use
 * separate texture caches over the same test catalog, so textures are compared by content and not
 * by address.
 */
#include "preview/building_lab_materials.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "meshing/materials/swatch_colors.hpp"
#include "preview/preview_materials.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

TEST(BuildingLabMaterials, ChoosesCatalogCubeFacesAndTheLabFamilies) {
  const BlockCatalog catalog{TestingSupport::testCatalog()};
  struct Case {
    std::string_view key;
    bool hasFlowerPot;
    bool chosen;
  };
  // Neighbouring cases differ in one respect to show what decides: bare dirt changes with the
  // flower pot flag, and stone loses its choice through a preview_ property, a missing face or a
  // missing prefix.
  for (const Case& c : {
           Case{"minecraft:stone|py", false, true},
           {"minecraft:stone[preview_texture=stone_generated]|py", false, false},
           // Without a face only the named families count.
           {"minecraft:stone", false, false},
           {"stone|py", false, false},
           {"minecraft:glass|px", false, false},
           {"minecraft:oak_stairs[facing=east,half=bottom,shape=straight]|py", false, false},
           {"minecraft:dirt", false, false},
           {"minecraft:dirt", true, true},
           {"minecraft:dirt[snowy=false]", true, false},
           {"minecraft:waxed_copper_grate[waterlogged=true]", false, true},
           {"minecraft:poplar_wall_hanging_sign[facing=north]", false, true},
           {"minecraft:poplar_shelf[facing=east]|nz", false, true},
           {"minecraft:sulfur_spike[thickness=tip]", false, true},
           {"minecraft:mud_brick_wall[preview_texture=mud_bricks]", false, true},
           {"minecraft:flower_pot[preview_texture=flower_pot]", false, true},
           {"minecraft:potted_fern", false, true},
           {"minecraft:tripwire_hook[attached=true]|top", false, true},
           {"minecraft:tripwire", false, false},
           {"minecraft:small_dripleaf[half=lower]", false, true},
           {"minecraft:red_candle_cake[lit=true]", false, true},
           {"minecraft:candle[candles=2]", false, true},
           {"minecraft:fire_coral_wall_fan[facing=north]", false, true},
           {"minecraft:tube_coral_fan", false, true},
           {"minecraft:brain_coral_fan", false, false},
       }) {
    EXPECT_EQ(isBuildingLabMaterial(MaterialKey::parse(c.key), catalog, c.hasFlowerPot), c.chosen) << c.key;
  }
}

// Equal looks: the same settings and textures of the same pixels (the resolver may hand out
// separate copies of one texture).
bool sameLook(RenderMaterial a, RenderMaterial b) {
  // Either both materials have a texture or neither has; the pointers are followed only when both
  // are set.
  const bool sameTexture = (a.diffuseTexture == nullptr) == (b.diffuseTexture == nullptr) &&
                           (a.diffuseTexture == nullptr ||
                            (a.diffuseTexture->width == b.diffuseTexture->width &&
                             a.diffuseTexture->pixels == b.diffuseTexture->pixels));
  // The parameters are copies, so clearing their textures leaves the caller's materials alone.
  // Without it the comparison below would see two equal textures at different addresses as a
  // difference.
  a.diffuseTexture = b.diffuseTexture = nullptr;
  return sameTexture && a == b;
}

TEST(BuildingLabMaterials, ConfiguresChosenMaterialsOnEveryLevelAndLeavesTheRest) {
  const BlockCatalog catalog{TestingSupport::testCatalog()};
  // Three levels below the root, each with a chosen and a left-alone material and one unnamed.
  const std::vector<std::vector<std::string>> levels{
      {"minecraft:stone|py", "minecraft:stone", ""},
      {"minecraft:potted_fern", "minecraft:oak_fence[east=true]|px", ""},
      {"minecraft:oak_planks|nz", "minecraft:dirt", ""}};
  RenderScene scene;
  std::int32_t parent = RenderScene::root;
  std::vector<std::shared_ptr<RenderMaterial>> materials;
  for (const auto& names : levels) {
    auto geometry = std::make_shared<RenderGeometry>();
    for (const std::string& name : names) {
      auto material = std::make_shared<RenderMaterial>();
      material->name = name;
      // A recognizable colour that the left-alone materials must still have after the call.
      material->diffuse = {0.25F, 0.5F, 0.75F, 1};
      // The scene and the flat list share each material, so the list shows what the call did
      // inside the scene.
      geometry->materials.push_back(material);
      materials.push_back(material);
    }
    RenderNode node;
    node.geometry = geometry;
    // Each new node becomes the parent of the next, so the levels form a chain and only a walk
    // that goes down through children reaches the third.
    parent = scene.addNode(std::move(node), parent);
  }
  std::vector<RenderMaterial> before;
  // Copies the values; copied pointers would compare each material with itself.
  for (const auto& material : materials) before.push_back(*material);
  // No flower pot here, so the "minecraft:dirt" of the third level has to stay as it is.
  applyBuildingLabMaterials(scene, RenderScene::root, catalog, false);
  PreviewMaterialOptions options;
  BlockTextureCache resolverCatalog{TestingSupport::testCatalog()};
  options.catalog = &resolverCatalog;
  // State and face for each material in list order, three per level; -1 marks one that is left
  // alone. 2 is the face of "py", 5 that of "nz", and 6 goes with a key without a face.
  const std::vector<std::pair<std::string, int>> chosen{
      {"minecraft:stone", 2},       {"", -1}, {"", -1},
      {"minecraft:potted_fern", 6}, {"", -1}, {"", -1},
      {"minecraft:oak_planks", 5},  {"", -1}, {"", -1}};
  for (std::size_t i = 0; i < materials.size(); ++i) {
    RenderMaterial expected = before[i];
    if (chosen[i].second >= 0) {
      configurePreviewMaterial(expected, chosen[i].first, chosen[i].second, options);
      // The chosen ones must really have changed. If configuring had no effect, the comparison
      // below would also pass for a function that does nothing.
      EXPECT_FALSE(sameLook(*materials[i], before[i])) << materials[i]->name;
    }
    EXPECT_TRUE(sameLook(*materials[i], expected)) << i << " " << materials[i]->name;
  }
}

TEST(PreviewOperations, BlockEntityLooksColoursAndFloats) {
  // The blue banner comes without the "minecraft:" prefix and still counts. Zombie head and
  // skeleton skull are the counterexamples to the player heads.
  for (const auto& [state, look] : std::vector<std::pair<std::string_view, bool>>{
           {"minecraft:decorated_pot[facing=north]", true},
           {"minecraft:red_banner[rotation=4]", true},
           {"blue_wall_banner[facing=east]", true},
           {"minecraft:player_head[rotation=0]", true},
           {"minecraft:player_wall_head", true},
           {"minecraft:zombie_head", false},
           {"minecraft:skeleton_wall_skull", false},
           {"minecraft:flower_pot", false}}) {
    EXPECT_EQ(hasBlockEntityLook(state), look) << state;
  }
  for (const char* key : {"minecraft:redstone_wire[power=3]", "minecraft:stone|py", ""})
    EXPECT_EQ(materialKeyColor(key), Materials::materialSwatchColor(key)) << key;

  // 1.0 is 0x3F800000, stored lowest byte first. In the second array a leading byte moves -10.0,
  // which is 0xC1200000, to offset 1.
  const std::vector<std::uint8_t> one{0x00, 0x00, 0x80, 0x3F};
  const std::vector<std::uint8_t> shifted{0xAA, 0x00, 0x00, 0x20, 0xC1};
  struct Case {
    std::int64_t offset;
    const std::vector<std::uint8_t>* bytes;
    float value;
  };
  // Four bytes leave room only for offset 0, and five also for offset 1, so one step further must
  // give 0. The two extreme offsets would expose a bounds check that overflows or drops the sign.
  for (const Case& c : {Case{0, &one, 1.0F},
                        {1, &one, 0},
                        {-1, &one, 0},
                        {1, &shifted, -10.0F},
                        {2, &shifted, 0},
                        {INT64_MAX, &shifted, 0},
                        {INT64_MIN, &one, 0}}) {
    EXPECT_EQ(readFloat32LittleEndian(c.offset, *c.bytes), c.value) << c.offset;
  }
  EXPECT_EQ(readFloat32LittleEndian(0, {}), 0);
}

}  // namespace
}  // namespace Tessaria
