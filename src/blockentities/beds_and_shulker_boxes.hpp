// Bedrock beds, one "minecraft:bed" block whose colour lives in its "Bed" compound and whose two
// halves are told apart by "head_piece_bit", and Bedrock shulker boxes, whose opening direction
// lives in their "ShulkerBox" compound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// "minecraft:<dye>_bed" to its colour index in dyeColorNames (white 0 to black 15).
const BlockTableMap<std::int8_t>& bedBlockColors();

// The preview of a Bedrock bed: "minecraft:<dye>_bed" with the properties of `state` and
// "preview_bedrock_bed_unknown" set when the entity was not reproducible (removed when it was),
// keys ascending. Throws MinecraftNBTError::malformed for a colour index outside 0 to 15.
std::string previewBedBlock(std::string_view state, int colorIndex, bool reproducible);

// The step from this half of a Bedrock bed to the other ("direction" 0 to 3 read as a decimal
// integer, "head_piece_bit" "true" or "false"); y is always 0. None for anything else.
std::optional<V3i> bedrockBedPartnerOffset(std::string_view bedrockState);

// The state of the other half: "head_piece_bit" flipped ("true" when it was anything but
// "true"), every other property kept, under the name "minecraft:bed".
std::string bedrockBedOtherHalf(std::string_view bedrockState);

// {"id" "Bed", "color", "isMovable" 1, position}. Throws MinecraftNBTError::malformed for a
// colour index outside 0 to 15 or a coordinate outside the signed 32-bit range.
JavaNBTCompound bedrockBedCompound(int colorIndex, const V3i& position);

// The two-block structure of an unoccupied bed from the state of its foot, the cell nearer the
// origin first. Throws MinecraftNBTError::malformed for a head, an occupied foot, a colour index
// above 15, a foot without partner offset, or a state the block-state compound refuses.
std::string bedrockBedStructure(std::string_view footState, int colorIndex);

// The colour of a bed compound exactly as the system writes it (BlockEntityVersion 0 allowed);
// none for anything else.
std::optional<int> bedColorFromCompound(const JavaNBTCompound& compound);

// The Bedrock facing number of a Java shulker box state: 0 down, 1 up (also when "facing" is
// absent), 2 north, 3 south, 4 west, 5 east; none for any other text.
std::optional<int> shulkerFacing(std::string_view javaState);

// {"id" "ShulkerBox", "facing", "Findable" 0, empty "Items", "isMovable" 1, position}. Throws
// MinecraftNBTError::malformed without a facing, for one outside 0 to 5, or for a coordinate
// outside the signed 32-bit range.
JavaNBTCompound bedrockShulkerBoxCompound(const V3i& position, std::optional<int> facing);

// The "facing" byte (0 to 5) of a "ShulkerBox" compound; no other key is looked at.
std::optional<int> shulkerFacingFromCompound(const JavaNBTCompound& compound);

}  // namespace Tessaria
