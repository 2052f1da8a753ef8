/*
 * Classifies block state keys as boolean, integer or string, and rewrites a block state into text
 * whose values are quoted or bare according to that type. Three constant tables are the shared
 * source: one map gives the type of a key and another the set of values it may take, both built
 * from the same rows on first use. The rewriting step asks the per-block connection table first
 * and falls back to the general type map. Input that fails a character check yields an empty
 * optional rather than partly written text.
 */
#include "bedrock/bedrock_state_schema.hpp"

#include <array>
#include <string>

#include "bedrock/bedrock_connection_tables.hpp"
#include "core/block_id.hpp"
#include "core/utf8.hpp"

namespace Tessaria {
namespace {

// An integer state key with its range. Both bounds are inclusive, so {"coral_fan_direction", 0, 1}
// stands for the two values "0" and "1".
struct IntegerKey {
  std::string_view key;
  int lowest;
  int highest;
};

// A string key and its values; unused slots stay empty.
struct StringKey {
  std::string_view key;
  // The capacity is set by the longest row: "color" fills all 16 slots. A row with a 17th value
  // would not compile until this size is raised, while shorter rows leave empty views that the
  // value table has to skip.
  std::array<std::string_view, 16> values;
};

// A key listed here needs no values of its own, since the value table gives each of these rows
// "false" and "true". A key should appear in just one of the three tables: the maps are filled
// with emplace, which keeps the first entry and silently ignores a later duplicate.
constexpr std::string_view boolKeys[] = {
    "active",
    "age_bit",
    "allow_underwater_bit",
    "attached_bit",
    "big_dripleaf_head",
    "bloom",
    "brewing_stand_slot_a_bit",
    "brewing_stand_slot_b_bit",
    "brewing_stand_slot_c_bit",
    "button_pressed_bit",
    "can_summon",
    "color_bit",
    "conditional_bit",
    "coral_hang_type_bit",
    "covered_bit",
    "crafting",
    "dead_bit",
    "disarmed_bit",
    "door_hinge_bit",
    "drag_down",
    "end_portal_eye_bit",
    "explode_bit",
    "extinguished",
    "hanging",
    "head_piece_bit",
    "in_wall_bit",
    "infiniburn_bit",
    "item_frame_map_bit",
    "item_frame_photo_bit",
    "lit",
    "minecraft:connection_down",
    "minecraft:connection_east",
    "minecraft:connection_north",
    "minecraft:connection_south",
    "minecraft:connection_up",
    "minecraft:connection_west",
    "natural",
    "no_drop_bit",
    "occupied_bit",
    "ominous",
    "open_bit",
    "output_lit_bit",
    "output_subtract_bit",
    "persistent_bit",
    "powered_bit",
    "rail_data_bit",
    "stability_check",
    "stripped_bit",
    "suspended_bit",
    "tip",
    "toggle_bit",
    "top_slot_bit",
    "triggered_bit",
    "update_bit",
    "upper_block_bit",
    "upside_down_bit",
    "wall_post_bit",
};
// Widening a range here changes only the value sets. The type map reads nothing but the key, and
// the rewriting code does not consult the bounds.
constexpr IntegerKey integerKeys[] = {
    {"age", 0, 15},
    {"bite_counter", 0, 6},
    {"block_light_level", 0, 15},
    {"books_stored", 0, 63},
    {"brushed_progress", 0, 3},
    {"candles", 0, 3},
    {"cluster_count", 0, 3},
    {"composter_fill_level", 0, 8},
    {"coral_direction", 0, 3},
    {"coral_fan_direction", 0, 1},
    {"deprecated", 0, 3},
    {"direction", 0, 3},
    {"facing_direction", 0, 5},
    {"fill_level", 0, 6},
    {"ground_sign_direction", 0, 15},
    {"growing_plant_age", 0, 25},
    {"growth", 0, 7},
    {"height", 0, 7},
    {"honey_level", 0, 5},
    {"huge_mushroom_bits", 0, 15},
    {"kelp_age", 0, 25},
    {"liquid_depth", 0, 15},
    {"minecraft:multi_block_part", 0, 3},
    {"minecraft:sixteen_way_rotation", 0, 15},
    {"moisturized_amount", 0, 7},
    {"multi_face_direction_bits", 0, 63},
    {"powered_shelf_type", 0, 3},
    {"propagule_stage", 0, 4},
    {"rail_direction", 0, 9},
    {"redstone_signal", 0, 15},
    {"rehydration_level", 0, 3},
    {"repeater_delay", 0, 3},
    {"respawn_anchor_charge", 0, 4},
    {"rotation", 0, 3},
    {"sculk_sensor_phase", 0, 2},
    {"stability", 0, 7},
    {"trial_spawner_state", 0, 5},
    {"twisting_vines_age", 0, 25},
    {"vine_direction_bits", 0, 15},
    {"weeping_vines_age", 0, 25},
    {"weirdo_direction", 0, 3},
};
// Row order has no effect on key lookup, as both maps are hashed by key. An empty string cannot be
// listed as a value, because an empty slot means unused.
constexpr StringKey stringKeys[] = {
    {"attachment", {"standing", "hanging", "side", "multiple"}},
    {"bamboo_leaf_size", {"no_leaves", "small_leaves", "large_leaves"}},
    {"bamboo_stalk_thickness", {"thin", "thick"}},
    {"big_dripleaf_tilt", {"none", "unstable", "partial_tilt", "full_tilt"}},
    {"cauldron_liquid", {"water", "lava", "powder_snow"}},
    {"chemistry_table_type",
     {"compound_creator", "material_reducer", "element_constructor", "lab_table"}},
    {"chisel_type", {"default", "chiseled", "lines", "smooth"}},
    {"color",
     {"white", "orange", "magenta", "light_blue", "yellow", "lime", "pink", "gray", "silver",
      "cyan", "purple", "blue", "brown", "green", "red", "black"}},
    {"coral_color", {"blue", "pink", "purple", "red", "yellow"}},
    {"cracked_state", {"no_cracks", "cracked", "max_cracked"}},
    {"creaking_heart_state", {"uprooted", "dormant", "awake"}},
    {"damage", {"undamaged", "slightly_damaged", "very_damaged", "broken"}},
    {"dirt_type", {"normal", "coarse"}},
    {"double_plant_type", {"sunflower", "syringa", "grass", "fern", "rose", "paeonia"}},
    {"dripstone_thickness", {"tip", "frustum", "middle", "base", "merge"}},
    {"flower_type",
     {"poppy", "orchid", "allium", "houstonia", "tulip_red", "tulip_orange", "tulip_white",
      "tulip_pink", "oxeye", "cornflower", "lily_of_the_valley"}},
    {"lever_direction",
     {"down_east_west", "east", "west", "south", "north", "up_north_south", "up_east_west",
      "down_north_south"}},
    {"minecraft:block_face", {"down", "up", "north", "south", "west", "east"}},
    {"minecraft:cardinal_direction", {"south", "west", "north", "east"}},
    {"minecraft:corner", {"none", "inner_left", "inner_right", "outer_left", "outer_right"}},
    {"minecraft:facing_direction", {"down", "up", "north", "south", "west", "east"}},
    {"minecraft:vertical_half", {"bottom", "top"}},
    {"monster_egg_stone_type",
     {"stone", "cobblestone", "stone_brick", "mossy_stone_brick", "cracked_stone_brick",
      "chiseled_stone_brick"}},
    {"new_leaf_type", {"acacia", "dark_oak"}},
    {"new_log_type", {"acacia", "dark_oak"}},
    {"old_leaf_type", {"oak", "spruce", "birch", "jungle"}},
    {"old_log_type", {"oak", "spruce", "birch", "jungle"}},
    {"orientation",
     {"down_east", "down_north", "down_south", "down_west", "up_east", "up_north", "up_south",
      "up_west", "west_up", "east_up", "north_up", "south_up"}},
    {"pale_moss_carpet_side_east", {"none", "short", "tall"}},
    {"pale_moss_carpet_side_north", {"none", "short", "tall"}},
    {"pale_moss_carpet_side_south", {"none", "short", "tall"}},
    {"pale_moss_carpet_side_west", {"none", "short", "tall"}},
    {"pillar_axis", {"y", "x", "z"}},
    {"portal_axis", {"unknown", "x", "z"}},
    {"potent_sulfur_state", {"dry", "wet", "dormant", "erupting", "continuous"}},
    {"prismarine_block_type", {"default", "dark", "bricks"}},
    {"sand_stone_type", {"default", "heiroglyphs", "cut", "smooth"}},
    {"sand_type", {"normal", "red"}},
    {"sapling_type", {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak", "pale_oak"}},
    {"sea_grass_type", {"default", "double_top", "double_bot"}},
    {"sponge_type", {"dry", "wet"}},
    {"stone_brick_type", {"default", "mossy", "cracked", "chiseled", "smooth"}},
    {"stone_slab_type",
     {"smooth_stone", "sandstone", "wood", "cobblestone", "brick", "stone_brick", "quartz",
      "nether_brick"}},
    {"stone_slab_type_2",
     {"red_sandstone", "purpur", "prismarine_rough", "prismarine_dark", "prismarine_brick",
      "mossy_cobblestone", "smooth_sandstone", "red_nether_brick"}},
    {"stone_slab_type_3",
     {"end_stone_brick", "smooth_red_sandstone", "polished_andesite", "andesite", "diorite",
      "polished_diorite", "granite", "polished_granite"}},
    {"stone_slab_type_4",
     {"mossy_stone_brick", "smooth_quartz", "stone", "cut_sandstone", "cut_red_sandstone"}},
    {"stone_type",
     {"stone", "granite", "granite_smooth", "diorite", "diorite_smooth", "andesite",
      "andesite_smooth"}},
    {"structure_block_type", {"data", "save", "load", "corner", "invalid", "export"}},
    {"structure_void_type", {"void", "air"}},
    {"tall_grass_type", {"default", "tall", "fern", "snow"}},
    {"torch_facing_direction", {"unknown", "west", "east", "north", "south", "top"}},
    {"turtle_egg_count", {"one_egg", "two_egg", "three_egg", "four_egg"}},
    {"vault_state", {"inactive", "active", "unlocking", "ejecting"}},
    {"wall_block_type",
     {"cobblestone", "mossy_cobblestone", "granite", "diorite", "andesite", "sandstone", "brick",
      "stone_brick", "mossy_stone_brick", "nether_brick", "end_brick", "prismarine",
      "red_sandstone", "red_nether_brick"}},
    {"wall_connection_type_east", {"none", "short", "tall"}},
    {"wall_connection_type_north", {"none", "short", "tall"}},
    {"wall_connection_type_south", {"none", "short", "tall"}},
    {"wall_connection_type_west", {"none", "short", "tall"}},
    {"wood_type", {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak"}},
};

}  // namespace

// Gives the short lower-case name of a type as a view of a string literal, so the result stays
// valid for the whole run and nothing is allocated.
std::string_view bedrockStateTypeName(BedrockStateType type) noexcept {
  switch (type) {
    case BedrockStateType::boolean:
      return "bool";
    case BedrockStateType::integer:
      return "int";
    case BedrockStateType::string:
      return "string";
  }
  // Reached only when the argument matches none of the enumerators above, for example after a cast
  // from an integer. Leaving out a default label lets compilers that check switches report an
  // enumerator that has no case.
  return "string";
}

// The map is built by the lambda on the first call, and C++ guarantees that concurrent first
// callers wait for that one initialization. Its keys are views of the literals in the constant
// tables, so they need no storage of their own. Later calls return the same object.
const std::unordered_map<std::string_view, BedrockStateType>& bedrockStateTypesByKey() {
  static const std::unordered_map<std::string_view, BedrockStateType> table = [] {
    std::unordered_map<std::string_view, BedrockStateType> map;
    for (std::string_view key : boolKeys) map.emplace(key, BedrockStateType::boolean);
    for (const IntegerKey& row : integerKeys) map.emplace(row.key, BedrockStateType::integer);
    for (const StringKey& row : stringKeys) map.emplace(row.key, BedrockStateType::string);
    return map;
  }();
  return table;
}

// Follows the same build-once pattern and the same order of tables as the type map. Keeping the
// order equal matters if a key is ever listed twice: the first entry wins in both maps, so type
// and values still agree.
const std::unordered_map<std::string_view, BedrockStateValueSet>& bedrockStateValuesByKey() {
  static const std::unordered_map<std::string_view, BedrockStateValueSet> table = [] {
    std::unordered_map<std::string_view, BedrockStateValueSet> map;
    for (std::string_view key : boolKeys) map.emplace(key, BedrockStateValueSet{"false", "true"});
    for (const IntegerKey& row : integerKeys) {
      BedrockStateValueSet values;
      // The upper bound is included, so "honey_level" with 0 and 5 produces the six strings "0" to
      // "5". Values are stored as decimal text, which means a lookup for "05" finds nothing.
      for (int value = row.lowest; value <= row.highest; ++value)
        values.insert(std::to_string(value));
      map.emplace(row.key, std::move(values));
    }
    for (const StringKey& row : stringKeys) {
      BedrockStateValueSet values;
      for (std::string_view value : row.values) {
        // Without this test, a row such as "sand_type", with two values and 14 unused slots, would
        // also offer the empty string as a permitted value.
        if (!value.empty()) values.emplace(value);
      }
      map.emplace(row.key, std::move(values));
    }
    return map;
  }();
  return table;
}

// An empty result means the key is in none of the three tables, which is different from a string
// key. The match is exact, including case and any "minecraft:" prefix.
std::optional<BedrockStateType> bedrockStateType(std::string_view key) {
  const auto& table = bedrockStateTypesByKey();
  const auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// Looks up the type a key has on one particular block. The result is empty both when the block has
// no connection rows and when its rows lack the key, so the caller can treat either case as a
// reason to try the general table.
std::optional<BedrockStateType> connectionStateType(std::string_view key, std::string_view block) {
  const auto& specs = connectionPropertySpecs();
  const auto found = specs.find(block);
  if (found == specs.end()) return std::nullopt;
  for (const ConnectionProperty& row : found->second) {
    if (row.bedrockKey == key) return row.valueType;
  }
  return std::nullopt;
}

namespace {

// Tells whether text can be written without quotes. Explicit ASCII ranges keep the answer
// independent of the locale, and every byte of a non-ASCII character is refused. So are spaces,
// commas, equals signs, quotes and brackets, which would blur the structure of the output, and
// empty text.
bool isPlainToken(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == ':' || c == '.' || c == '-' || c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

// `text` is valid UTF-8 (the whole state was checked), so a lead byte has its continuation bytes.
bool isQuotableValue(std::string_view text) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = byte(i);
    // The value is later copied between quotes with no escaping, so a quote inside it would end it
    // early. Brackets are refused even though quotes surround them. Spaces, commas and equals
    // signs do pass here, as does an empty value, unlike in the bare form.
    if (isASCIIControl(c) || c == '"' || c == '\\' || c == '[' || c == ']') return false;
    // The C1 controls, among them the line break U+0085, and the line and paragraph separators.
    if (startsC1Control(text, i) || startsLineSeparator(text, i)) return false;
  }
  return true;
}

}  // namespace

// Turns a block state into its typed text, or returns nothing if any part cannot be written. With
// the name shown as NAME, the properties color=red and age=3 come out as
// NAME["color"="red","age"=3] when iterated in that order and no connection row changes their
// types. Values are checked for their characters only, not against the value table.
std::optional<std::string> bedrockTypedStates(std::string_view state) {
  // This must come before everything else, because the later scan for multi-byte separators relies
  // on complete UTF-8 sequences.
  if (!isValidUTF8(state)) return std::nullopt;
  const std::string name = canonicalBlockName(state);
  if (!isPlainToken(name)) return std::nullopt;
  const BlockStateProperties properties = parseBlockStateProperties(state);
  // A state without properties is returned as the bare name, with no empty pair of brackets after
  // it.
  if (properties.empty()) return name;

  std::string text = name;
  text += '[';
  bool first = true;
  for (const auto& [key, value] : properties) {
    if (!isPlainToken(key)) return std::nullopt;
    // The block's own connection row takes precedence, so a key can have a different type on such
    // a block than in the general table. The lookup uses the canonical name, not the raw input.
    std::optional<BedrockStateType> type = connectionStateType(key, name);
    if (!type) type = bedrockStateType(key);
    // An empty optional compares unequal to the string type, so a key of unknown type is written
    // bare, like a boolean or an integer.
    const bool quoted = type == BedrockStateType::string;
    // The check has to match the form about to be written. The value "a b" passes for a string
    // key, but under an unknown key its space makes the whole state fail.
    if (quoted ? !isQuotableValue(value) : !isPlainToken(value)) return std::nullopt;
    if (!first) text += ',';
    first = false;
    text += '"';
    text += key;
    text += "\"=";
    if (quoted) text += '"';
    text += value;
    if (quoted) text += '"';
  }
  text += ']';
  return text;
}

}  // namespace Tessaria
