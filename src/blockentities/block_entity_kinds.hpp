// The Bedrock blocks whose block-entity data is written from defaults, their default compounds,
// the name predicates every block-entity family asks, the error key to show for a block, and the
// preview marker of contents the preview cannot show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bedrock_state_keys.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// One kind a Bedrock block name; the declaration order is the order of the kinds. `shelf` stands
// for every shelf block, `chest` also for the eight copper chests (see entityBlockKind).
enum class BedrockEntityBlockKind : std::uint8_t {
  sculkSensor,
  sculkCatalyst,
  sculkShrieker,
  calibratedSculkSensor,
  cauldron,
  chest,
  trappedChest,
  crafter,
  decoratedPot,
  lectern,
  jukebox,
  vault,
  trialSpawner,
  mobSpawner,
  jigsaw,
  lodestone,
  piston,
  stickyPiston,
  potentSulfur,
  creakingHeart,
  suspiciousSand,
  suspiciousGravel,
  campfire,
  soulCampfire,
  beeNest,
  beehive,
  shelf,
  barrel,
  chiseledBookshelf,
  hopper,
  brewingStand,
  furnace,
  blastFurnace,
  smoker,
  dispenser,
  dropper,
  bell,
  beacon,
  conduit,
};

inline constexpr std::size_t bedrockEntityBlockKindCount = 39;

// Every kind in declaration order.
const std::array<BedrockEntityBlockKind, bedrockEntityBlockKindCount>& allBedrockEntityBlockKinds();

// The kind's Bedrock block name ("minecraft:oak_shelf" for `shelf`).
std::string_view rawValue(BedrockEntityBlockKind kind) noexcept;
// The kind with exactly that name, or none ("minecraft:birch_shelf" has none).
std::optional<BedrockEntityBlockKind> bedrockEntityBlockKindFromRawValue(
    std::string_view name) noexcept;

// The kind a block name is written as: `chest` for the copper chests, `shelf` for every shelf
// block (isShelfBlock), otherwise the kind of that exact name.
std::optional<BedrockEntityBlockKind> entityBlockKind(std::string_view blockName);

// The options that some kinds read; each other kind ignores them.
struct BedrockBlockEntityOptions {
  std::optional<std::int32_t> shelfSlot;  // chiseledBookshelf: "LastInteractedSlot"
  bool ominous = false;                   // vault: the key item and loot table
  std::uint16_t crafterMask = 0;          // crafter: "disabled_slots", all 16 bits as they are
  bool pistonExtended = false;            // piston, stickyPiston
};

// The default Bedrock block-entity compound of the kind at `position`. Built afresh at every call.
// Throws MinecraftNBTError::malformed when a coordinate leaves the signed 32-bit range.
JavaNBTCompound bedrockBlockEntityCompound(BedrockEntityBlockKind kind, const V3i& position,
                                           const BedrockBlockEntityOptions& options = {});

// The vault's "config" compound for plain or ominous trial keys.
JavaNBTCompound vaultConfigCompound(bool ominous);

// The 16 coloured shulker boxes ("minecraft:white_shulker_box", ...); the plain
// "minecraft:shulker_box" and "minecraft:undyed_shulker_box" are not among them.
const BlockTableSet& shulkerBoxBlockNames();
// Command block name to its command mode: the plain block 0, repeating 1, chain 2.
const BlockTableMap<std::int32_t>& commandBlockKinds();
// The compound of an unconfigured jigsaw block, without id and position.
const JavaNBTCompound& jigsawDefaults();

// Name predicates. Names are canonical block names, compared as whole texts; isShelfBlock comes
// from the compiled-in Bedrock key table (core/bedrock_state_keys.hpp).
bool isCampfireBlock(std::string_view name) noexcept;
bool isBeehiveBlock(std::string_view name) noexcept;
bool isSuspiciousBlock(std::string_view name) noexcept;
// Furnace, blast furnace, smoker; the lit forms only for isFurnaceOrLitFurnaceBlock.
bool isFurnaceBlock(std::string_view name) noexcept;
bool isFurnaceOrLitFurnaceBlock(std::string_view name) noexcept;
bool isDispenserBlock(std::string_view name) noexcept;
// Shelves, chests, decorated pots, campfires, hoppers, brewing stands and every shulker box.
bool isItemHoldingEntityBlock(std::string_view name);
// Blocks whose Bedrock form carries block-entity data the system writes or protects. False for
// sculk blocks, cauldrons, bells, beacons and conduits, although they have kinds.
bool hasBedrockBlockEntity(std::string_view name);

// The localisation key of the reason a block's data cannot be placed: the first matching family,
// "worldError.export.entity" for any other block.
std::string_view blockEntityErrorKey(std::string_view name);

// The state with "preview_bedrock_inventory_unknown" set to "true" when `known` is false and
// removed when it is true, keys ascending, "minecraft:" in front when the result holds no ":".
std::string previewInventoryUnknown(std::string_view state, bool known);

}  // namespace Tessaria
