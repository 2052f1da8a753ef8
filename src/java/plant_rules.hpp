// Rules for column plants (kelp, twisting and weeping vines), cave vines, snow and the ground that
// turns snowy under it, floating scaffolding, side-locked repeaters and fence gates; and the two
// preview-only keys that carry a Bedrock plant age through a Java-form state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/block_grid.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

// The Bedrock age of a column plant's body segment, on its "_plant" block (left out for age 0).
inline constexpr std::string_view previewBedrockPlantAgeKey = "preview_bedrock_plant_age";
// The Bedrock age of a cave vines body (left out for age 0).
inline constexpr std::string_view previewBedrockVineAgeKey = "preview_bedrock_vine_age";

// Plants that grow in a column of one tip block over (or under) body blocks.
enum class BedrockColumnPlant : std::uint8_t { kelp, twistingVines, weepingVines };

inline constexpr std::array<BedrockColumnPlant, 3> allBedrockColumnPlants{
    BedrockColumnPlant::kelp, BedrockColumnPlant::twistingVines, BedrockColumnPlant::weepingVines};

// The tip block id: "minecraft:kelp", "minecraft:twisting_vines", "minecraft:weeping_vines".
std::string_view rawValue(BedrockColumnPlant plant) noexcept;

// The plant whose tip id is exactly the text.
std::optional<BedrockColumnPlant> bedrockColumnPlantFromRawValue(
    std::string_view rawValue) noexcept;

// The plant of a namespaced tip or body state ("minecraft:kelp_plant[...]" gives kelp); a state
// without its "minecraft:" namespace gives none.
std::optional<BedrockColumnPlant> bedrockColumnPlantFromState(std::string_view state);

// The body block id: the tip id followed by "_plant".
std::string_view plantBlockID(BedrockColumnPlant plant) noexcept;

// The side toward the next segment: up for kelp and twisting vines, down for weeping vines.
VoxelFace growthDirection(BedrockColumnPlant plant) noexcept;

// The body state carrying a Bedrock age ("0" adds no property).
std::string plantPreviewState(std::string_view age, BedrockColumnPlant plant);

// "minecraft:cave_vines_plant" with "berries" and, unless the age is "0", the preview vine age.
std::string caveVinesPlantState(bool berries, std::string_view age);

bool isCaveVines(std::string_view state);
// A bracketed "minecraft:cave_vines[...]" state whose "berries" is exactly "false".
bool caveVinesHasNoBerries(std::string_view state);

// Snow layers, snow blocks and powder snow.
bool isSnowLike(std::string_view state);

// Grass block, mycelium and podzol: the blocks whose "snowy" follows the block above them.
const std::set<std::string, std::less<>>& snowyCapableBlocks();

// "minecraft:fence_gate" or a namespaced "minecraft:..._fence_gate" name.
bool isFenceGate(std::string_view blockName) noexcept;

// Whether scaffolding with a non-zero "distance" (absent reads "7") stands on anything but
// scaffolding.
bool isFloatingScaffolding(std::string_view stateBelow, std::string_view state);

// Whether a repeater is locked by a powered repeater or comparator facing into its side.
bool facingAxisNeighborMatches(std::int64_t x, std::int64_t y, std::int64_t z,
                               std::string_view state, const BlockGrid& grid);

// The same test asking `lookup` for the state of each side cell.
bool facingAxisNeighborMatchesWith(std::int64_t x, std::int64_t y, std::int64_t z,
                                   const std::function<std::string(const V3i&)>& lookup,
                                   std::string_view state);

}  // namespace Tessaria
