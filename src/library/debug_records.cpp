/*
 * Works out from a record's source name which block it shows, whether that block is a candidate
 * for a design render, and which flag key stands for that render. designRenderFlagKey() joins the
 * steps: it asks isDesignRenderCandidate(), strips prefix and properties, and takes a number from
 * designRenderVersion(), which walks the rule table until matches() accepts an entry. The
 * candidate test and the rule table are separate lists, so a block may have a number without being
 * a candidate. Nothing here keeps state; the answers depend on the name, the constant tables and
 * the shared block tables.
 */
#include "library/debug_records.hpp"

#include <array>
#include <initializer_list>

#include "java/block_tables.hpp"
#include "java/partial_blocks.hpp"

namespace Tessaria::DebugRecords {

namespace {

// The sixteen colours as block names spell them. Two contain an underscore themselves, so the code
// below compares the whole text before an ending with an entry instead of cutting at the first
// underscore: light_blue_bed leaves light_blue, which is in the table.
constexpr std::array<std::string_view, 16> colourNames = {
    "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
    "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};

// Compares whole texts, so snow does not also catch snow_block; each spelling that should count
// has to be in the list.
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

// The callers' endings begin with an underscore, and it matters: _door takes oak_door but not
// oak_trapdoor, which ends in door without one.
bool endsWithOneOf(std::string_view text, std::initializer_list<std::string_view> endings) {
  for (std::string_view ending : endings) {
    if (text.ends_with(ending)) return true;
  }
  return false;
}

// For furnace[facing=east] this gives furnace. Without a bracket, find() returns npos and substr()
// keeps the whole text. The result is a view into the argument and must not outlive it.
std::string_view beforeProperties(std::string_view text) { return text.substr(0, text.find('[')); }

// The source name without its properties is the prefix and one of the names.
bool isFamily(std::string_view sourceName, std::initializer_list<std::string_view> names) {
  const std::string_view name = beforeProperties(sourceName);
  // Has to come before the cut below: substr() throws std::out_of_range when the start lies beyond
  // the end, as it would for a source name shorter than the prefix.
  if (!name.starts_with(debugPrefix)) return false;
  return isOneOf(name.substr(debugPrefix.size()), names);
}

// Names are compared here without their namespace, while most of the shared block tables are asked
// with it: sand is looked up as minecraft:sand.
std::string namespaced(std::string_view name) { return "minecraft:" + std::string(name); }

// The design-render versions in evaluation order; the first entry that matches a block name
// decides. "*x" matches names that end with x; "@" entries are the brick-shape rows (version
// from the row), the brick-shape names, and the block tables' shape tests.
struct VersionRule {
  // Goes into the flag key, so a changed number gives each block it decides a new key. The 0 of
  // the brick row entry is not a version of its own; matches() replaces it when the entry applies.
  std::int64_t version;
  // A star has a meaning only as the first character. The underscore after it counts: *_candle
  // takes white_candle but not candle, which therefore has its own entry, while *copper_chain
  // needs none before it.
  std::string_view pattern;
};
// clang-format off
constexpr VersionRule versionRules[] = {
    {1001, "item_frame"}, {1001, "glow_item_frame"}, {0, "@brickVariant"}, {263, "poplar_shelf"},
    {262, "straw_bed"}, {261, "poplar_sign"}, {261, "poplar_wall_sign"},
    {261, "poplar_hanging_sign"}, {261, "poplar_wall_hanging_sign"}, {260, "shelf_mushroom"},
    {259, "red_shrub"}, {258, "golden_dandelion"}, {258, "potted_golden_dandelion"},
    {257, "poplar_sapling"}, {257, "potted_poplar_sapling"}, {256, "*_poplar_leaves"},
    {255, "poplar_door"}, {255, "poplar_trapdoor"}, {254, "poplar_button"},
    {254, "poplar_pressure_plate"}, {254, "poplar_fence"}, {254, "poplar_fence_gate"},
    {251, "sulfur_spike"}, {236, "@brickName"}, {235, "mud_bricks"}, {234, "tripwire"},
    {234, "tripwire_hook"}, {233, "candle"}, {233, "*_candle"}, {232, "candle_cake"},
    {232, "*_candle_cake"}, {231, "small_dripleaf"}, {230, "tube_coral_fan"},
    {230, "*_coral_wall_fan"}, {229, "potted_bamboo"}, {229, "potted_azalea_bush"},
    {229, "potted_flowering_azalea_bush"}, {221, "oak_door"}, {220, "water"},
    {220, "water_cauldron"}, {220, "bubble_column"}, {219, "lava"}, {219, "lava_cauldron"},
    {218, "open_eyeblossom"}, {218, "potted_open_eyeblossom"}, {216, "redstone_wire"},
    {215, "big_dripleaf"}, {214, "exposed_lightning_rod"}, {214, "waxed_exposed_lightning_rod"},
    {214, "weathered_lightning_rod"}, {214, "waxed_weathered_lightning_rod"},
    {214, "oxidized_lightning_rod"}, {214, "waxed_oxidized_lightning_rod"}, {213, "lightning_rod"},
    {213, "waxed_lightning_rod"}, {212, "weathered_copper_chain"},
    {212, "waxed_weathered_copper_chain"}, {212, "oxidized_copper_chain"},
    {212, "waxed_oxidized_copper_chain"}, {211, "exposed_copper_chain"},
    {211, "waxed_exposed_copper_chain"}, {210, "iron_chain"}, {209, "fire"}, {208, "soul_fire"},
    {207, "pitcher_crop"}, {206, "pitcher_plant"}, {204, "pink_petals"}, {202, "dead_tube_coral"},
    {202, "dead_tube_coral_fan"}, {201, "horn_coral_fan"}, {201, "dead_horn_coral_fan"},
    {200, "horn_coral"}, {200, "dead_horn_coral"}, {199, "fire_coral_fan"},
    {199, "dead_fire_coral_fan"}, {198, "fire_coral"}, {198, "dead_fire_coral"},
    {197, "bubble_coral_fan"}, {197, "dead_bubble_coral_fan"}, {196, "bubble_coral"},
    {196, "dead_bubble_coral"}, {195, "brain_coral_fan"}, {195, "dead_brain_coral_fan"},
    {194, "brain_coral"}, {194, "dead_brain_coral"}, {192, "wheat"}, {191, "sculk_vein"},
    {190, "resin_clump"}, {189, "loom"}, {188, "grass_block"}, {188, "mycelium"}, {188, "podzol"},
    {186, "dirt"}, {186, "dirt_path"}, {186, "farmland"}, {186, "flower_pot"},
    {186, "infested_stone"}, {186, "potted_acacia_sapling"}, {186, "potted_allium"},
    {186, "potted_azure_bluet"}, {186, "potted_birch_sapling"}, {186, "potted_blue_orchid"},
    {186, "potted_brown_mushroom"}, {186, "potted_cherry_sapling"},
    {186, "potted_closed_eyeblossom"}, {186, "potted_cornflower"}, {186, "potted_crimson_fungus"},
    {186, "potted_crimson_roots"}, {186, "potted_dandelion"}, {186, "potted_dark_oak_sapling"},
    {186, "potted_dead_bush"}, {186, "potted_fern"}, {186, "potted_jungle_sapling"},
    {186, "potted_lily_of_the_valley"}, {186, "potted_mangrove_propagule"},
    {186, "potted_oak_sapling"}, {186, "potted_orange_tulip"}, {186, "potted_oxeye_daisy"},
    {186, "potted_pale_oak_sapling"}, {186, "potted_pink_tulip"}, {186, "potted_poppy"},
    {186, "potted_red_mushroom"}, {186, "potted_red_tulip"}, {186, "potted_spruce_sapling"},
    {186, "potted_torchflower"}, {186, "potted_warped_fungus"}, {186, "potted_warped_roots"},
    {186, "potted_white_tulip"}, {186, "potted_wither_rose"}, {186, "stone"},
    {186, "stone_button"}, {186, "stone_pressure_plate"}, {186, "stone_slab"},
    {186, "stone_stairs"}, {184, "lever"}, {183, "end_rod"}, {182, "copper_lantern"},
    {182, "exposed_copper_lantern"}, {182, "weathered_copper_lantern"},
    {182, "oxidized_copper_lantern"}, {182, "waxed_copper_lantern"},
    {182, "waxed_exposed_copper_lantern"}, {182, "waxed_weathered_copper_lantern"},
    {182, "waxed_oxidized_copper_lantern"}, {181, "lantern"}, {181, "soul_lantern"},
    {179, "smooth_stone_slab"}, {178, "piston"}, {178, "sticky_piston"}, {178, "piston_head"},
    {178, "moving_piston"}, {176, "sculk_sensor"}, {176, "calibrated_sculk_sensor"},
    {227, "composter"}, {173, "sculk_shrieker"}, {172, "azalea"}, {172, "flowering_azalea"},
    {170, "chorus_flower"}, {169, "end_portal_frame"}, {168, "stonecutter"}, {166, "cake"},
    {165, "cauldron"}, {165, "powder_snow_cauldron"}, {226, "cactus"}, {228, "snow"},
    {228, "powder_snow"}, {163, "snow_block"}, {161, "daylight_detector"}, {160, "barrel"},
    {159, "dispenser"}, {159, "dropper"}, {158, "frosted_ice"}, {157, "bee_nest"},
    {157, "beehive"}, {156, "respawn_anchor"}, {155, "brown_mushroom_block"},
    {155, "red_mushroom_block"}, {155, "mushroom_stem"}, {154, "crafter"}, {153, "jigsaw"},
    {152, "observer"}, {151, "furnace"}, {151, "smoker"}, {150, "reinforced_deepslate"},
    {149, "cut_copper"}, {149, "exposed_cut_copper"}, {149, "weathered_cut_copper"},
    {149, "oxidized_cut_copper"}, {149, "waxed_cut_copper"}, {149, "waxed_exposed_cut_copper"},
    {149, "waxed_weathered_cut_copper"}, {149, "waxed_oxidized_cut_copper"},
    {149, "cut_copper_stairs"}, {149, "cut_copper_slab"}, {149, "exposed_cut_copper_stairs"},
    {149, "exposed_cut_copper_slab"}, {149, "weathered_cut_copper_stairs"},
    {149, "weathered_cut_copper_slab"}, {149, "oxidized_cut_copper_stairs"},
    {149, "oxidized_cut_copper_slab"}, {149, "waxed_cut_copper_stairs"},
    {149, "waxed_cut_copper_slab"}, {149, "waxed_exposed_cut_copper_stairs"},
    {149, "waxed_exposed_cut_copper_slab"}, {149, "waxed_weathered_cut_copper_stairs"},
    {149, "waxed_weathered_cut_copper_slab"}, {149, "waxed_oxidized_cut_copper_stairs"},
    {149, "waxed_oxidized_cut_copper_slab"}, {148, "chiseled_copper"},
    {148, "exposed_chiseled_copper"}, {148, "weathered_chiseled_copper"},
    {148, "oxidized_chiseled_copper"}, {148, "waxed_chiseled_copper"},
    {148, "waxed_exposed_chiseled_copper"}, {148, "waxed_weathered_chiseled_copper"},
    {148, "waxed_oxidized_chiseled_copper"}, {147, "quartz_block"}, {147, "smooth_quartz"},
    {147, "quartz_stairs"}, {147, "quartz_slab"}, {147, "smooth_quartz_stairs"},
    {147, "smooth_quartz_slab"}, {146, "target"}, {146, "tnt"}, {145, "magma_block"},
    {144, "black_concrete"}, {144, "black_concrete_slab"}, {144, "black_concrete_stairs"},
    {143, "brown_concrete"}, {143, "gray_concrete"}, {143, "green_concrete"},
    {143, "light_blue_concrete"}, {143, "light_gray_concrete"}, {143, "lime_concrete"},
    {143, "orange_concrete"}, {143, "purple_concrete"}, {143, "white_concrete"},
    {142, "black_terracotta"}, {142, "blue_terracotta"}, {142, "brown_terracotta"},
    {142, "cyan_terracotta"}, {142, "gray_terracotta"}, {142, "green_terracotta"},
    {142, "light_blue_terracotta"}, {142, "lime_terracotta"}, {142, "orange_terracotta"},
    {142, "pink_terracotta"}, {142, "red_terracotta"}, {142, "terracotta"},
    {142, "white_terracotta"}, {142, "yellow_terracotta"}, {141, "ice"}, {140, "prismarine"},
    {140, "prismarine_stairs"}, {140, "prismarine_slab"}, {140, "prismarine_wall"},
    {139, "blackstone"}, {139, "blackstone_stairs"}, {139, "blackstone_slab"},
    {139, "blackstone_wall"}, {138, "chiseled_nether_bricks"}, {138, "chiseled_tuff"},
    {137, "chiseled_sandstone"}, {137, "chiseled_red_sandstone"}, {136, "sandstone"},
    {136, "smooth_sandstone"}, {136, "cut_sandstone"}, {136, "red_sandstone"},
    {136, "smooth_red_sandstone"}, {136, "cut_red_sandstone"}, {136, "sandstone_stairs"},
    {136, "sandstone_slab"}, {136, "smooth_sandstone_stairs"}, {136, "smooth_sandstone_slab"},
    {136, "cut_sandstone_slab"}, {136, "red_sandstone_stairs"}, {136, "red_sandstone_slab"},
    {136, "smooth_red_sandstone_stairs"}, {136, "smooth_red_sandstone_slab"},
    {136, "cut_red_sandstone_slab"}, {134, "end_stone_bricks"}, {134, "polished_blackstone"},
    {134, "end_stone_brick_stairs"}, {134, "end_stone_brick_slab"}, {134, "end_stone_brick_wall"},
    {134, "polished_blackstone_stairs"}, {134, "polished_blackstone_slab"},
    {134, "polished_blackstone_wall"}, {134, "polished_blackstone_button"},
    {134, "polished_blackstone_pressure_plate"}, {133, "tuff"}, {133, "tuff_bricks"},
    {133, "tuff_stairs"}, {133, "tuff_slab"}, {133, "tuff_wall"}, {133, "tuff_brick_stairs"},
    {133, "tuff_brick_slab"}, {133, "tuff_brick_wall"}, {132, "deepslate_bricks"},
    {132, "cracked_deepslate_bricks"}, {132, "deepslate_tiles"}, {132, "deepslate_brick_stairs"},
    {132, "deepslate_brick_slab"}, {132, "deepslate_brick_wall"}, {132, "deepslate_tile_stairs"},
    {132, "deepslate_tile_slab"}, {132, "deepslate_tile_wall"}, {131, "bricks"},
    {131, "resin_bricks"}, {131, "brick_stairs"}, {131, "brick_slab"}, {131, "brick_wall"},
    {131, "mud_brick_stairs"}, {131, "mud_brick_slab"}, {131, "mud_brick_wall"},
    {131, "resin_brick_stairs"}, {131, "resin_brick_slab"}, {131, "resin_brick_wall"},
    {130, "stone_bricks"}, {130, "cracked_stone_bricks"}, {130, "chiseled_stone_bricks"},
    {130, "infested_stone_bricks"}, {130, "infested_cracked_stone_bricks"},
    {130, "infested_chiseled_stone_bricks"}, {130, "stone_brick_stairs"},
    {130, "stone_brick_slab"}, {130, "stone_brick_wall"}, {129, "nether_bricks"},
    {129, "red_nether_bricks"}, {129, "cracked_nether_bricks"}, {129, "nether_brick_stairs"},
    {129, "nether_brick_slab"}, {129, "nether_brick_wall"}, {129, "nether_brick_fence"},
    {129, "red_nether_brick_stairs"}, {129, "red_nether_brick_slab"},
    {129, "red_nether_brick_wall"}, {128, "andesite"}, {128, "andesite_stairs"},
    {128, "andesite_slab"}, {128, "andesite_wall"}, {128, "diorite"}, {128, "diorite_stairs"},
    {128, "diorite_slab"}, {128, "diorite_wall"}, {128, "granite"}, {128, "granite_stairs"},
    {128, "granite_slab"}, {128, "granite_wall"}, {127, "carved_pumpkin"}, {127, "jack_o_lantern"},
    {126, "pumpkin"}, {125, "melon"}, {124, "moss_block"}, {124, "pale_moss_block"},
    {124, "moss_carpet"}, {123, "fire_coral_block"}, {123, "dead_fire_coral_block"},
    {122, "bubble_coral_block"}, {122, "dead_bubble_coral_block"}, {121, "brain_coral_block"},
    {121, "dead_brain_coral_block"}, {120, "horn_coral_block"}, {120, "dead_horn_coral_block"},
    {119, "tube_coral_block"}, {119, "dead_tube_coral_block"}, {118, "muddy_mangrove_roots"},
    {117, "purpur_pillar"}, {116, "deepslate"}, {116, "infested_deepslate"},
    {115, "verdant_froglight"}, {115, "pearlescent_froglight"}, {114, "ochre_froglight"},
    {113, "quartz_pillar"}, {112, "hay_block"}, {111, "polished_basalt"}, {110, "basalt"},
    {109, "bone_block"}, {106, "smooth_basalt"}, {106, "gilded_blackstone"},
    {105, "dried_kelp_block"}, {104, "redstone_lamp"}, {103, "crimson_nylium"},
    {103, "warped_nylium"}, {102, "netherrack"}, {102, "rooted_dirt"}, {101, "glowstone"},
    {101, "end_stone"}, {100, "mud"}, {100, "soul_sand"}, {99, "sponge"}, {99, "wet_sponge"},
    {98, "sand"}, {98, "red_sand"}, {97, "gravel"}, {97, "coarse_dirt"}, {96, "nether_wart_block"},
    {96, "warped_wart_block"}, {95, "raw_iron_block"}, {95, "gold_block"}, {94, "blue_ice"},
    {94, "packed_ice"}, {93, "calcite"}, {93, "dripstone_block"}, {92, "clay"}, {92, "packed_mud"},
    {91, "coal_block"}, {91, "lapis_block"}, {90, "amethyst_block"}, {90, "budding_amethyst"},
    {89, "raw_copper_block"}, {88, "resin_block"}, {87, "smooth_stone"}, {87, "comparator"},
    {87, "repeater"}, {86, "soul_soil"}, {85, "shroomlight"}, {84, "bedrock"},
    {83, "crying_obsidian"}, {79, "command_block"}, {79, "chain_command_block"},
    {79, "repeating_command_block"}, {76, "brewing_stand"}, {75, "conduit"}, {74, "copper_chain"},
    {74, "waxed_copper_chain"}, {70, "*_bed"}, {69, "end_portal"}, {69, "end_gateway"},
    {81, "suspicious_sand"}, {81, "suspicious_gravel"}, {80, "vault"}, {66, "trial_spawner"},
    {82, "obsidian"}, {82, "beacon"}, {64, "honey_block"}, {64, "slime_block"}, {63, "hopper"},
    {60, "bush"}, {60, "cactus_flower"}, {60, "hanging_roots"}, {60, "pale_hanging_moss"},
    {59, "lilac"}, {59, "rose_bush"}, {59, "peony"}, {59, "sunflower"}, {59, "tall_grass"},
    {58, "oak_sapling"}, {58, "spruce_sapling"}, {58, "birch_sapling"}, {58, "jungle_sapling"},
    {58, "acacia_sapling"}, {58, "cherry_sapling"}, {58, "dark_oak_sapling"},
    {58, "pale_oak_sapling"}, {58, "bamboo_sapling"}, {58, "fern"}, {58, "large_fern"},
    {57, "dandelion"}, {57, "poppy"}, {57, "blue_orchid"}, {57, "allium"}, {57, "azure_bluet"},
    {57, "red_tulip"}, {57, "orange_tulip"}, {57, "white_tulip"}, {57, "pink_tulip"},
    {57, "oxeye_daisy"}, {57, "cornflower"}, {57, "lily_of_the_valley"}, {57, "wither_rose"},
    {57, "torchflower"}, {57, "brown_mushroom"}, {57, "red_mushroom"}, {57, "crimson_fungus"},
    {57, "warped_fungus"}, {57, "dead_bush"}, {57, "cobweb"}, {57, "crimson_roots"},
    {57, "warped_roots"}, {57, "nether_sprouts"}, {55, "firefly_bush"}, {55, "closed_eyeblossom"},
    {54, "wildflowers"}, {53, "leaf_litter"}, {51, "melon_stem"}, {51, "pumpkin_stem"},
    {51, "attached_melon_stem"}, {51, "attached_pumpkin_stem"}, {50, "mangrove_propagule"},
    {48, "mangrove_roots"}, {45, "vine"}, {44, "*_cauldron"}, {42, "chorus_plant"},
    {40, "dried_ghast"}, {39, "turtle_egg"}, {39, "sniffer_egg"}, {38, "sea_pickle"},
    {38, "lily_pad"}, {37, "*_coral"}, {37, "*_coral_fan"}, {36, "seagrass"},
    {36, "tall_seagrass"}, {36, "frogspawn"}, {35, "pointed_dripstone"}, {34, "big_dripleaf_stem"},
    {33, "cocoa"}, {33, "cave_vines"}, {33, "cave_vines_plant"}, {32, "carrots"}, {32, "potatoes"},
    {32, "beetroots"}, {32, "nether_wart"}, {31, "heavy_core"}, {30, "*copper_chain"},
    {29, "*copper_lantern"}, {28, "torch"}, {28, "soul_torch"}, {28, "copper_torch"},
    {28, "wall_torch"}, {28, "soul_wall_torch"}, {27, "copper_wall_torch"}, {26, "sculk_catalyst"},
    {24, "redstone_torch"}, {24, "redstone_wall_torch"}, {22, "@partial"}, {22, "@stateFaces"},
    {21, "@shelf"}, {21, "bookshelf"}, {20, "@directional"}, {19, "blast_furnace"},
    {19, "crafting_table"}, {19, "cartography_table"}, {19, "fletching_table"},
    {19, "smithing_table"}, {19, "jukebox"}, {17, "*_fence_gate"}, {17, "*_fence"}, {16, "*_pane"},
    {15, "*_bars"}, {14, "rail"}, {14, "powered_rail"}, {14, "detector_rail"},
    {14, "activator_rail"}, {13, "*_trapdoor"}, {13, "*_door"}, {12, "*_stairs"}, {11, "@default"},
};
// clang-format on

bool matches(std::string_view pattern, std::string_view name, std::int64_t& version) {
  // `version` arrives holding the entry's own number. Only a matching brick row changes it; the
  // other forms leave it as it is, whether they match or not.
  if (pattern.starts_with('*')) return name.ends_with(pattern.substr(1));
  if (!pattern.starts_with('@')) return name == pattern;
  // What remains is a named test. The block is looked up with its namespace, except for
  // @brickName, whose set is asked with the bare name.
  const std::string block = namespaced(name);
  if (pattern == "@brickVariant") {
    const auto& variants = TessariaBrickShapes::variants();
    const auto found = variants.find(block);
    // No row for this block: `version` stays untouched and the search goes on with the next entry.
    if (found == variants.end()) return false;
    // The number comes from the brick table, so a new previewRevision there changes the flag key
    // of that block without any edit to the rules.
    version = found->second.previewRevision;
    return true;
  }
  if (pattern == "@brickName") return TessariaBrickShapes::blockNames().contains(name);
  if (pattern == "@partial") return hasPartialBlockAppearance(block);
  if (pattern == "@stateFaces") return hasStateDependentCubeFaces(block);
  if (pattern == "@shelf") return hasShelfAppearance(block);
  if (pattern == "@directional") return hasDirectionalAxis(block);
  // Accepts each name that gets this far, so @default belongs at the end of the table; entries
  // after it would never be reached. A misspelt @ pattern ends here too and yields false, which
  // makes its entry match nothing without any error.
  return pattern == "@default";
}

}  // namespace

// Properties do not matter, so water[level=3] counts as water. The plain cauldron and
// powder_snow_cauldron are not members.
bool isWaterDebugRecord(std::string_view sourceName) {
  return isFamily(sourceName, {"water", "water_cauldron", "bubble_column"});
}

// As with water, only the filled cauldron belongs, not the plain one.
bool isLavaDebugRecord(std::string_view sourceName) {
  return isFamily(sourceName, {"lava", "lava_cauldron"});
}

// Whole names are compared, so big_dripleaf_stem is not a member.
bool isDripleafDebugRecord(std::string_view sourceName) {
  return isFamily(sourceName, {"big_dripleaf", "small_dripleaf"});
}

// A chain of tests in which the first yes ends the search. There are two early noes: a source name
// without the debug prefix, and a banner or bed whose first part is not a known colour. The tests
// differ in whether they see the block's properties, so moving a name from one list to another can
// change which records pass.
bool isDesignRenderCandidate(std::string_view sourceName) {
  // These tests take the full source name, prefix included. The literal comparison accepts
  // mud_bricks only without properties, whereas the three family tests cut properties off first.
  if (sourceName == "block-debug-single/minecraft:mud_bricks" || isWaterDebugRecord(sourceName) ||
      isLavaDebugRecord(sourceName) || isDripleafDebugRecord(sourceName)) {
    return true;
  }
  // Guards the cut below, which needs a text at least as long as the prefix.
  if (!sourceName.starts_with(debugPrefix)) return false;
  // R: the state after the prefix; N: its block name.
  const std::string_view state = sourceName.substr(debugPrefix.size());
  // For furnace[facing=east], `state` is the whole text and `name` is furnace. Which of the two a
  // test uses decides whether a record with properties can pass it.
  const std::string_view name = beforeProperties(state);
  if (isOneOf(name, {"dirt_path", "candle_cake", "crafter", "composter", "snow", "snow_block",
                     "powder_snow", "powder_snow_cauldron", "cactus"})) {
    return true;
  }
  // Takes the coloured forms, from white_candle_cake to black_candle_cake; the uncoloured
  // candle_cake was accepted just above.
  for (std::string_view colour : colourNames) {
    if (name == std::string(colour) + "_candle_cake") return true;
  }
  // The block tables are asked with the properties still attached, as in
  // minecraft:furnace[facing=east]. The rule table runs the same tests on the name it is given,
  // which designRenderFlagKey() has already stripped, so the two lookups do not receive the same
  // text.
  const std::string block = namespaced(state);
  if (hasPartialBlockAppearance(block) || hasStateDependentCubeFaces(block) ||
      hasShelfAppearance(block) || state == "bookshelf" || hasDirectionalAxis(block)) {
    return true;
  }
  // Uses `name`, so oak_stairs[half=top] passes. The gate and trapdoor endings are needed besides
  // the shorter ones: oak_fence_gate does not end with _fence, nor oak_trapdoor with _door.
  if (isOneOf(name,
              {"rail", "powered_rail", "detector_rail", "activator_rail", "furnace",
               "blast_furnace", "smoker", "barrel", "observer", "bee_nest", "crafting_table",
               "cartography_table", "fletching_table", "smithing_table", "loom", "jukebox"}) ||
      endsWithOneOf(name,
                    {"_bars", "_pane", "_fence", "_fence_gate", "_stairs", "_door", "_trapdoor"})) {
    return true;
  }
  // From here on the whole state is compared, so states with properties do not match.
  if (isOneOf(state, {"acacia_leaves", "azalea_leaves", "flowering_azalea_leaves", "birch_leaves",
                      "spruce_leaves", "bamboo", "item_frame", "glow_item_frame", "bell",
                      "grindstone", "lectern", "tripwire_hook", "bamboo_fence", "bamboo_fence_gate",
                      "scaffolding", "ladder", "campfire", "soul_campfire"})) {
    return true;
  }
  // Takes zombie_head and skeleton_skull, but not zombie_head[rotation=4], which ends with a
  // bracket. piston_head has the same ending without being such a head, so it is kept out of this
  // test; an earlier one may still have accepted it.
  if (endsWithOneOf(state, {"_head", "_skull"}) && state != "piston_head") return true;
  // The ending starts with an underscore and so misses the plain name, which is compared
  // separately. exposed_copper_golem_statue passes by its ending.
  if (state == "copper_golem_statue" || state.ends_with("_copper_golem_statue")) return true;
  // Potted plants are recognised by how they begin, so potted_fern and potted_poppy need no list
  // here. flower_pot and decorated_pot do not begin that way and are named.
  if (state == "flower_pot" || state.starts_with("potted_") || state == "decorated_pot" ||
      state == "enchanting_table") {
    return true;
  }
  // _sign also covers oak_wall_sign and oak_hanging_sign. The plain chest lacks the underscore
  // that _chest asks for, so it is compared on its own. lightning_rod is written without a leading
  // underscore, and one test takes both lightning_rod and waxed_lightning_rod.
  if (state.ends_with("_sign") || state == "chest" || state.ends_with("_chest") ||
      state.ends_with("lightning_rod")) {
    return true;
  }
  // The order matters, because red_wall_banner ends with both banner endings. Cutting _wall_banner
  // leaves red, a known colour; cutting _banner first would leave red_wall, and the record would
  // be refused.
  for (std::string_view ending : {"_wall_banner", "_banner", "_bed"}) {
    if (!state.ends_with(ending)) continue;
    const std::string_view colour = state.substr(0, state.size() - ending.size());
    for (std::string_view known : colourNames) {
      if (colour == known) return true;
    }
    // The first ending that fits settles the answer; shorter endings are not tried after a failed
    // colour.
    return false;
  }
  return false;
}

// Expects the bare block name, without prefix, namespace or properties. With properties attached,
// the exact entries and the endings would miss, and the name could fall through to a later, more
// general entry.
std::int64_t designRenderVersion(std::string_view blockName) {
  // Position decides, not the size of the number, and the table is not sorted by number. Special
  // names must stand before the endings that would also take them: water_cauldron has its own
  // entry with 220 ahead of *_cauldron with 44, and oak_door has 221 ahead of *_door with 13. An
  // entry moved below its general pattern would lose its effect.
  for (const VersionRule& rule : versionRules) {
    // A fresh copy for each entry, because matches() may write into it and the table itself is
    // constant.
    std::int64_t version = rule.version;
    if (matches(rule.pattern, blockName, version)) return version;
  }
  // The same number as the @default entry; the two have to stay alike.
  return 11;
}

// No key means that the record has no design render to track. For a debug record of item_frame and
// the owner key 42, the first rule gives 1001 and the result is Tessaria.design-render-v1001.42.
// followed by the record's id.
std::optional<std::string> designRenderFlagKey(const SavedModelRecord& record,
                                               std::string_view ownerKey) {
  const std::string_view source = record.sourceFilename;
  // Ordinary records, whose source is a file name such as m.stl, leave here. The prefix must be
  // present for the cut in the next step.
  if (!source.starts_with(debugPrefix) || !isDesignRenderCandidate(source)) return std::nullopt;
  // Properties are dropped, so records of one block in different states get the same version,
  // though each still has its own key through its id.
  const std::string_view name = beforeProperties(source.substr(debugPrefix.size()));
  // Owner and id keep the flags of accounts and records apart. The version is part of the text, so
  // a flag stored under an earlier number does not answer for a new one, and the render counts as
  // not yet done.
  return "Tessaria.design-render-v" + std::to_string(designRenderVersion(name)) + "." +
         std::string(ownerKey) + "." + record.id.text();
}

}  // namespace Tessaria::DebugRecords
