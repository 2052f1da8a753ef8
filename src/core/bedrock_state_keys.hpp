// The Bedrock state keys of every block id of game version 1.26.50 (the per-block part of the
// built-in Bedrock block-state schema; allowed values and value types are keyed by state key
// elsewhere), compiled in, and the shelf test that is asked of it.
#pragma once

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Tessaria {

using BedrockStateKeySet = std::unordered_set<std::string_view>;

// Full namespaced id ("minecraft:acacia_button") to its key set; a block without states maps to
// the empty set. Built on first use from literals, read-only afterwards, safe from any thread.
// The views point at static literals.
const std::unordered_map<std::string_view, BedrockStateKeySet>& bedrockStateKeysByBlock();

// Whether the Bedrock block is a shelf: its id ends in "_shelf" (checked first, so other ids
// never build the table) and its key set holds "powered_shelf_type".
bool isShelfBlock(std::string_view bedrockID);

}  // namespace Tessaria
