#include "blockentities/preview_states.hpp"

#include <algorithm>

#include "bedrock/bedrock_connection_tables.hpp"
#include "bedrock/bedrock_family_rules.hpp"
#include "blockentities/banners.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/command_blocks.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/skulls.hpp"
#include "core/bedrock_state_keys.hpp"
#include "core/block_id.hpp"
#include "java/decimal_text.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "java/plant_rules.hpp"

namespace tessaria {

namespace {

using Properties = BlockStateProperties;

std::optional<std::string> lookUp(const BedrockTextMap<BlockID>& table, std::string_view state) {
  const auto found = table.find(state);
  if (found == table.end()) return std::nullopt;
  return found->second.raw();
}

std::string mark(std::string_view javaState,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  Properties properties = parseBlockStateProperties(javaState);
  for (const auto& [key, value] : pairs)
    properties.insert_or_assign(std::string(key), std::string(value));
  return formatPreviewState(canonicalBlockName(javaState), properties);
}

std::optional<std::string> markIf(
    const std::optional<std::string>& javaState,
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  if (!javaState) return std::nullopt;
  return mark(*javaState, pairs);
}

std::optional<std::string> value(const Properties& properties, std::string_view key) {
  const auto found = properties.find(key);
  if (found == properties.end()) return std::nullopt;
  return found->second;
}

bool isDecimalText(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> previewStateFromBedrock(const BedrockStateMap& map,
                                                   std::string_view bedrock, bool water) {
  const std::string n = canonicalBlockName(bedrock);
  const bool native = map.nativeStates.contains(bedrock);
  const BedrockTextMap<BlockID>& table = water ? map.wet : map.dry;
  const auto L = [&](std::string_view state) { return lookUp(table, state); };

  if (n == "minecraft:frame" || n == "minecraft:glow_frame") {
    if (water || !native) return std::nullopt;
    return previewFrameBlock(bedrock, nullptr);
  }
  if (n == "minecraft:structure_block") {
    if (water || !native) return std::nullopt;
    const std::optional<BedrockStructureBlockType> type = bedrockStructureBlockType(bedrock);
    if (!type) return std::nullopt;
    return javaStructureBlockState(type);
  }
  if (n == "minecraft:jigsaw") {
    const auto rotation = blockStateValue("rotation", bedrock);
    if (water || !native || !rotation) return std::nullopt;
    const std::string roll(*rotation);
    Properties p = parseBlockStateProperties(bedrock);
    const auto facing = value(p, "facing_direction");
    const bool horizontal =
        facing && (*facing == "2" || *facing == "3" || *facing == "4" || *facing == "5");
    if (horizontal) p.insert_or_assign("rotation", "0");
    const std::optional<std::string> java = lookUp(map.dry, formatBlockState(n, p));
    if (!java) return std::nullopt;
    Properties q = parseBlockStateProperties(*java);
    if (horizontal && roll != "0") q.insert_or_assign("preview_bedrock_jigsaw_roll", roll);
    q.insert_or_assign("preview_bedrock_inventory_unknown", "true");
    return formatPreviewState(canonicalBlockName(*java), q);
  }
  if (copperGolemStatueNames().contains(n)) {
    return markIf(L(bedrock), {{"copper_golem_pose", "standing"},
                               {"preview_bedrock_statue_actor_unknown", "true"}});
  }
  if (n == "minecraft:suspicious_sand" || n == "minecraft:suspicious_gravel") {
    const auto progress = blockStateValue("brushed_progress", bedrock);
    if (water || !native || !progress) return std::nullopt;
    Properties p{{"dusted", std::string(*progress)}, {"preview_bedrock_inventory_unknown", "true"}};
    if (blockStateValue("hanging", bedrock) == "true")
      p.emplace("preview_bedrock_brush_hanging", "true");
    return formatPreviewState(n, p);
  }
  if (isShelfBlock(n) || doubleChestBlocks().contains(n) || n == "minecraft:decorated_pot" ||
      isCampfireBlock(n)) {
    return markIf(L(bedrock), {{"preview_bedrock_inventory_unknown", "true"}});
  }
  if (n == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(n)) {
    if (!native) return std::nullopt;
    Properties p{{"facing", "up"}, {"preview_bedrock_inventory_unknown", "true"}};
    if (water) p.emplace("preview_bedrock_water", "true");
    return formatPreviewState(n == "minecraft:undyed_shulker_box" ? "minecraft:shulker_box" : n, p);
  }
  if (isItemHoldingEntityBlock(n)) {
    if (!native) return std::nullopt;
    std::string key(bedrock);
    bool hopperUp = false;
    if (n == "minecraft:hopper" && blockStateValue("facing_direction", bedrock) == "1") {
      Properties p = parseBlockStateProperties(bedrock);
      p.insert_or_assign("facing_direction", "0");
      key = formatPreviewState(n, p);
      hopperUp = true;
    }
    const std::optional<std::string> java = lookUp(map.dry, key);
    if (!java) return std::nullopt;
    Properties q = parseBlockStateProperties(*java);
    if (hopperUp) q.insert_or_assign("preview_bedrock_hopper_up", "true");
    if (water) q.insert_or_assign("preview_bedrock_water", "true");
    q.insert_or_assign("preview_bedrock_inventory_unknown", "true");
    return formatPreviewState(canonicalBlockName(*java), q);
  }
  if (hasBedrockBlockEntity(n)) {
    if (water) return std::nullopt;
    return markIf(lookUp(map.dry, bedrock), {{"preview_bedrock_inventory_unknown", "true"}});
  }
  if (n == "minecraft:enchanting_table" || n == "minecraft:ender_chest") {
    return markIf(L(bedrock), {{"preview_bedrock_enchanting_actor_unknown", "true"}});
  }
  if (n == "minecraft:end_portal" || n == "minecraft:end_gateway") {
    if (water || !native) return std::nullopt;
    return formatPreviewState(n, {{"preview_bedrock_portal_unknown", "true"}});
  }
  if (isBedrockSignalActorBlock(n)) {
    if (!native) return std::nullopt;
    return previewSignalActorBlock(bedrock, water, std::nullopt);
  }
  if (water && (n.ends_with("_door") || n == "minecraft:vine" || isBedrockRedstoneComponent(n) ||
                isFenceGate(n))) {
    if (const std::optional<std::string> dry = lookUp(map.dry, bedrock)) {
      return mark(*dry, {{"preview_bedrock_water", "true"}});
    }
  }
  if (isSculkBlock(n)) return markIf(L(bedrock), {{"preview_bedrock_sensor_unknown", "true"}});
  if (n == "minecraft:cauldron") {
    if (water || !native) return std::nullopt;
    return previewCauldronBlock(bedrock, false);
  }
  if (n == "minecraft:flower_pot") {
    if (water || !native) return std::nullopt;
    return previewFlowerPotState(n, bedrock, false);
  }
  if (n == "minecraft:bed") {
    if (water) return std::nullopt;
    const std::optional<std::string> java = lookUp(map.dry, bedrock);
    if (!java) return std::nullopt;
    return previewBedBlock(*java, 14, false);
  }
  if (headBlockNames().contains(n) && blockStateValue("facing_direction", bedrock) == "0") {
    if (water || !native) return std::nullopt;
    return markIf(lookUp(map.dry, n + "[facing_direction=1]"),
                  {{"preview_bedrock_skull_down", "true"}});
  }
  if (n == "minecraft:wall_banner") {
    const auto facing = blockStateValue("facing_direction", bedrock);
    if (facing && (*facing == "0" || *facing == "1")) {
      if (water || !native) return std::nullopt;
      const std::optional<std::string> java =
          lookUp(map.dry, "minecraft:wall_banner[facing_direction=2]");
      if (!java) return std::nullopt;
      return previewWallBannerBlock(*java, bedrock, "black", {});
    }
  }
  if (n.ends_with("_hanging_sign")) {
    if (!native) return std::nullopt;
    return previewHangingSignState(water, bedrock);
  }
  if (bedrock == "minecraft:unknown") return std::nullopt;
  if (const std::optional<std::string> listed = L(bedrock)) return listed;
  if (const ConnectionTable* connections = connectionTable(n)) {
    if (const auto reverse = connections->reverse.find(bedrock);
        reverse != connections->reverse.end()) {
      if (water) return std::nullopt;
      return reverse->second;
    }
  }
  if (!native) return std::nullopt;

  const Properties original = parseBlockStateProperties(bedrock);
  Properties p = original;
  if (n == "minecraft:trip_wire" && value(p, "suspended_bit") == "false") {
    p.insert_or_assign("suspended_bit", "true");
    return L(formatBlockState(n, p));
  }
  if (n.starts_with("minecraft:hard_") && n.find("glass") != std::string::npos) {
    return L(formatBlockState("minecraft:" + n.substr(15), p));
  }
  if (n.ends_with("_pressure_plate")) {
    const auto signal = value(p, "redstone_signal");
    const std::optional<std::int64_t> level =
        signal && isDecimalText(*signal) ? readDecimalText(*signal) : std::nullopt;
    if (level && *level >= 1 && *level <= 14) {
      if (water) return std::nullopt;
      p.insert_or_assign("redstone_signal", "15");
      return lookUp(map.dry, formatBlockState(n, p));
    }
  }
  if (!water && (n == "minecraft:water" || n == "minecraft:lava")) {
    const auto depth = value(p, "liquid_depth");
    const std::optional<std::int64_t> level =
        depth && isDecimalText(*depth) ? readDecimalText(*depth) : std::nullopt;
    if (level && *level <= 15) return formatPreviewState(n, {{"level", std::to_string(*level)}});
  }
  if (n.find("double_slab") != std::string::npos || n.ends_with("double_cut_copper_slab")) {
    p.insert_or_assign("minecraft:vertical_half", "bottom");
  }
  if (isLeaves(n) && value(p, "update_bit") == "true") {
    p.insert_or_assign("update_bit", "false");
    return markIf(L(formatBlockState(n, p)), {{"preview_bedrock_leaf_update", "true"}});
  }
  if (n == "minecraft:bedrock") p.insert_or_assign("infiniburn_bit", "false");
  if (n == "minecraft:soul_fire") p.insert_or_assign("age", "0");
  if (n == "minecraft:bone_block" || n == "minecraft:hay_block")
    p.insert_or_assign("deprecated", "0");
  if (n == "minecraft:cave_vines_body_with_berries") {
    const auto age = value(p, "growing_plant_age");
    if (water || !age) return std::nullopt;
    return caveVinesPlantState(true, *age);
  }
  if (p != original) {
    if (const std::optional<std::string> changed = L(formatBlockState(n, p))) return changed;
  }
  return normalizedPreviewStateFromBedrock(map, bedrock, water);
}

std::optional<std::string> normalizedPreviewStateFromBedrock(const BedrockStateMap& map,
                                                             std::string_view bedrock, bool water) {
  const std::string name = canonicalBlockName(bedrock);
  const std::string s = name.size() >= 10 ? name.substr(10) : std::string();
  Properties p = parseBlockStateProperties(bedrock);
  const auto growthText = value(p, "growth");
  const std::int64_t g = growthText ? readDecimalText(*growthText).value_or(0) : 0;
  const BedrockTextMap<BlockID>& table = water ? map.wet : map.dry;
  const auto look = [&](std::string_view shortName, const Properties& properties) {
    return lookUp(table, formatBlockState("minecraft:" + std::string(shortName), properties));
  };
  const auto is = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), s) != names.end();
  };

  if (s.ends_with("_glazed_terracotta") || s.ends_with("wall_sign") || s == "ladder" ||
      s == "wall_banner") {
    const auto facing = value(p, "facing_direction");
    if (facing != "0" && facing != "1") return std::nullopt;
    p.insert_or_assign("facing_direction", "2");
    return look(s, p);
  }
  if (s.ends_with("_skull") || s.ends_with("_head")) {
    if (value(p, "facing_direction") != "0") return std::nullopt;
    p.insert_or_assign("facing_direction", "1");
    return look(s, p);
  }
  if (s.ends_with("_coral_fan")) {
    p.insert_or_assign("coral_fan_direction", "0");
    return look(s, p);
  }
  const bool colouredTorch = s.starts_with("colored_torch_") || s == "underwater_torch";
  if (value(p, "torch_facing_direction") == "unknown" && !colouredTorch) {
    p.insert_or_assign("torch_facing_direction", "top");
    return look(s, p);
  }
  if (s.starts_with("element_") && isDecimalText(std::string_view(s).substr(8))) {
    if (water) return std::nullopt;
    return std::string(bedrock);
  }
  if (s == "border_block") {
    if (water) return std::nullopt;
    return markIf(lookUp(map.dry, formatBlockState("minecraft:red_nether_brick_wall", p)),
                  {{"preview_texture", "tessaria_bedrock_border"}});
  }
  if (is({"colored_torch_blue", "colored_torch_green", "colored_torch_purple", "colored_torch_red",
          "underwater_torch"})) {
    if (value(p, "torch_facing_direction") == "unknown")
      p.insert_or_assign("torch_facing_direction", "top");
    if (water && s != "underwater_torch") return std::nullopt;
    const std::optional<std::string> torch =
        lookUp(map.dry, formatBlockState("minecraft:torch", p));
    if (!torch) return std::nullopt;
    const std::string colour = s == "underwater_torch" ? "underwater" : s.substr(14);
    const std::string texture = "tessaria_bedrock_torch_" + colour;
    if (water) return mark(*torch, {{"preview_texture", texture}, {"waterlogged", "true"}});
    return mark(*torch, {{"preview_texture", texture}});
  }
  if (is({"camera", "stonecutter", "allow", "deny", "netherreactor", "glowingobsidian",
          "element_constructor", "compound_creator", "lab_table", "material_reducer",
          "chemical_heat", "underwater_tnt"})) {
    if (water) return std::nullopt;
    return formatPreviewState("minecraft:tessaria_bedrock_" + s, p);
  }
  if (is({"info_update", "info_update2", "reserved6"})) {
    if (water) return std::nullopt;
    return std::string("minecraft:tessaria_bedrock_missing_tile");
  }
  if (s == "beetroot") {
    p.insert_or_assign("growth", g >= 3 ? "4" : "0");
    return look(s, p);
  }
  if (s == "big_dripleaf") {
    p.insert_or_assign("big_dripleaf_tilt", "none");
    return look(s, p);
  }
  if (s == "flowing_water" || s == "flowing_lava") return look(s.substr(8), p);
  if (s == "grindstone") {
    p.insert_or_assign("attachment", "standing");
    return look(s, p);
  }
  if (s == "hopper" || s == "pumpkin_stem" || s == "melon_stem") {
    p.insert_or_assign("facing_direction", "0");
    return look(s, p);
  }
  if (is({"pink_petals", "wildflowers", "leaf_litter", "sweet_berry_bush"})) {
    p.insert_or_assign("growth", "3");
    return look(s, p);
  }
  if (s == "torchflower_crop") {
    p.insert_or_assign("growth", g >= 4 ? "4" : "0");
    return look(s, p);
  }
  if (s == "portal") {
    p.insert_or_assign("portal_axis", "x");
    return look(s, p);
  }
  if (s == "powered_comparator" || s == "unpowered_comparator") {
    return look(
        value(p, "output_lit_bit") == "true" ? "powered_comparator" : "unpowered_comparator", p);
  }
  if (s == "pumpkin") {
    p.insert_or_assign("minecraft:cardinal_direction", "north");
    return look(s, p);
  }
  if (s == "snow_layer") {
    p.insert_or_assign("covered_bit", "false");
    return look(s, p);
  }
  if (is({"chiseled_quartz_block", "quartz_block", "smooth_quartz", "purpur_block"})) {
    p.insert_or_assign("pillar_axis", "y");
    return look(s, p);
  }
  if (s == "deprecated_purpur_block_1" || s == "deprecated_purpur_block_2") {
    p.insert_or_assign("pillar_axis", "y");
    return look("purpur_block", p);
  }
  if (s == "deprecated_anvil") return look("anvil", p);
  if (s == "chalkboard") {
    const auto direction = value(p, "direction");
    if (water || !direction) return std::nullopt;
    return formatPreviewState(
        "minecraft:oak_sign",
        {{"preview_chalkboard", "true"}, {"rotation", *direction}, {"waterlogged", "false"}});
  }
  if (s == "invisible_bedrock") {
    if (water) return std::nullopt;
    return std::string("minecraft:air");
  }
  return std::nullopt;
}

}  // namespace tessaria
