// The Bedrock build of a model: its placement commands translated state by state, every state
// that cannot be exported reported at once, and the commands written in placement phases
// (ordinary blocks, stacked plants from their root, attached blocks, hanging signs from the top)
// into function bodies and one-block structures for writeBehaviorPack. Also the reduction of
// one block to a single placement, and the prepared structures of empty block-entity blocks.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "export/bedrock_commands.hpp"
#include "export/bedrock_neighbours.hpp"
#include "export/bedrock_pack_files.hpp"
#include "export/placement_commands.hpp"

namespace Tessaria::BedrockFunctionExporter {

// Command lines up to which all parts are joined into one body.
inline constexpr std::int64_t singleBodyLineLimit = 8000;
// The most bodies an export may have.
inline constexpr std::size_t bodyLimit = 1999;

struct BedrockBuild {
  std::string name;
  std::vector<FunctionBody> bodies;
  std::vector<StructureEntry> structures;
};

// Builds the export. Throws UnsupportedBlock ("worldError.export.entity" for data on a box,
// "worldError.export.name" for a name that is empty or has a byte outside a-z, 0-9, "_", "-",
// the report "<cells> × <reason>" of every failing state sorted by state text,
// "worldError.export.size" for 2,000 bodies or more), and what the entity conversion and the
// command writer throw; nothing is returned in part.
BedrockBuild buildCommands(const std::vector<McFunctionExporter::PlacementCommand>& commands,
                           const std::string& name, const V3i& origin, const V3i& offset,
                           const PlacementNeighbors& neighbours,
                           const PreparedStructures& prepared);

// What one block's single placement is: the text after "setblock ~0 ~0 ~0 ", "water " and the
// typed state of a block placed with water, or a prepared structure.
struct SingleCommand {
  std::string text;
  bool operator==(const SingleCommand&) const = default;
};
using SingleBlockPlacement = std::variant<SingleCommand, EmptyMarketplaceBlock>;

// The single placement of a state, or none (unknown state, refused, several lines, any error).
std::optional<SingleBlockPlacement> singleBlockPlacement(const BlockID& state);

// The block names whose one-block structures are prepared, in the order they are tried.
const std::vector<std::string_view>& preparedEmptyBlockNames();

// The prepared one-block structures by the normalised default state of their block, built once
// on first use (empty without the Java registry); read-only afterwards.
const PreparedStructures& emptyMarketplaceBlocks();

}  // namespace Tessaria::BedrockFunctionExporter
