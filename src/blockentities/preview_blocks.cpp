/*
 * Combines the state map's preview of a Bedrock block with the data of its block entity. Blocks
 * whose look depends on that data are tried by name first, and each such branch builds its own
 * state, with a marker when the data is not reproducible. What no branch answers reaches the
 * common end, where only reproducible data gets a preview. The order matters, because some
 * branches return none at once while others let the block fall through to that end.
 */
#include "blockentities/preview_blocks.hpp"

#include <array>

#include "blockentities/bedrock_reproducibility.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/decorated_pots.hpp"
#include "core/block_id.hpp"
#include "core/direction.hpp"
#include "java/java_state_registry.hpp"
#include "java/preview_water.hpp"

namespace Tessaria {

namespace {

constexpr std::string_view unknownProperty = "preview_bedrock_inventory_unknown";

// The item is asked first and the flag only afterwards, so a written book with Count 1 counts even
// when "hasBook" is 0.
bool lecternHoldsBook(const JavaNBTCompound& compound) {
  if (const JavaNBT* bookValue = compound.find("book")) {
    if (const JavaNBTCompound* book = bookValue->compoundValue()) {
      const auto name = book->stringValue("Name");
      if ((name == "minecraft:written_book" || name == "minecraft:writable_book") &&
          integerEntry(*book, "Count") > 0) {
        return true;
      }
    }
  }
  return integerEntry(compound, "hasBook") == 1;
}

// An air record, an empty name or a Count of 0 means no record; the jukebox then goes to the
// common end of previewBlockFromBedrock.
bool jukeboxHoldsRecord(const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "Jukebox") return false;
  const JavaNBT* recordValue = compound.find("RecordItem");
  const JavaNBTCompound* record = recordValue != nullptr ? recordValue->compoundValue() : nullptr;
  if (record == nullptr || record->empty()) return false;
  const auto name = record->stringValue("Name");
  const JavaNBT* count = record->find("Count");
  return name && !name->empty() && *name != "minecraft:air" && count != nullptr &&
         count->byteValue() && *count->byteValue() > 0;
}

}  // namespace

std::optional<std::string> previewBlockFromBedrock(std::string_view javaState,
                                                   const JavaNBTCompound& blockEntity,
                                                   std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  const auto reproducible = [&](bool extended = false) {
    return isReproducibleBedrockBlockEntity(blockEntity, bedrockState, extended);
  };

  // Both states must be 2. A retracted piston fails this test and is handled at the common end,
  // where its state stays unextended.
  if ((name == "minecraft:piston" || name == "minecraft:sticky_piston") &&
      blockEntity.stringValue("id") == "PistonArm" && blockEntity.find("State") != nullptr &&
      blockEntity.find("State")->byteValue() == 2 && blockEntity.find("NewState") != nullptr &&
      blockEntity.find("NewState")->byteValue() == 2) {
    BlockStateProperties properties = parseBlockStateProperties(javaState);
    properties.insert_or_assign("extended", "true");
    // Compared with the data of an extended piston, so an arm by itself brings no marker, while a
    // filled "AttachedBlocks" does.
    setUnknownMarker(properties, unknownProperty, reproducible(true));
    return formatPreviewState(canonicalBlockName(javaState), properties);
  }
  if (name == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(name)) {
    // The facing comes from the entity alone: with "facing" 3 a preview that said "up" becomes
    // "south", and 6 gives none.
    const std::optional<int> facing = shulkerFacingFromCompound(blockEntity);
    if (!facing) return std::nullopt;
    BlockStateProperties properties{
        {"facing", std::string(directionName(static_cast<Direction>(*facing)))}};
    if (!reproducible()) properties.emplace(std::string(unknownProperty), "true");
    // The properties were built anew, so the water mark has to be carried over from the map's
    // preview.
    if (hasBedrockWaterPreview(javaState)) properties.emplace("preview_bedrock_water", "true");
    return formatPreviewState(
        name == "minecraft:undyed_shulker_box" ? "minecraft:shulker_box" : name, properties);
  }
  if (doubleChestBlocks().contains(name)) {
    const std::optional<BedrockChestHalf> half =
        bedrockChestHalfFromCompound(blockEntity, bedrockState);
    // An unreadable pair ends here with none, while a crafter or pot that does not read goes on to
    // the common end.
    if (!half) return std::nullopt;
    return previewChestBlock(javaState, reproducible(), *half);
  }
  if (name == "minecraft:crafter") {
    if (const std::optional<std::uint16_t> mask = crafterMaskFromCompound(blockEntity)) {
      return previewCrafterBlock(javaState, *mask, reproducible());
    }
  }
  if (name == "minecraft:decorated_pot") {
    if (const std::optional<BedrockPotSherds> sherds =
            BedrockPotSherds::fromBedrockCompound(blockEntity)) {
      return previewDecoratedPotBlock(javaState, reproducible(), sherds->items);
    }
  }
  if (name == "minecraft:lectern") {
    if (blockEntity.stringValue("id") != "Lectern") return std::nullopt;
    return previewLecternBlock(javaState, lecternHoldsBook(blockEntity), reproducible());
  }
  if (name == "minecraft:jukebox" && jukeboxHoldsRecord(blockEntity)) return previewJukeboxBlock();

  // From here on nothing can show differing data, so a hopper holding items gets no preview.
  if (!reproducible()) return std::nullopt;
  BlockStateProperties properties = parseBlockStateProperties(javaState);
  // The map's preview may already carry the marker, as the hopper's does; with reproducible data
  // it no longer applies.
  properties.erase(std::string(unknownProperty));
  if (name == "minecraft:chiseled_bookshelf") {
    // The slot is kept as a property of its own: slot 3 adds
    // "preview_bedrock_last_interacted_slot=3".
    if (const std::optional<std::int32_t> slot = blockEntity.intValue("LastInteractedSlot")) {
      properties.insert_or_assign("preview_bedrock_last_interacted_slot", std::to_string(*slot));
    }
  }
  return formatPreviewState(canonicalBlockName(javaState), properties);
}

}  // namespace Tessaria
