// The application state that a Bedrock block state stands for, for previews and for reading
// Bedrock structures: the state map's rows, plus rules for blocks whose entity data the state
// does not tell (marked "preview_bedrock_*_unknown"), for blocks the editions split differently
// and for Bedrock states that no row lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bedrock/bedrock_state_map.hpp"

namespace Tessaria {

// The application state of the Bedrock state `bedrock`, with water in its second layer when
// `water` is set; none when the block cannot be shown. Never throws.
//
// "minecraft:invisible_bedrock" reads as "minecraft:air" here, so a preview shows nothing in its
// cell. Placement code must not take that air for a free cell: whether a cell can be rewritten is
// answered by isLossyPair, never by the preview state.
std::optional<std::string> previewStateFromBedrock(const BedrockStateMap& map,
                                                   std::string_view bedrock, bool water);

// The last rules of previewStateFromBedrock, for native states no row lists: a property that
// Java does not keep is set to the value the rows use, and Bedrock-only blocks read as stand-ins.
std::optional<std::string> normalizedPreviewStateFromBedrock(const BedrockStateMap& map,
                                                             std::string_view bedrock, bool water);

}  // namespace Tessaria
