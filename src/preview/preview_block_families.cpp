/*
 * Turns a block name and its material-key properties into a set of family flags, then answers
 * questions about drawing from those flags. previewFamilyTraits runs first; its result is handed
 * to isDoubleSidedPreviewFace and keepsTextureWhenSimplified, which add name tables and property
 * checks of their own. The flags compare names without a namespace, while the four registry sets
 * hold full names, so the two forms must not be swapped. Those sets are the shared state here:
 * they are made on the first query and stay unchanged afterwards.
 */
#include "preview/preview_block_families.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "java/java_state_registry.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/materials/face_tints.hpp"

namespace Tessaria {

namespace {

// Compares whole names, so "redstone_torch" is not found through the entry "torch". The search is
// linear, which suits tables of at most sixteen names.
template <std::size_t N>
bool among(std::string_view value, const std::array<std::string_view, N>& names) noexcept {
  return std::find(names.begin(), names.end(), value) != names.end();
}

constexpr std::array<std::string_view, 4> poplarSignNames{
    "poplar_sign", "poplar_wall_sign", "poplar_hanging_sign", "poplar_wall_hanging_sign"};
// These names set the fixture flag with or without a preview texture, unlike candles and candle
// cakes, which need one. "straw_bed" is listed here because the ownBed rule leaves it out.
constexpr std::array<std::string_view, 16> fixtureNames{
    "piston",        "sticky_piston", "piston_head",       "brewing_stand",  "vault",
    "trial_spawner", "beacon",        "honey_block",       "slime_block",    "hopper",
    "heavy_core",    "stonecutter",   "daylight_detector", "shelf_mushroom", "straw_bed",
    "poplar_shelf"};
// No trait flag stands for this table; both decisions search it themselves. "sculk_vein" is an
// entry, yet it is still double-sided, because isDoubleSidedPreviewFace returns for it before
// reaching the table.
constexpr std::array<std::string_view, 13> wireAndTorchNames{
    "redstone_wire",  "tripwire",   "tripwire_hook",     "sculk_sensor", "calibrated_sculk_sensor",
    "sculk_shrieker", "sculk_vein", "copper_wall_torch", "torch",        "soul_torch",
    "copper_torch",   "wall_torch", "soul_wall_torch"};
// Read by the double-sided decision alone, so an entry here does not make a block keep its texture
// in the simplified preview.
constexpr std::array<std::string_view, 3> pottedBushNames{"potted_bamboo", "potted_azalea_bush",
                                                          "potted_flowering_azalea_bush"};
constexpr std::array<std::string_view, 5> glowingPlantNames{
    "firefly_bush", "open_eyeblossom", "closed_eyeblossom", "potted_open_eyeblossom",
    "potted_closed_eyeblossom"};

// A missing key and an empty value both give an empty view; hasProperty tells them apart. The view
// refers to text held by `properties`, so it must not outlive them.
std::string_view propertyOf(const BlockStateProperties& properties, std::string_view key) {
  const auto found = properties.find(key);
  return found != properties.end() ? std::string_view(found->second) : std::string_view();
}
bool hasProperty(const BlockStateProperties& properties, std::string_view key) {
  return properties.find(key) != properties.end();
}

// The four registry sets, made in one pass over the current registry on first use.
struct RegistryNameSets {
  std::unordered_set<std::string> copperGrates, golemStatues, standingSigns, hangingSigns;
};

const RegistryNameSets& registryNameSets() {
  // The lambda runs once, and the language guards that first run between threads. A registry has
  // to be current before the first query: with none, the empty sets are kept for the rest of the
  // process.
  static const RegistryNameSets sets = [] {
    RegistryNameSets made;
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    if (registry == nullptr) return made;
    for (const auto& [name, entry] : registry->blocks) {
      const auto has = [&entry](std::string_view key) {
        return entry.properties.find(key) != entry.properties.end();
      };
      const std::string_view text = name;
      // The suffix has no leading underscore, so both "minecraft:copper_grate" and
      // "minecraft:waxed_exposed_copper_grate" match.
      if (text.ends_with("copper_grate") && has("waterlogged")) made.copperGrates.emplace(text);
      if (has("copper_golem_pose") && has("waterlogged")) made.golemStatues.emplace(text);
      // The suffix alone would also take in wall and hanging signs. Wall signs lack "rotation",
      // and hanging signs that have it also have "attached", so only standing signs pass.
      if (text.ends_with("_sign") && has("rotation") && has("waterlogged") && !has("attached")) {
        made.standingSigns.emplace(text);
      }
      // Needs neither "rotation" nor "attached", so "oak_hanging_sign" and "oak_wall_hanging_sign"
      // both land in this set.
      if (text.ends_with("_hanging_sign") && has("waterlogged")) made.hangingSigns.emplace(text);
    }
    return made;
  }();
  return sets;
}

bool contains(const std::unordered_set<std::string>& set, std::string_view name) {
  // The set hashes std::string keys, so the view is copied into a temporary string for each
  // lookup.
  return set.find(std::string(name)) != set.end();
}

}  // namespace

// The texture facts, such as composterFill and oakDoorTop, are not counted. For a plain
// "water_cauldron" the answer is true by default and false with countCauldron off.
bool PreviewFamilyTraits::anyFamily(bool countCauldron) const noexcept {
  return crossPlant || glowingPlant || petals || leafLitter || stem || propagule || pitcher ||
         mangroveRoots || vineLike || (countCauldron && cauldron) || chorus || driedGhast ||
         coral || egg || aquaticPlant || spike || dripleaf || lantern || rodOrChain || fixture ||
         crop || cocoaOrCaveVines || ownBed;
}

// Each flag is worked out from the name and, where needed, the properties, so one block can set
// several. Without "preview_texture" the texture is an empty view and equals none of the texture
// names below.
PreviewFamilyTraits previewFamilyTraits(std::string_view s,
                                        const BlockStateProperties& properties) {
  const bool hasTexture = hasProperty(properties, "preview_texture");
  const std::string_view texture = propertyOf(properties, "preview_texture");
  PreviewFamilyTraits t;
  // Dropping the seven characters of "potted_" leaves the plant's texture name:
  // "potted_poplar_sapling" needs "poplar_sapling", so its "flower_pot" faces do not count. The
  // name is checked first because substr(7) would throw on a shorter name such as "vine".
  const bool pottedPlantFace = (s == "potted_poplar_sapling" || s == "potted_golden_dandelion") &&
                               hasTexture && texture == s.substr(7);
  t.crossPlant = pottedPlantFace || isAmethystBlock(s) || isPreviewPlant(s);
  t.glowingPlant = among(s, glowingPlantNames);
  t.petals = s == "pink_petals" || s == "wildflowers";
  t.leafLitter = s == "leaf_litter";
  t.stem = s == "melon_stem" || s == "pumpkin_stem" || s == "attached_melon_stem" ||
           s == "attached_pumpkin_stem";
  t.propagule = s == "mangrove_propagule";
  t.pitcher = s == "pitcher_crop" || s == "pitcher_plant";
  t.mangroveRoots = s == "mangrove_roots";
  t.vineLike = s == "vine" || s == "resin_clump" || s == "glow_lichen";
  t.cauldron = s == "cauldron" || s.ends_with("_cauldron");
  t.chorus = s == "chorus_plant" || s == "chorus_flower";
  t.driedGhast = s == "dried_ghast";
  // "_coral_fan" does not match names ending in "_coral_wall_fan", so wall fans have their own
  // test, and count only when the key has a texture.
  t.coral = s.ends_with("_coral") || s.ends_with("_coral_fan") ||
            (s.ends_with("_coral_wall_fan") && hasTexture);
  t.egg = s == "turtle_egg" || s == "sniffer_egg";
  t.aquaticPlant = s == "seagrass" || s == "tall_seagrass" || s == "frogspawn" ||
                   s == "sea_pickle" || s == "lily_pad";
  t.spike = s == "pointed_dripstone" || s == "sulfur_spike";
  const std::string_view dripleafModel = propertyOf(properties, "preview_dripleaf_model");
  t.dripleaf = s == "big_dripleaf" || s == "big_dripleaf_stem" ||
               (s == "small_dripleaf" && dripleafModel == "native");
  t.lantern = s == "lantern" || s == "soul_lantern" || s.ends_with("copper_lantern");
  t.rodOrChain = s == "end_rod" || s == "iron_chain" || s.ends_with("copper_chain");
  // Plain "cake" is excluded before isCakeBlock is asked. "candle_cake" does not end in "_candle",
  // so it depends on that call.
  const bool candleOrCake =
      s == "candle" || s.ends_with("_candle") || (s != "cake" && Materials::isCakeBlock(s));
  t.fixture = (hasTexture && candleOrCake) || among(s, poplarSignNames) || among(s, fixtureNames);
  t.crop =
      s == "wheat" || s == "carrots" || s == "potatoes" || s == "beetroots" || s == "nether_wart";
  t.cocoaOrCaveVines = s == "cocoa" || s == "cave_vines" || s == "cave_vines_plant";
  t.ownBed = s.ends_with("_bed") && s != "straw_bed" && texture.starts_with("tessaria_bed_");

  t.composterFill =
      s == "composter" && (texture == "composter_compost" || texture == "composter_ready");
  // Each campfire accepts only its own flame textures: "soul_campfire_fire" on a plain "campfire"
  // leaves the flag false.
  t.campfireFlame =
      (s == "campfire" && (texture == "tessaria_campfire_flame" || texture == "campfire_fire")) ||
      (s == "soul_campfire" &&
       (texture == "tessaria_soul_campfire_flame" || texture == "soul_campfire_fire"));
  t.oakDoorTop = s == "oak_door" && texture == "oak_door_top";
  // Requires a model other than "native", so this flag and dripleaf are never both set for a small
  // dripleaf.
  t.smallDripleafTexture = s == "small_dripleaf" && dripleafModel != "native" &&
                           (texture == "small_dripleaf_top" || texture == "small_dripleaf_side");
  t.poplarUpper =
      (s == "poplar_door" && propertyOf(properties, "half") == "upper") || s == "poplar_trapdoor";
  // Wider than oakDoorTop: the bottom of an oak door keeps its orientation too, though that alone
  // does not keep its texture in the simplified preview.
  t.keepsTextureOrientation =
      (s == "oak_door" && (texture == "oak_door_top" || texture == "oak_door_bottom")) ||
      t.smallDripleafTexture;
  return t;
}

// The order of the three steps decides: the early true wins over the render kind, and the early
// false wins over the names. Moving the claimed test up would make vines single-sided, since
// vineLike is itself a family.
bool isDoubleSidedPreviewFace(const PreviewFamilyTraits& traits, std::string_view s,
                              const BlockStateProperties& properties, int kind, bool cutout) {
  // Sheets the game draws from both sides: vines and the other multiface growths, and the
  // crossed planes of chains.
  if (traits.vineLike || s == "sculk_vein" || (traits.rodOrChain && s != "end_rod")) return true;
  // The crossed sheets and the bamboo's leaves bring their own backs (with the normals turned round
  // for the light).
  const auto kindIs = [kind](RenderKind k) { return kind == renderKindNumber(k); };
  if (kindIs(RenderKind::crossedPlant) || kindIs(RenderKind::cobweb) ||
      kindIs(RenderKind::cactusFlower) || kindIs(RenderKind::fire) || kindIs(RenderKind::bamboo))
    return false;
  // Here anyFamily counts cauldrons, so they stay single-sided although they lose their texture
  // when simplified.
  const bool claimed =
      TessariaBrickShapes::blockNames().contains(s) || among(s, pottedBushNames) || s == "snow" ||
      (s == "powder_snow" && !hasProperty(properties, "preview_texture")) || traits.anyFamily() ||
      s == "end_portal_frame" || among(s, wireAndTorchNames) || isRailBlock(s);
  return !claimed && (kind != 0 || cutout);
}

// `name` must carry its namespace for the registry sets, and `s` must not. Passing the short name
// twice would make grates, statues and standing signs miss their sets.
bool keepsTextureWhenSimplified(const PreviewFamilyTraits& traits, std::string_view name,
                                std::string_view s, const BlockStateProperties& properties,
                                bool cutout) {
  return isCopperGolemStatueBlockName(name) || hasProperty(properties, "preview_chest_texture") ||
         s.ends_with("_shelf") || isCopperGrateBlockName(name) || isStandingSignBlockName(name) ||
         isHangingSignBlockName(name) || s.ends_with("_wall_sign") || isRailBlock(s) ||
         (s.ends_with("_trapdoor") && cutout) || traits.composterFill || traits.campfireFlame ||
         traits.oakDoorTop || traits.poplarUpper || s.ends_with("_leaves") ||
         traits.smallDripleafTexture || s == "conduit" || traits.anyFamily(false) ||
         among(s, wireAndTorchNames) || hasProperty(properties, "preview_banner");
}

// The first call to any of these four queries fills all four sets.
bool isCopperGrateBlockName(std::string_view name) {
  return contains(registryNameSets().copperGrates, name);
}
bool isCopperGolemStatueBlockName(std::string_view name) {
  return contains(registryNameSets().golemStatues, name);
}
bool isStandingSignBlockName(std::string_view name) {
  return contains(registryNameSets().standingSigns, name);
}
bool isHangingSignBlockName(std::string_view name) {
  return contains(registryNameSets().hangingSigns, name);
}

bool isPoplarSignName(std::string_view shortName) noexcept {
  return among(shortName, poplarSignNames);
}

}  // namespace Tessaria
