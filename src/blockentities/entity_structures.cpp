/*
 * Builds the NBT of a structure in which one block fills a whole box, with a block entity in each
 * cell if the block has one. bedrockEntityStructure checks the size, makes a palette of two states
 * and has checkPayloads compare the payloads with the block. Only then does cellCompound choose
 * and write the compound of each cell, relying on those checks for payloads that fit the block.
 * The compounds are keyed by cell index and handed over together with the palette and two layers
 * of indices into it.
 */
#include "blockentities/entity_structures.hpp"

#include <vector>

#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/command_blocks.hpp"
#include "blockentities/structure_writer.hpp"
#include "core/block_id.hpp"

namespace Tessaria {

namespace {

[[noreturn]] void malformed() { throw MinecraftNBTError::malformed(); }

[[noreturn]] void refuse(std::string_view key) {
  throw MinecraftNBTError::unsupportedLocalized(std::string(key));
}

// `given` must be exactly `fits`.
void requireExactly(bool given, bool fits, std::optional<std::string_view> key = std::nullopt) {
  // Fails both ways: when a payload is given to a block that cannot have it, and when a block that
  // needs one comes without it. With no key the error is the plain malformed one.
  if (given == fits) return;
  if (key) refuse(*key);
  malformed();
}

bool isSkullBlock(std::string_view name) { return headBlockNames().contains(name); }

// Settles which payloads belong to the block before any compound is written. It throws on the
// first mismatch, so the order of the checks decides which error a caller sees.
void checkPayloads(std::string_view state, const std::string& name, bool water,
                   const BedrockEntityPayloads& p, bool shulkerBox) {
  const std::optional<BedrockEntityBlockKind> kind = entityBlockKind(name);
  // 511 is 2^9 - 1, so the mask has at most nine bits.
  if (p.crafterMask > 511) malformed();
  if (!kind && (p.crafterMask != 0 || p.potSherds)) malformed();
  if (p.crafterMask != 0 && kind != BedrockEntityBlockKind::crafter) malformed();
  if (p.potSherds && kind != BedrockEntityBlockKind::decoratedPot) malformed();
  requireExactly(p.shulkerFacing.has_value(), shulkerBox);
  // A slot from -1 to 6 is accepted, and only for a chiseled bookshelf.
  if (p.shelfSlot && (kind != BedrockEntityBlockKind::chiseledBookshelf || *p.shelfSlot < -1 ||
                      *p.shelfSlot > 6)) {
    malformed();
  }
  if (hasBedrockBlockEntity(name)) {
    bool placeable = bedrockStateProperties(state);
    // Water narrows the choice to item-holding blocks, and a campfire among them must have
    // extinguished=true. An absent property compares unequal to "true", so it is refused as well.
    if (placeable && water) {
      placeable = isItemHoldingEntityBlock(name);
      if (placeable && isCampfireBlock(name))
        placeable = blockStateValue("extinguished", state) == "true";
    }
    if (!placeable) refuse(blockEntityErrorKey(name));
  }
  requireExactly(p.statuePose.has_value(), copperGolemStatueNames().contains(name),
                 "worldError.bedrock.statueData");
  requireExactly(p.enchanting.has_value(), isEnchantingActorBlock(name),
                 "worldError.bedrock.enchantingActor");
  // Only the table is refused in water; an ender chest also has this payload and passes.
  if (p.enchanting && water && name == "minecraft:enchanting_table")
    refuse("worldError.bedrock.enchantingActor");
  requireExactly(p.portal.has_value(), isEndPortalBlock(name), "worldError.bedrock.portalData");
  if (p.portal && water) refuse("worldError.bedrock.portalData");
  requireExactly(p.signal.has_value(), isBedrockSignalActorBlock(name));
  requireExactly(p.pot.has_value(), name == "minecraft:flower_pot");
  if (p.pot && water) malformed();
  // Refused whatever the payloads are.
  if (name == "minecraft:bed") malformed();
  requireExactly(p.banner.has_value(), isBedrockBannerBlock(name));
  requireExactly(p.skull.has_value(), isSkullBlock(name));
  requireExactly(p.frame.has_value(), bedrockFrameJavaNames().contains(name),
                 "worldError.export.frame");
  if (p.frame && water) refuse("worldError.export.frame");
}

// The compound of one cell, or none.
std::optional<JavaNBTCompound> cellCompound(std::string_view state, const std::string& name,
                                            const V3i& cell, const BedrockEntityPayloads& p,
                                            bool shulkerBox) {
  // The first match wins. The branches that return directly skip the pot sherds step at the end,
  // which only blocks with an entity kind can need.
  if (p.frame) return p.frame->blockEntityCompound(cell, state);
  // Command and structure blocks are recognized from the state itself and need no payload.
  if (const auto command = bedrockCommandBlockKind(state))
    return bedrockCommandBlockCompound(cell, *command);
  if (const auto type = bedrockStructureBlockType(state))
    return bedrockStructureBlockCompound(cell, *type);
  if (shulkerBox) {
    return bedrockShulkerBoxCompound(
        cell, p.shulkerFacing ? std::optional<int>(*p.shulkerFacing) : std::nullopt);
  }
  if (p.statuePose) return statueBlockEntityCompound(*p.statuePose, cell);
  if (p.enchanting) return p.enchanting->blockEntityCompound(cell, state);
  if (p.portal) return p.portal->blockEntityCompound(cell, state);
  if (p.signal) return p.signal->blockEntityCompound(cell, state);
  if (p.pot) return p.pot->blockEntityCompound(cell);

  std::optional<JavaNBTCompound> compound;
  if (p.sign) {
    compound = p.sign->blockEntityCompound(cell, state);
  } else if (p.banner) {
    compound = p.banner->blockEntityCompound(cell);
  } else if (p.skull) {
    compound = p.skull->blockEntityCompound(cell);
  } else if (const std::optional<BedrockEntityBlockKind> kind = entityBlockKind(name)) {
    BedrockBlockEntityOptions options;
    options.shelfSlot = p.shelfSlot;
    options.crafterMask = p.crafterMask;
    options.ominous = blockStateValue("ominous", state) == "true";
    compound = bedrockBlockEntityCompound(*kind, cell, options);
  } else {
    // No payload and no kind: the block has no block entity.
    return std::nullopt;
  }
  // checkPayloads lets sherds through only for a decorated pot.
  if (p.potSherds) BedrockPotSherds::appendSherds(*compound, p.potSherds->items);
  return compound;
}

}  // namespace

std::string bedrockEntityStructure(std::string_view bedrockState, const V3i& size, bool water,
                                   const BedrockEntityPayloads& payloads) {
  // Each side is bounded before the three are multiplied, so a huge side is refused before it
  // reaches the product.
  if (size.x <= 0 || size.y <= 0 || size.z <= 0 || size.x > entityStructureCellLimit ||
      size.y > entityStructureCellLimit || size.z > entityStructureCellLimit ||
      size.x * size.y * size.z > entityStructureCellLimit) {
    malformed();
  }
  // The order is fixed: the layers below refer to the block as index 0 and to water or air as
  // index 1.
  std::vector<JavaNBTCompound> palette;
  palette.push_back(bedrockBlockStateCompound(bedrockState));
  palette.push_back(
      bedrockBlockStateCompound(water ? "minecraft:water[liquid_depth=0]" : "minecraft:air"));

  const std::string name = canonicalBlockName(bedrockState);
  // The undyed box is tested by name beside the set of shulker box names.
  const bool shulkerBox =
      name == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(name);
  checkPayloads(bedrockState, name, water, payloads, shulkerBox);

  const std::int64_t cells = size.x * size.y * size.z;
  // The keys are kept apart from the entries, which only view them, and sorted once at the end.
  std::vector<std::string> keys;
  std::vector<JavaNBTCompound::Entry> entries;
  for (std::int64_t i = 0; i < cells; ++i) {
    // z runs fastest, then y, then x. In a box of 2 by 3 by 4, index 17 gives x = 17 / 12 = 1, y =
    // (17 / 4) % 3 = 1 and z = 17 % 4 = 1, and 1 * 12 + 1 * 4 + 1 is 17 again.
    const V3i cell{i / (size.y * size.z), (i / size.z) % size.y, i % size.z};
    std::optional<JavaNBTCompound> compound =
        cellCompound(bedrockState, name, cell, payloads, shulkerBox);
    if (!compound) break;  // the same block in every cell: none gets an entry
    // Reserved only once a first compound exists, so a block without a block entity allocates
    // nothing here.
    if (keys.empty()) keys.reserve(static_cast<std::size_t>(cells));
    keys.push_back(std::to_string(i));
    // The name stays empty for now and is filled in after the loop.
    entries.push_back({{}, structureBlockEntityEntry(std::move(*compound))});
  }
  // The names are set only when `keys` has stopped growing, because a reallocation would move the
  // strings and leave the views dangling. `keys` must stay unchanged from here on.
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = keys[i];
  JavaNBTCompound positionData = *JavaNBTCompound::fromEntries(std::move(entries));
  // Every cell has the block in the first layer and water or air in the second.
  const std::vector<std::int32_t> layer0(static_cast<std::size_t>(cells), 0);
  const std::vector<std::int32_t> layer1(static_cast<std::size_t>(cells), 1);
  return bedrockStructureNBT(size.x, size.y, size.z, std::move(palette), layer0, layer1,
                             std::move(positionData));
}

}  // namespace Tessaria
