// Whether an application state and a Bedrock state (with or without water beside it) stand for
// exactly the same block: the pair the Bedrock exporter and world store may write and check, and
// the question whether a state read from Bedrock is only an approximation of the block.
#pragma once

#include <optional>
#include <string_view>

#include "bedrock/bedrock_state_map.hpp"

namespace Tessaria {

// The entry under which placing `bedrock` (with `water`) reads back as exactly `java`, or none.
// Blocks whose Bedrock block-entity data the state cannot vouch for never pair; a Bedrock hopper
// facing up and a waterlogged door never pair either. Never throws.
std::optional<BedrockStateMap::Entry> pairedEntry(const BedrockStateMap& map, std::string_view java,
                                                  std::string_view bedrock, bool water);

// Whether `java`, read from `bedrock` (with `water`), is only an approximation of that block:
// writing it back would not give the same block, or it carries a marker of Bedrock data that was
// not read. This, not the preview state, tells placement whether a cell may be taken: the preview
// of "minecraft:invisible_bedrock" is air, and air says nothing about whether the cell is free.
// Never throws.
bool isLossyPair(const BedrockStateMap& map, std::string_view java, std::string_view bedrock,
                 bool water);

}  // namespace Tessaria
