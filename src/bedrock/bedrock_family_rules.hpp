// Rules for the block families whose Java and Bedrock states split or join differently (column
// plants, cave vines, huge mushrooms, leaves, door halves) and the name tests that pick them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "bedrock/bedrock_state_map.hpp"

namespace Tessaria {

// "minecraft:brown_mushroom_block", "minecraft:red_mushroom_block", "minecraft:mushroom_stem":
// the huge mushroom blocks, named alike in both editions.
const std::unordered_set<std::string_view>& hugeMushroomBlockNames();

// The property that marks a Java-style state standing for a Bedrock huge mushroom state Java has
// no equal of; its value names that state ("brown_mushroom_block_10").
inline constexpr std::string_view bedrockMushroomMarker = "preview_bedrock_mushroom";

// The position of the last `character` in `text`, or none.
std::optional<std::size_t> lastIndexOfCharacter(char character, std::string_view text) noexcept;

// The application state that a Bedrock huge mushroom state reads back as: the six face
// properties, with "preview_bedrock_mushroom" (e.g. "brown_mushroom_block_10") where Java has no
// equal state; none when "huge_mushroom_bits" is missing, not a plain decimal 0 to 15 (no sign,
// no leading zero), or the block is no huge mushroom block.
std::optional<std::string> previewMushroomState(std::string_view bedrockState);

// The 16 Bedrock buttons.
bool isBedrockButton(std::string_view blockName) noexcept;
// The 16 Bedrock buttons, levers, repeaters, comparators and daylight detectors.
bool isBedrockRedstoneComponent(std::string_view blockName);
// "minecraft:trapdoor" and namespaced "..._trapdoor".
bool isTrapdoor(std::string_view blockName) noexcept;
// Namespaced "..._leaves" and "minecraft:azalea_leaves_flowered".
bool isLeaves(std::string_view blockName) noexcept;

// Java kelp, twisting or weeping vines (head or "_plant" body) to the Bedrock head state with its
// age key. `plantHeadName` names the plant by its head ("minecraft:kelp", ...). A body takes
// `previewAge` (or "0") and is not reversible; a head takes its "age" and must have no
// `previewAge`. Kelp has water. None unless the Bedrock state is in `nativeStates`.
std::optional<BedrockStateMap::Entry> bedrockColumnPlantState(
    std::string_view javaState, std::string_view plantHeadName,
    std::optional<std::string_view> previewAge, const BedrockTextSet& nativeStates);

// Java cave vines (head "minecraft:cave_vines" or body "minecraft:cave_vines_plant", with
// "berries") to the Bedrock state with "growing_plant_age"; a body without berries is not
// reversible (its Bedrock form reads back as a head).
std::optional<BedrockStateMap::Entry> bedrockCaveVinesState(
    std::string_view javaState, std::optional<std::string_view> previewAge,
    const BedrockTextSet& nativeStates);

// A Java huge mushroom block to its Bedrock state: with a marker ("brown_mushroom_block_10"), the
// state the marker names when `dry` reads it back as exactly this state; without one, the
// exportable `forward` row.
std::optional<BedrockStateMap::Entry> bedrockMushroomState(
    std::string_view javaState, std::optional<std::string_view> marker,
    const BedrockTextMap<BedrockStateMap::Entry>& forward, const BedrockTextMap<BlockID>& dry);

// A Bedrock leaves state with "update_bit" set, when that state exists.
std::optional<BedrockStateMap::Entry> bedrockLeavesState(std::string_view bedrockState, bool water,
                                                         const BedrockTextSet& nativeStates);

// Completes one half of a door from the other: a lower half takes the upper's "hinge", an upper
// half takes the lower's "facing" and "open". None for different doors, a missing property or
// halves that are not one lower and one upper.
std::optional<std::string> mergeDoorHalves(std::string_view half, std::string_view otherHalf);

}  // namespace Tessaria
