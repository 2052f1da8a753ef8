/*
 * Chooses, by the name of a cell's new block, which of the cell's data fields becomes its block
 * entity, and builds the compound from it. Families with data of their own are tested first and
 * return at once. What remains goes through a general lookup of block kinds, which also decides
 * that a block has no block entity. Missing data throws through one of two helpers: one names a
 * message key, the other reports faulty cell data.
 */
#include "worlds/bedrock/jobs/edit_block_entities.hpp"

#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/command_blocks.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/skulls.hpp"
#include "core/bedrock_state_keys.hpp"
#include "java/java_state_registry.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

[[noreturn]] void refuse(const char* key) { throw MinecraftNBTError::unsupportedLocalized(key); }

template <typename Holder>
const auto& needed(const Holder& value, const char* key) {
  if (!value) refuse(key);
  return *value;
}

// The result refers into the argument. When that is a temporary, as with the command block kind,
// it must be used within the same statement.
template <typename Value>
const Value& neededData(const std::optional<Value>& value) {
  if (!value) throwWorldFault(WorldFault::cellData);
  return *value;
}

}  // namespace

std::optional<JavaNBTCompound> editBlockEntityCompound(const BedrockUndoCell& cell) {
  const std::string name = cell.after.name();
  const std::string_view state = cell.after.raw();
  const V3i& p = cell.p;
  if (name == "minecraft:frame" || name == "minecraft:glow_frame") {
    return needed(cell.frame, "worldError.export.frame").blockEntityCompound(p, state);
  }
  if (name == "minecraft:command_block" || name == "minecraft:repeating_command_block" ||
      name == "minecraft:chain_command_block") {
    return bedrockCommandBlockCompound(p, neededData(bedrockCommandBlockKind(state)));
  }
  if (name == "minecraft:structure_block") {
    return bedrockStructureBlockCompound(p, neededData(bedrockStructureBlockType(state)));
  }
  if (name == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(name)) {
    const std::int8_t facing = neededData(cell.shulkerFacing);
    // The field can hold any 8-bit number, so the range is checked before use: 0 to 5 pass, while
    // -1 and 6 are refused.
    if (facing < 0 || facing > 5) throwWorldFault(WorldFault::cellData);
    return bedrockShulkerBoxCompound(p, facing);
  }
  if (copperGolemStatueNames().contains(name)) {
    return statueBlockEntityCompound(needed(cell.statuePose, "worldError.bedrock.statueData"), p);
  }
  // Ender chests share the `enchanting` field, so one without data is refused with the same key as
  // an enchanting table.
  if (name == "minecraft:enchanting_table" || name == "minecraft:ender_chest") {
    return needed(cell.enchanting, "worldError.bedrock.enchantingActor").blockEntityCompound(p, state);
  }
  if (name == "minecraft:end_portal" || name == "minecraft:end_gateway") {
    return needed(cell.portal, "worldError.bedrock.portalData").blockEntityCompound(p, state);
  }
  if (name == "minecraft:powered_comparator" || name == "minecraft:unpowered_comparator" ||
      name == "minecraft:daylight_detector" || name == "minecraft:daylight_detector_inverted") {
    return needed(cell.signal, "worldError.bedrock.signalActor").blockEntityCompound(p, state);
  }
  if (name == "minecraft:flower_pot") {
    return needed(cell.pot, "worldError.bedrock.flowerPot").blockEntityCompound(p);
  }
  if (name == "minecraft:bed") {
    const std::int8_t color = neededData(cell.bedColor);
    if (color < 0 || color > 15) throwWorldFault(WorldFault::cellData);
    return bedrockBedCompound(color, p);
  }
  if (headBlockNames().contains(name)) {
    return needed(cell.skull, "worldError.bedrock.skull").blockEntityCompound(p);
  }
  if (name == "minecraft:standing_banner" || name == "minecraft:wall_banner") {
    return needed(cell.banner, "worldError.bedrock.banner").blockEntityCompound(p);
  }
  // A sign without data is written from a default `BedrockSign` instead of being refused.
  if (isBedrockSignBlock(name)) return cell.sign.value_or(BedrockSign{}).blockEntityCompound(p, state);
  if (name == "minecraft:decorated_pot") {
    JavaNBTCompound compound = bedrockBlockEntityCompound(BedrockEntityBlockKind::decoratedPot, p);
    // Without sherd data the list still has four entries, each an empty string.
    BedrockPotSherds::appendSherds(compound, cell.potSherds ? cell.potSherds->items
                                                            : std::vector<std::string>(4));
    return compound;
  }
  if (doubleChestBlocks().contains(name)) {
    // Single chests need `chestHalf` too; leaving it out does not mean single.
    return bedrockChestCompound(state, p, neededData(cell.chestHalf));
  }
  std::uint16_t mask = 0;
  // Nine bits are allowed, so 511 passes and 512 is refused. The test comes before the kind lookup
  // so that a mask on a plain block is an error too, rather than being dropped with an empty
  // result.
  if (cell.crafterMask) {
    if (name != "minecraft:crafter" || *cell.crafterMask < 0 || *cell.crafterMask >= 512) {
      throwWorldFault(WorldFault::cellData);
    }
    mask = static_cast<std::uint16_t>(*cell.crafterMask);
  }
  // Shelves are recognised by their own test and share one kind; other blocks are looked up by
  // their full name.
  const std::optional<BedrockEntityBlockKind> kind =
      isShelfBlock(name) ? std::optional<BedrockEntityBlockKind>(BedrockEntityBlockKind::shelf)
                         : bedrockEntityBlockKindFromRawValue(name);
  if (!kind) return std::nullopt;
  BedrockBlockEntityOptions options;
  options.shelfSlot = cell.shelfSlot;
  // A block without this state yields no value, which compares unequal to "true" and so counts as
  // not ominous.
  options.ominous = blockStateValue("ominous", state) == std::optional<std::string_view>("true");
  options.crafterMask = mask;
  options.pistonExtended = cell.pistonExtended.value_or(false);
  return bedrockBlockEntityCompound(*kind, p, options);
}

}  // namespace Tessaria
