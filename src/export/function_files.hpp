// A model's placement commands as numbered Java function files (.mcfunction text): every command
// and state checked, oversized boxes split, item frames after all blocks, the lines spread over
// files of at most `maxLinesPerFile` lines behind a fixed header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/geometry.hpp"
#include "export/java_commands.hpp"
#include "export/placement_commands.hpp"

namespace Tessaria::McFunctionExporter {

// One function file.
struct ExportedFile {
  // With the ".mcfunction" extension, no folder.
  std::string filename;
  // The lines joined by "\n", ending with "\n".
  std::string contents;
  // Lines in `contents`, header lines included.
  std::int64_t lineCount = 0;
  // Command lines in this file.
  std::int64_t commandCount = 0;

  bool operator==(const ExportedFile&) const = default;
};

// The result of one export; usedFillCommands + usedSetblockCommands = totalCommands.
struct ExportPackage {
  std::vector<ExportedFile> files;
  std::int64_t totalBlocks = 0;
  std::int64_t totalCommands = 0;
  std::int64_t usedFillCommands = 0;
  std::int64_t usedSetblockCommands = 0;

  bool operator==(const ExportPackage&) const = default;
};

// "# Tessaria Export", "# blocks: N", "# bounds: min=x,y,z max=x,y,z" when the bounds are not
// empty, and "# part p / n" when there are several parts.
std::vector<std::string> headerLines(std::int64_t blockCount, const AABBInt& bounds,
                                     std::int64_t part, std::int64_t parts);

// The line written into every file of an export that places block-entity data.
inline constexpr std::string_view dataVersionLine = "# tessaria-data-version: 5023";

// The function files of the commands. Checks, in this order, that the block count matches the
// commands, the line limit (5 to 64,000), that exports with block-entity data allow six lines per
// file, then every command's bounds and state (each distinct state once), then every line.
// Throws MinecraftNBTError or the errors of the command checks; nothing is returned then.
ExportPackage exportCommands(const std::vector<PlacementCommand>& commands, std::int64_t blockCount,
                             const AABBInt& bounds, const ExportOptions& options);

// exportCommands of the grid's placement commands, its cell count and its bounds, after checking
// that every block-entity entry sits on a block (else MinecraftNBTError::malformed).
ExportPackage exportForWorld(const BlockGrid& grid, const ExportOptions& options);

}  // namespace Tessaria::McFunctionExporter
