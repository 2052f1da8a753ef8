// Bedrock chests, which keep their pairing in the block entity ("pairx", "pairz", "pairlead")
// rather than in the block state: the halves, the partner offset, the chest compound and the one-
// or two-block chest structure, the half read back from a world compound, and the preview block.
// Serves the chest, the trapped chest and the eight copper chests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// Stored as its raw text ("single", "left", "right") wherever it is persisted.
enum class BedrockChestHalf : std::uint8_t { single, left, right };

inline constexpr std::array<BedrockChestHalf, 3> allBedrockChestHalves{
    BedrockChestHalf::single, BedrockChestHalf::left, BedrockChestHalf::right};

std::string_view rawValue(BedrockChestHalf half) noexcept;
std::optional<BedrockChestHalf> bedrockChestHalfFromRawValue(std::string_view text) noexcept;

// The step (x, z) from a half to its other half for the chest's "minecraft:cardinal_direction";
// none for a single chest, a missing facing or any text but "north", "south", "east", "west".
std::optional<V2i> chestPartnerOffset(std::optional<std::string_view> facing,
                                      BedrockChestHalf half);

// The chest's default compound at `position`, with "pairx", "pairz" and "pairlead" (1 for the
// right half) for a half of a double chest. Throws MinecraftNBTError::malformed for a block that
// is no chest, a state that fails bedrockStateProperties, a half without partner offset, or a
// coordinate (the partner's included) outside the signed 32-bit range.
JavaNBTCompound bedrockChestCompound(std::string_view bedrockState, const V3i& position,
                                     BedrockChestHalf half);

// The structure of a single chest (no `rightWater`) or of a double chest whose halves share the
// state; each cell names water in its second layer when its flag is set (`water` for the single
// chest and the left half). Throws MinecraftNBTError::malformed as bedrockChestCompound does and
// for a state without a valid facing.
std::string bedrockChestStructure(std::string_view bedrockState, bool water,
                                  std::optional<bool> rightWater = std::nullopt);

// The half that a chest compound read from a world describes, judged against the facing of its
// block's state; none for a compound the system does not write (another "id", a partner that is
// not beside the chest, a "pairlead" that contradicts the half, ...).
std::optional<BedrockChestHalf> bedrockChestHalfFromCompound(const JavaNBTCompound& compound,
                                                             std::string_view bedrockState);

// The preview of a chest half: the inventory marker set when the entity could not be
// reproduced (removed when it could), "type" set to the half.
std::string previewChestBlock(std::string_view state, bool reproducible, BedrockChestHalf half);

}  // namespace Tessaria
