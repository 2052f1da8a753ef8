// How one Java block state is placed in Bedrock: its Bedrock state, whether it needs water in its
// second layer, whether placing the Java state back restores the cell and whether it may be
// exported at all. Strict: a state translates only when the Bedrock tables answer unambiguously
// and every piece of data the Bedrock block would hold (block-entity data, neighbour-dependent
// properties, Bedrock-only facts kept in preview markers) is reproduced or known to be default.
// Everything else is refused with a reason that tells the user what to change.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/banners.hpp"
#include "blockentities/signs.hpp"
#include "core/block_entity_data.hpp"
#include "core/block_id.hpp"
#include "export/bedrock_neighbours.hpp"

namespace Tessaria::BedrockFunctionExporter {

// The entity of one cell as the Bedrock export writes it: a sign's text or a banner's patterns
// (at most one of the two); neither for blocks whose data was only checked.
struct BedrockCellEntity {
  std::optional<BedrockSign> sign;
  std::optional<BedrockBanner> banner;
  bool operator==(const BedrockCellEntity&) const = default;
};

// Whether the Java data of one cell can be carried into Bedrock: signs and banners are converted,
// every other block's data must hold nothing the Bedrock block would lose. Throws
// UnsupportedBlock (test blocks, data that cannot be reproduced) or MinecraftNBTError (moving
// blocks; the families' own errors).
BedrockCellEntity bedrockBlockEntity(const MinecraftBlockEntityData& blockEntity,
                                     std::string_view block);

// The Bedrock form of `state` (exactly as the grid holds it), with the cell's data when the
// state is a single cell with data and the neighbour facts of the whole grid. Throws
// UnsupportedBlock (a refusal naming the state) or MinecraftNBTError (a rejection); pure.
BedrockStateMap::Entry translateJavaToBedrock(const BlockID& state,
                                              const std::optional<MinecraftBlockEntityData>& entity,
                                              const PlacementNeighbors& neighbours);

// The block a Java test block is placed as in Bedrock, which has none: concrete coloured by its
// mode ("start" blue, "accept" green, "fail" red, "log" yellow, any other purple; a test block
// without a mode is in "start"). None for every other block.
std::optional<BlockID> bedrockTestBlockStandIn(std::string_view state);

// True when no property key begins with "preview_".
bool hasNoPreviewProperties(const BlockStateProperties& properties);

}  // namespace Tessaria::BedrockFunctionExporter
