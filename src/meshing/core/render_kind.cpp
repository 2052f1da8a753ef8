#include "meshing/core/render_kind.hpp"

#include <algorithm>
#include <array>

#include "core/block_id.hpp"
#include "java/block_appearance.hpp"
#include "java/java_state_registry.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/waterlogging.hpp"

namespace tessaria {
namespace {

const BlockTableSet& previewPlantNames() {
  static const BlockTableSet names{"dandelion",
                                   "golden_dandelion",
                                   "poppy",
                                   "blue_orchid",
                                   "allium",
                                   "azure_bluet",
                                   "red_tulip",
                                   "orange_tulip",
                                   "white_tulip",
                                   "pink_tulip",
                                   "oxeye_daisy",
                                   "cornflower",
                                   "lily_of_the_valley",
                                   "wither_rose",
                                   "torchflower",
                                   "brown_mushroom",
                                   "red_mushroom",
                                   "crimson_fungus",
                                   "warped_fungus",
                                   "dead_bush",
                                   "cobweb",
                                   "crimson_roots",
                                   "warped_roots",
                                   "nether_sprouts",
                                   "oak_sapling",
                                   "spruce_sapling",
                                   "birch_sapling",
                                   "jungle_sapling",
                                   "acacia_sapling",
                                   "cherry_sapling",
                                   "dark_oak_sapling",
                                   "pale_oak_sapling",
                                   "bamboo_sapling",
                                   "poplar_sapling",
                                   "lilac",
                                   "rose_bush",
                                   "peony",
                                   "sunflower",
                                   "tall_grass",
                                   "bush",
                                   "red_shrub",
                                   "cactus_flower",
                                   "azalea",
                                   "flowering_azalea",
                                   "hanging_roots",
                                   "pale_hanging_moss",
                                   "fire",
                                   "soul_fire",
                                   "fern",
                                   "large_fern"};
  return names;
}

const BlockTableSet& previewModelNames() {
  static const BlockTableSet names{"end_portal",
                                   "end_gateway",
                                   "vault",
                                   "trial_spawner",
                                   "beacon",
                                   "honey_block",
                                   "slime_block",
                                   "hopper",
                                   "heavy_core",
                                   "stonecutter",
                                   "daylight_detector",
                                   "shelf_mushroom",
                                   "straw_bed",
                                   "cocoa",
                                   "cave_vines",
                                   "cave_vines_plant",
                                   "big_dripleaf",
                                   "big_dripleaf_stem",
                                   "pointed_dripstone",
                                   "sulfur_spike",
                                   "seagrass",
                                   "tall_seagrass",
                                   "frogspawn",
                                   "sea_pickle",
                                   "lily_pad",
                                   "turtle_egg",
                                   "sniffer_egg",
                                   "dried_ghast",
                                   "chorus_plant",
                                   "chorus_flower",
                                   "cauldron",
                                   "water_cauldron",
                                   "lava_cauldron",
                                   "powder_snow_cauldron",
                                   "vine",
                                   "resin_clump",
                                   "end_portal_frame",
                                   "mangrove_roots",
                                   "pitcher_crop",
                                   "pitcher_plant",
                                   "mangrove_propagule",
                                   "melon_stem",
                                   "pumpkin_stem",
                                   "attached_melon_stem",
                                   "attached_pumpkin_stem",
                                   "leaf_litter",
                                   "pink_petals",
                                   "wildflowers",
                                   "firefly_bush",
                                   "open_eyeblossom",
                                   "closed_eyeblossom"};
  return names;
}

const BlockTableSet& crossedPlantNames() {
  static const BlockTableSet names{"short_grass",
                                   "tall_grass",
                                   "fern",
                                   "large_fern",
                                   "dead_bush",
                                   "short_dry_grass",
                                   "tall_dry_grass",
                                   "dandelion",
                                   "poppy",
                                   "blue_orchid",
                                   "allium",
                                   "azure_bluet",
                                   "red_tulip",
                                   "orange_tulip",
                                   "white_tulip",
                                   "pink_tulip",
                                   "oxeye_daisy",
                                   "cornflower",
                                   "lily_of_the_valley",
                                   "wither_rose",
                                   "torchflower",
                                   "closed_eyeblossom",
                                   "open_eyeblossom",
                                   "brown_mushroom",
                                   "red_mushroom",
                                   "crimson_fungus",
                                   "warped_fungus",
                                   "bush",
                                   "firefly_bush",
                                   "cactus_flower",
                                   "lilac",
                                   "peony",
                                   "pitcher_plant",
                                   "rose_bush",
                                   "sugar_cane",
                                   "sunflower"};
  return names;
}

constexpr std::array<std::string_view, 6> crossedPlantWords{"fern", "sprouts", "seagrass",
                                                            "kelp", "torch",   "ladder"};

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool hasProperty(std::string_view state, std::string_view key, std::string_view value) {
  return blockStateValue(key, state) == std::optional<std::string_view>(value);
}

bool hasDirectionalFront(std::string_view state) {
  return directionalCubeFace(state, "nz").has_value();
}

}  // namespace

std::string bareBlockName(std::string_view state) {
  std::string name = canonicalBlockName(state);
  for (std::size_t at = name.find("minecraft:"); at != std::string::npos;
       at = name.find("minecraft:", at)) {
    name.erase(at, 10);
  }
  return name;
}

bool isAmethystBlock(std::string_view name) noexcept {
  return name == "amethyst_cluster" || name == "small_amethyst_bud" ||
         name == "medium_amethyst_bud" || name == "large_amethyst_bud";
}

bool isRailBlock(std::string_view name) noexcept {
  return name == "rail" || name == "powered_rail" || name == "detector_rail" ||
         name == "activator_rail";
}

bool isGlassOrWaterBlock(std::string_view state) {
  const std::string n = bareBlockName(state);
  return n.ends_with("_glass") || n == "glass" || n == "tinted_glass" || n == "water" ||
         n == "bubble_column" || n.ends_with("_water");
}

std::uint8_t previewRenderKind(std::string_view state) {
  const std::string n = bareBlockName(state);
  const auto partial = [&] { return hasPartialBlockAppearance(state); };
  // 1–3: plants, models and corals that the model-box table describes.
  if (previewPlantNames().contains(n) && partial()) return 83;
  if (previewModelNames().contains(n) && partial()) return 83;
  if ((n.ends_with("_coral") || n.ends_with("_coral_fan")) && partial()) return 83;
  // 4–20.
  if (isOneOf(n, {"light", "barrier", "structure_void"})) return 2;
  if (isOneOf(n, {"water", "bubble_column", "lava"})) return 3;
  if (copperGrateBlocks().contains(canonicalBlockName(state))) return 1;
  if (n == "scaffolding") return 6;
  if (n == "ladder") return 5;
  if (isOneOf(n, {"item_frame", "glow_item_frame"})) return 7;
  if (n == "conduit") return 8;
  if (n == "decorated_pot") return 9;
  if (n == "lectern") return 10;
  if (n == "dried_kelp_block") return 0;
  if (n == "end_rod") return 11;
  if (n == "frogspawn") return 12;
  if (isOneOf(n, {"glow_lichen", "resin_clump", "sculk_vein"})) return 14;
  if (n == "vine") return 15;
  if (n == "mangrove_propagule") return 16;
  if (n == "muddy_mangrove_roots") return 0;
  if (n == "sea_pickle") return 18;
  // 21–38.
  if (isOneOf(n, {"twisting_vines_plant", "weeping_vines_plant", "pale_hanging_moss"})) return 4;
  if (n == "leaf_litter") return 19;
  if (isOneOf(n, {"pink_petals", "wildflowers"})) return 20;
  if (isOneOf(n, {"tripwire", "redstone_wire", "redstone_dust"})) return 21;
  if (isOneOf(n, {"dragon_egg", "turtle_egg", "sniffer_egg"})) return 22;
  if (n == "cactus_flower") return 75;
  if (n == "cactus") return 74;
  if (n == "flower_pot") return 78;
  if (n.starts_with("potted_")) return 79;
  if (n == "bamboo") return 23;
  if (n == "cobweb") return 24;
  if (isOneOf(n, {"melon_stem", "pumpkin_stem"})) return 25;
  if (isOneOf(n, {"attached_melon_stem", "attached_pumpkin_stem"})) return 26;
  if (isOneOf(n, {"creeper_head", "creeper_wall_head", "dragon_head", "dragon_wall_head",
                  "piglin_head", "piglin_wall_head", "player_head", "player_wall_head",
                  "skeleton_skull", "skeleton_wall_skull", "wither_skeleton_skull",
                  "wither_skeleton_wall_skull", "zombie_head", "zombie_wall_head"})) {
    return 27;
  }
  if (isOneOf(n, {"wheat", "carrots", "potatoes", "beetroots", "nether_wart", "sweet_berry_bush",
                  "torchflower_crop"})) {
    return 28;
  }
  if (n == "cocoa") return 29;
  if (n == "pitcher_crop") return 30;
  if (n == "brewing_stand") return 31;
  // 39–60.
  if (isOneOf(n, {"dispenser", "dropper"})) return hasDirectionalFront(state) ? 0 : 33;
  if (n == "hopper") return 34;
  if (n == "chorus_plant") return 36;
  if (n == "chorus_flower") return 37;
  if (n == "copper_golem_statue" || n.ends_with("_copper_golem_statue")) return 38;
  if (n == "lightning_rod" || n.ends_with("_lightning_rod")) return 32;
  if (n == "stonecutter") return 81;
  if (n == "tripwire_hook") return 66;
  if (n == "grindstone") return 13;
  if (n == "daylight_detector") return 82;
  if (isOneOf(n, {"anvil", "chipped_anvil", "damaged_anvil"})) return 97;
  if (n == "shulker_box" || n.ends_with("_shulker_box")) return 98;
  if (n == "banner" || n.ends_with("_banner")) return 99;
  if (isOneOf(n, {"poplar_sign", "poplar_wall_sign", "poplar_hanging_sign",
                  "poplar_wall_hanging_sign"})) {
    return 83;
  }
  if (n.ends_with("_hanging_sign")) return 95;
  if (n.ends_with("_sign")) return 96;
  if (isAmethystBlock(n)) return 4;
  if (isOneOf(n, {"pointed_dripstone", "sulfur_spike"})) return 48;
  if (isOneOf(n, {"azalea", "flowering_azalea"})) return 49;
  if (isOneOf(n, {"sculk_sensor", "calibrated_sculk_sensor", "sculk_shrieker"})) return 84;
  if (n == "enchanting_table") return 86;
  if (n == "end_portal_frame") return 87;
  // 61–90.
  if (n == "end_portal") return 39;
  if (n == "end_gateway") return 40;
  if (n == "nether_portal") return 41;
  if (n == "big_dripleaf") return 42;
  if (n == "big_dripleaf_stem") return 43;
  if (n == "small_dripleaf") return 44;
  if (n == "spore_blossom") return 45;
  if (n == "sunflower") return 46;
  if (n == "snow") return hasProperty(state, "layers", "8") ? 0 : 47;
  if (isOneOf(n, {"dirt_path", "farmland"})) return 85;
  if (n.ends_with("_coral_fan") || n.ends_with("_coral_wall_fan")) return 76;
  if (chestBlocks().contains(canonicalBlockName(state))) return 88;
  if (crossedPlantNames().contains(n)) return 4;
  if (isRailBlock(n)) return 35;
  if (n == "cake") return 58;
  if (n == "candle_cake" || n.ends_with("_candle_cake")) return 60;
  if (n == "candle" || n.ends_with("_candle")) return 59;
  if (n.ends_with("_bed")) return 61;
  if (n == "bell") return 62;
  if (n == "composter") return 63;
  if (isOneOf(n, {"comparator", "repeater"})) return 64;
  if (n == "lever") return 65;
  if (isOneOf(n, {"lantern", "soul_lantern"}) || n.ends_with("copper_lantern")) return 67;
  if (isOneOf(n, {"jack_o_lantern", "carved_pumpkin"})) {
    return hasDirectionalFront(state) ? 0 : 68;
  }
  if (n == "beehive") return hasDirectionalFront(state) ? 0 : 69;
  if (isOneOf(n, {"piston", "sticky_piston", "moving_piston"})) return 70;
  if (n == "piston_head") return 71;
  if (isOneOf(n, {"fire", "soul_fire"})) return 77;
  if (n == "cauldron" || n.ends_with("_cauldron")) return 72;
  if (isOneOf(n, {"campfire", "soul_campfire"})) return 73;
  // 91–111.
  if (TessariaBrickShapes::blockNames().contains(n) && !n.ends_with("_wall")) {
    if (hasProperty(state, "type", "double")) return 0;
    if (partial()) return 83;
  }
  if (n.ends_with("_stairs")) return 89;
  if (isOneOf(n, {"poplar_button", "poplar_pressure_plate", "poplar_door", "poplar_trapdoor"})) {
    return 83;
  }
  if (n.ends_with("_button")) return 90;
  if (n.ends_with("_fence_gate")) return 92;
  if (n.ends_with("_wall")) return 91;
  if (n.ends_with("_pressure_plate")) return 93;
  if (n == "chiseled_bookshelf" || n.ends_with("_shelf")) return 94;
  if (n == "smooth_stone_slab") {
    if (hasProperty(state, "type", "double")) return 0;
    if (partialBlockGeometry(state)) return 83;
  }
  if (n.ends_with("_slab")) return 56;
  if (n.ends_with("_trapdoor")) return 57;
  if (n.ends_with("_bars")) return 51;
  if (n.ends_with("_petals") || n == "moss_carpet" || n.ends_with("_carpet") || n == "lily_pad") {
    return 55;
  }
  if (n.ends_with("_door") || n.ends_with("_pane") || n.find("glass_pane") != std::string::npos) {
    return 50;
  }
  if (n == "chain" || n.ends_with("_chain")) return 52;
  if (n == "wall_torch" || n.ends_with("_wall_torch")) return 53;
  if (n.ends_with("_fence") || n.ends_with("_rod")) return 54;
  for (const std::string_view word : crossedPlantWords) {
    if (n.find(word) != std::string::npos) return 4;
  }
  if (n.ends_with("_sapling") || n.ends_with("_roots") || n.ends_with("_vine") ||
      n.ends_with("_coral")) {
    return 4;
  }
  if (isOneOf(n, {"cave_vines", "cave_vines_plant", "weeping_vines", "twisting_vines"})) return 4;
  return 0;
}

}  // namespace tessaria
