// Whether a block-entity compound read from a Bedrock world holds nothing but what the system
// itself would write for that block, so that the cell may be taken away and written again
// without losing anything a player put there.
#pragma once

#include <cstddef>
#include <string_view>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The check for a Bedrock block and its compound; `pistonExtended` selects the extended piston
// default. Any key, tag case or value the rules do not name makes it false. Never throws.
bool isReproducibleBedrockBlockEntity(const JavaNBTCompound& compound, std::string_view block,
                                      bool pistonExtended = false);

// Whether the value is a list of exactly `count` compounds, each an empty item slot ("Name" "",
// "Count" byte 0, "Damage" absent or byte or short 0, "WasPickedUp" absent or byte 0).
bool isEmptyItemSlotList(const JavaNBT& value, std::size_t count);

}  // namespace Tessaria
