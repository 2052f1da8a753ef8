/*
 * Decides by name which materials of a scene get a full block material and configures those in
 * place. The walk over the node tree parses each name into a key, asks isBuildingLabMaterial and
 * hands the key's state and face to configurePreviewMaterial. One options object with one texture
 * cache serves the whole walk. The other public functions work on their arguments alone and do not
 * touch a scene.
 */
#include "preview/building_lab_materials.hpp"

#include <array>
#include <bit>

#include "catalog/block_texture_cache.hpp"
#include "catalog/player_head_keys.hpp"
#include "core/block_id.hpp"
#include "core/replace_text.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/core/waterlogging.hpp"
#include "meshing/materials/swatch_colors.hpp"
#include "preview/preview_block_families.hpp"
#include "preview/preview_materials.hpp"
#include "preview/preview_scene.hpp"

namespace Tessaria {

namespace {

// Compared with the canonical name after its "minecraft:" is removed, so an entry written with the
// prefix would never match.
constexpr std::array<std::string_view, 13> labExtras{
    "poplar_button", "poplar_pressure_plate", "poplar_fence",   "poplar_fence_gate",
    "poplar_door",   "poplar_trapdoor",       "poplar_sapling", "golden_dandelion",
    "red_shrub",     "shelf_mushroom",        "straw_bed",      "poplar_shelf",
    "sulfur_spike"};

template <std::size_t N>
bool among(std::string_view name, const std::array<std::string_view, N>& names) {
  for (const std::string_view candidate : names)
    if (name == candidate) return true;
  return false;
}

// Recurses as deep as the node tree. Materials are reached through shared pointers, so one used by
// several geometries is configured each time it is met.
void applyTo(RenderScene& scene, std::int32_t node, const BlockCatalog& catalog,
             bool hasFlowerPot, const PreviewMaterialOptions& options) {
  for (const std::int32_t child : scene.children(node))
    applyTo(scene, child, catalog, hasFlowerPot, options);
  const auto& geometry = scene.node(node).geometry;
  if (!geometry) return;
  for (const auto& material : geometry->materials) {
    if (material->name.empty()) continue;
    const MaterialKey key = MaterialKey::parse(material->name);
    if (!isBuildingLabMaterial(key, catalog, hasFlowerPot)) continue;
    // 6 means that the key names no face; otherwise the face's enum value is passed, such as 2 for
    // "py" and 5 for "nz".
    const int face = key.face() ? static_cast<int>(*key.face()) : 6;
    const std::string state = key.state().raw();
    configurePreviewMaterial(material, state, face, options);
  }
}

}  // namespace

bool isBuildingLabMaterial(const MaterialKey& key, const BlockCatalog& catalog,
                           bool hasFlowerPot) {
  const std::string_view state = key.state().raw();
  const std::string canonical = canonicalBlockName(state);
  const std::string n = replacedAll(canonical, "minecraft:", "");
  // The plain cube faces. The prefix is looked for in the raw state, so "stone|py" fails here
  // whatever its canonical name is. A state that fails this test can still be chosen by one of the
  // families below.
  if (key.face() && catalog.entry(canonical) != nullptr && state.starts_with("minecraft:") &&
      state.find("preview_") == std::string_view::npos && previewRenderKind(state) == 0 &&
      !isGlassOrWaterBlock(state))
    return true;
  if (copperGrateBlocks().contains(canonical)) return true;
  if (isPoplarSignName(n) || among(n, labExtras)) return true;
  if (TessariaBrickShapes::blockNames().contains(n)) return true;
  // The opening bracket is part of the comparison: a flower pot, and likewise the tripwire below,
  // matches here only when its state lists properties.
  if (state.starts_with("minecraft:flower_pot[") || state.starts_with("minecraft:potted_"))
    return true;
  // The soil is the bare state without a part; "minecraft:dirt[snowy=false]" does not match.
  if (hasFlowerPot && state == "minecraft:dirt" && !key.hasPart()) return true;
  if (state.starts_with("minecraft:tripwire[") || state.starts_with("minecraft:tripwire_hook[") ||
      state.starts_with("minecraft:small_dripleaf["))
    return true;
  // The suffixes take in every colour and coral, so red_candle_cake matches. Of the coral fans
  // that are not wall fans, only the tube one is named.
  return n == "cake" || n == "candle_cake" || n.ends_with("_candle_cake") || n == "candle" ||
         n.ends_with("_candle") || n.ends_with("_coral_wall_fan") || n == "tube_coral_fan";
}

void applyBuildingLabMaterials(RenderScene& scene, std::int32_t node,
                               const BlockCatalog& catalog, bool hasFlowerPot) {
  PreviewMaterialOptions options;
  // The resolver's own texture caches over the caller's catalog.
  BlockTextureCache resolverCatalog(catalog);
  // The options point to a local object, which works because the walk ends before this function
  // returns.
  options.catalog = &resolverCatalog;
  applyTo(scene, node, catalog, hasFlowerPot, options);
}

bool hasBlockEntityLook(std::string_view state) {
  const std::string canonical = canonicalBlockName(state);
  // The suffix covers standing and wall banners alike, since red_wall_banner ends in it too.
  return canonical == "minecraft:decorated_pot" || canonical.ends_with("_banner") ||
         isPlayerHeadBlockName(canonical);
}

std::string materialKeyColor(std::string_view materialKey) {
  return Materials::materialSwatchColor(materialKey);
}

float readFloat32LittleEndian(std::int64_t offset, std::span<const std::uint8_t> bytes) noexcept {
  // The negative test must come first, as the cast would turn -1 into a huge number. In unsigned
  // 64 bits even the largest offset plus 4 does not wrap.
  if (offset < 0 || static_cast<std::uint64_t>(offset) + 4 > bytes.size()) return 0;
  const auto at = static_cast<std::size_t>(offset);
  std::uint32_t bits = 0;
  // Byte i lands at bit 8 * i whatever the machine's byte order: 00 00 80 3F becomes 0x3F800000,
  // which is 1.0.
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{bytes[at + i]} << (8 * i);
  return std::bit_cast<float>(bits);
}

}  // namespace Tessaria
