// The preview state of a Bedrock block that carries a block entity: the state the state map gave,
// with what the entity adds (an extended arm, a shulker box's facing, a chest half, a crafter's
// slots, pot sherds, a book) and the marker "preview_bedrock_inventory_unknown" where the world's
// data cannot be recreated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

// `javaState` is the state map's preview of `bedrockState`; none when the entity's data cannot be
// shown at all (the caller keeps its placeholder). Never throws.
std::optional<std::string> previewBlockFromBedrock(std::string_view javaState,
                                                   const JavaNBTCompound& blockEntity,
                                                   std::string_view bedrockState);

}  // namespace Tessaria
