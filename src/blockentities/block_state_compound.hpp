// Bedrock block states as the game stores them ({"name", "states", "version"}, each value typed
// by the Bedrock schema), and the gate that every block with Bedrock block-entity data passes:
// whether its state has exactly the properties the system writes and reads back without loss.
#pragma once

#include <cstdint>
#include <string_view>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The "version" of every block-state compound written: 1.21.60.33, one byte a part.
inline constexpr std::int32_t bedrockBlockStateVersion = 18168865;

// {"name": the canonical block name, "states": one typed entry per property, "version"}. A value
// is a byte for a "bool" key ("true"/"false" only), an int for an "int" key (optional sign and
// decimal digits within 32 bits), the text for a "string" key; the type comes from the block's
// connection properties first (chorus plant, fire, redstone wire), then from the schema. Throws
// MinecraftNBTError::malformed for a key without a type, a value that does not fit it, and a
// connection-block state that the connection tables do not know. Nothing is returned in part.
JavaNBTCompound bedrockBlockStateCompound(std::string_view bedrockState);

// Whether a Bedrock state of a block with block-entity data has exactly the properties and
// values the system writes and reads back (a lectern names its direction and power and nothing
// else, a vault is inactive, a hopper does not face up, ...). False for every other block.
bool bedrockStateProperties(std::string_view bedrockState);

}  // namespace Tessaria
