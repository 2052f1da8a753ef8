// Helpers of the Bedrock export tests: grids and commands from (cell, state) lists, and the
// lines of a build with a fixed structure namespace written in.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "export/bedrock_build.hpp"
#include "export/bedrock_pack_files.hpp"

namespace Tessaria::TestingSupport {

inline constexpr std::string_view testStructureNamespace = "ts_00000000000000000000000000000000";

using BedrockCells = std::vector<std::pair<V3i, std::string>>;

inline BlockGrid bedrockGrid(const BedrockCells& cells) {
  BlockGrid grid;
  for (const auto& [cell, state] : cells) grid.setBlock(cell, BlockID(state));
  return grid;
}

// The build of a grid's merged placement commands with its own neighbour facts.
inline BedrockFunctionExporter::BedrockBuild buildGrid(const BlockGrid& grid,
                                                       const std::string& name = "model") {
  return BedrockFunctionExporter::buildCommands(McFunctionExporter::placementCommands(grid), name,
                                                {}, {},
                                                BedrockFunctionExporter::placementNeighbors(grid),
                                                {});
}

// Every line of every body, the namespace written in.
inline std::vector<std::string> buildLines(const BedrockFunctionExporter::BedrockBuild& build) {
  std::vector<std::string> lines;
  for (const BedrockFunctionExporter::FunctionBody& body : build.bodies) {
    const std::string text =
        BedrockFunctionExporter::substituteNamespace(testStructureNamespace, body);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return lines;
}

}  // namespace Tessaria::TestingSupport
