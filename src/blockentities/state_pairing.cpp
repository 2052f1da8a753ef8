/*
 * Decides whether a Java state and a Bedrock state, with or without water, name the same block.
 * pairedEntry goes through the block families in a fixed order, often computing one state from the
 * other and demanding equality, and ends at the forward table. isLossyPair looks only at a preview
 * marker for some blocks, asks pairedEntry for others, and uses the connection and forward tables
 * for the rest. The two are not strict opposites: a copper golem statue never pairs, yet without a
 * marker it is not lossy. Both only read the map they are given.
 */
#include "blockentities/state_pairing.hpp"

#include <string>

#include "bedrock/bedrock_connection_tables.hpp"
#include "bedrock/bedrock_family_rules.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/command_blocks.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/pistons.hpp"
#include "blockentities/preview_states.hpp"
#include "core/bedrock_state_keys.hpp"
#include "core/block_id.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "java/plant_rules.hpp"

namespace Tessaria {

namespace {

using Entry = BedrockStateMap::Entry;

// Blocks that pairedEntry refuses whatever the Java state says. The name must be bare, since a
// state with properties would not be found in these sets.
bool neverPairs(const std::string& name) {
  static const BlockTableSet names{
      "minecraft:piston",        "minecraft:sticky_piston",   "minecraft:potent_sulfur",
      "minecraft:decorated_pot", "minecraft:crafter",         "minecraft:lectern",
      "minecraft:mob_spawner",   "minecraft:jukebox",         "minecraft:vault",
      "minecraft:trial_spawner", "minecraft:structure_block", "minecraft:jigsaw",
      "minecraft:lodestone",     "minecraft:creaking_heart",  "minecraft:undyed_shulker_box",
      "minecraft:bee_nest",      "minecraft:beehive",         "minecraft:campfire",
      "minecraft:soul_campfire", "minecraft:suspicious_sand", "minecraft:suspicious_gravel"};
  return names.contains(name) || isShelfBlock(name) || doubleChestBlocks().contains(name) ||
         commandBlockKinds().contains(name) || copperGolemStatueNames().contains(name) ||
         shulkerBoxBlockNames().contains(name);
}

bool isCaveVinesName(std::string_view name) noexcept {
  return name == "minecraft:cave_vines" || name == "minecraft:cave_vines_head_with_berries" ||
         name == "minecraft:cave_vines_body_with_berries";
}

// Tests presence only, so a marker counts even if its value is false.
bool has(std::string_view state, std::string_view key) {
  return blockStateValue(key, state).has_value();
}

// A Bedrock state without a dry row gives an empty optional, which is unequal to every string, so
// callers can compare the result with a Java state directly.
std::optional<std::string> dryValue(const BedrockStateMap& map, std::string_view bedrock) {
  const auto found = map.dry.find(bedrock);
  if (found == map.dry.end()) return std::nullopt;
  return found->second.raw();
}

std::optional<std::string_view> optionalValue(std::string_view key, std::string_view state) {
  return blockStateValue(key, state);
}

}  // namespace

std::optional<Entry> pairedEntry(const BedrockStateMap& map, std::string_view java,
                                 std::string_view bedrock, bool water) {
  const std::string b = canonicalBlockName(bedrock);
  // The checks from here to the leaves give a final answer once their family applies. Only the
  // water and connection checks further down may fall through to the forward table.
  if (b == "minecraft:moving_block" || isMovingBlock(java) || neverPairs(b)) return std::nullopt;

  if (isItemHoldingEntityBlock(b)) {
    if (!bedrockStateProperties(bedrock)) return std::nullopt;
    const std::optional<std::string> preview = previewStateFromBedrock(map, bedrock, water);
    if (!preview) return std::nullopt;
    BlockStateProperties properties = parseBlockStateProperties(*preview);
    // The marker says only that the contents were not read, so it is dropped before comparing. A
    // hopper facing down previews as enabled=true,facing=down plus the marker, and without it
    // equals the plain Java state.
    properties.erase("preview_bedrock_inventory_unknown");
    if (formatPreviewState(canonicalBlockName(*preview), properties) != java) return std::nullopt;
    return Entry{BlockID(bedrock), water, true, true};
  }

  // Here the marker on the Java side picks the branch, and the Bedrock state is computed from it.
  // The waterlogged value is compared as text, so a Java state without that key is refused both
  // wet and dry.
  if (has(java, "preview_bedrock_hanging_facing")) {
    if (!map.nativeStates.contains(bedrock)) return std::nullopt;
    const std::optional<std::string> expected = bedrockHangingSignState(java);
    if (!expected || *expected != bedrock) return std::nullopt;
    if (blockStateValue("waterlogged", java) != (water ? "true" : "false")) return std::nullopt;
    return Entry{BlockID(bedrock), water, true, true};
  }

  if (const std::optional<BedrockColumnPlant> plant = bedrockColumnPlantFromRawValue(b)) {
    // The plant is known to be set here, so a Java state that is no column plant yields an empty
    // optional and is refused too.
    if (bedrockColumnPlantFromState(java) != plant) return std::nullopt;
    const std::optional<Entry> entry = bedrockColumnPlantState(
        java, rawValue(*plant), optionalValue("preview_bedrock_plant_age", java), map.nativeStates);
    if (!entry || entry->native.raw() != bedrock || entry->water != water) return std::nullopt;
    return entry;
  }

  if (isCaveVinesName(b)) {
    if (water) return std::nullopt;
    // The berries are part of the Bedrock name, while the Java side has just these two names, so
    // they need a check of their own.
    const std::string j = canonicalBlockName(java);
    if (j != "minecraft:cave_vines" && j != "minecraft:cave_vines_plant") return std::nullopt;
    const std::optional<Entry> entry = bedrockCaveVinesState(
        java, optionalValue("preview_bedrock_vine_age", java), map.nativeStates);
    if (!entry || entry->native.raw() != bedrock) return std::nullopt;
    return entry;
  }

  if (hugeMushroomBlockNames().contains(b)) {
    if (water) return std::nullopt;
    // The dry row alone decides; no forward row is consulted for huge mushrooms.
    if (dryValue(map, bedrock) != java) return std::nullopt;
    return Entry{BlockID(bedrock), false, true, true};
  }

  // Leaves without the marker skip this branch and are judged by their forward row.
  if (isLeaves(b) && has(java, "preview_bedrock_leaf_update")) {
    if (blockStateValue("preview_bedrock_leaf_update", java) != "true") return std::nullopt;
    if (previewStateFromBedrock(map, bedrock, water) != java) return std::nullopt;
    if (blockStateValue("update_bit", bedrock) != "true") return std::nullopt;
    return Entry{BlockID(bedrock), water, true, true};
  }

  if (water) {
    if (isBedrockRedstoneComponent(b) || b == "minecraft:vine" || isFenceGate(b)) {
      // A wet state carries a marker that its dry forward row lacks, so the row is reached in two
      // steps. A lever in water goes from its Bedrock state to the dry Java lever, then to that
      // lever's forward row, which must lead back to the same Bedrock state without water. Last,
      // the preview with water must equal the given Java state, marker included.
      const std::optional<std::string> dryJava = dryValue(map, bedrock);
      const auto row = dryJava ? map.forward.find(*dryJava) : map.forward.end();
      if (row != map.forward.end() && row->second.exportable &&
          row->second.native.raw() == bedrock && !row->second.water &&
          previewStateFromBedrock(map, bedrock, true) == java) {
        return Entry{BlockID(bedrock), true, row->second.reversible, true};
      }
    }
  } else if (const std::optional<Entry> connection = connectionStateEntry(java)) {
    // A connection entry for another Bedrock state is no refusal yet; the forward table is still
    // tried.
    if (connection->native.raw() == bedrock) return connection;
  }

  const auto row = map.forward.find(java);
  if (row != map.forward.end() && row->second.exportable && row->second.native.raw() == bedrock &&
      row->second.water == water) {
    return Entry{BlockID(bedrock), water, row->second.reversible, true};
  }
  return std::nullopt;
}

bool isLossyPair(const BedrockStateMap& map, std::string_view java, std::string_view bedrock,
                 bool water) {
  const std::string b = canonicalBlockName(bedrock);
  const auto pairCheck = [&] { return !pairedEntry(map, java, bedrock, water).has_value(); };

  // The marker checks from here on do not compare the two states; they rely on the Java state
  // having been read from this Bedrock state.
  if (bedrockFrameJavaNames().contains(b)) return has(java, "preview_bedrock_frame_unknown");
  if (hasBedrockBlockEntity(b)) return has(java, "preview_bedrock_inventory_unknown");
  if (copperGolemStatueNames().contains(b))
    return has(java, "preview_bedrock_statue_actor_unknown");
  if (b == "minecraft:enchanting_table" || b == "minecraft:ender_chest") {
    return has(java, "preview_bedrock_enchanting_actor_unknown");
  }
  if (b == "minecraft:end_portal" || b == "minecraft:end_gateway")
    return has(java, "preview_bedrock_portal_unknown");
  if (b == "minecraft:powered_comparator" || b == "minecraft:unpowered_comparator" ||
      b == "minecraft:daylight_detector" || b == "minecraft:daylight_detector_inverted") {
    return has(java, "preview_bedrock_signal_actor_unknown");
  }
  if (b == "minecraft:sculk_sensor" || b == "minecraft:calibrated_sculk_sensor" ||
      b == "minecraft:sculk_catalyst" || b == "minecraft:sculk_shrieker") {
    return has(java, "preview_bedrock_sensor_unknown");
  }
  // Water alone is enough to make a cauldron or flower pot lossy, marker or not.
  if (b == "minecraft:cauldron") return water || has(java, "preview_bedrock_cauldron_unknown");
  if (b == "minecraft:flower_pot") return water || has(java, "preview_bedrock_pot_unknown");
  // Only the Bedrock properties count here. Facings 0 and 1 are down and up, which a sign with
  // either bit false cannot show as a horizontal side.
  if (b.ends_with("_hanging_sign")) {
    if (blockStateValue("hanging", bedrock) == "false" ||
        blockStateValue("attached_bit", bedrock) == "false") {
      const auto facing = blockStateValue("facing_direction", bedrock);
      return facing == "0" || facing == "1";
    }
    return false;
  }
  if (b == "minecraft:mangrove_propagule" || b == "minecraft:scaffolding" ||
      b == "minecraft:vine" || isCaveVinesName(b) || bedrockColumnPlantFromRawValue(b)) {
    return pairCheck();
  }

  // A mismatch is not final: snowy grass differs from the dry row, goes on to its forward row, and
  // is lossy there because that row is not reversible.
  if (!water && (bedrock == "minecraft:grass_block" || bedrock == "minecraft:mycelium" ||
                 bedrock == "minecraft:podzol" || bedrock == "minecraft:target")) {
    if (dryValue(map, bedrock) == java) return false;
  }
  if (hugeMushroomBlockNames().contains(b) || isTrapdoor(b) || isBedrockRedstoneComponent(b) ||
      isLeaves(b) || isFenceGate(b)) {
    return pairCheck();
  }
  if (const ConnectionTable* connections = connectionTable(b)) {
    // A Bedrock state listed in the reverse table is settled here; one that is not listed goes on
    // to the forward table.
    if (const auto reverse = connections->reverse.find(bedrock);
        reverse != connections->reverse.end()) {
      return water || reverse->second != java;
    }
  }
  const auto row = map.forward.find(java);
  if (row != map.forward.end() && row->second.reversible && row->second.native.raw() == bedrock) {
    return row->second.water != water;
  }
  // With no rule or row to confirm the pair it counts as an approximation, as with air read from
  // invisible bedrock.
  return true;
}

}  // namespace Tessaria
