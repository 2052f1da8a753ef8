/*
 * Turns placement commands into function files in two passes. The first checks every command and
 * state as given; the second splits and reorders the commands, renders one line for each and cuts
 * the lines into files. A StateCache is shared by both passes, so the rendering pass reuses the
 * checked texts. The result is built locally, so an error from a check leaves the caller without a
 * partial package. The header size is worked out apart from headerLines, and the two must be
 * changed together.
 */
#include "export/function_files.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "java/frames_and_banners.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria::McFunctionExporter {
namespace {

std::string coordinates(const V3i& v) {
  return std::to_string(v.x) + ',' + std::to_string(v.y) + ',' + std::to_string(v.z);
}

// Pads the number to at least three digits: part 7 gives "_part_007", part 1000 gives
// "_part_1000". The buffer holds any 64-bit value with its sign and terminator.
std::string partName(const std::string& base, std::int64_t part) {
  char number[24];
  std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(part));
  return base + "_part_" + number + ".mcfunction";
}

// The checked state texts of one export, each distinct raw state validated once.
class StateCache {
 public:
  // The reference stays valid while further states are added, since an unordered_map does not move
  // its elements when it grows. If the check throws, nothing is stored for that state.
  const std::string& text(const BlockID& id) {
    const auto found = texts_.find(id);
    if (found != texts_.end()) return found->second;
    return texts_.emplace(id, validateBlockState(id.raw())).first->second;
  }

 private:
  std::unordered_map<BlockID, std::string> texts_;
};

}  // namespace

// Gives two to four lines. addFunctionFiles counts on this: two fixed lines, one for non-empty
// bounds, one for the part number.
std::vector<std::string> headerLines(std::int64_t blockCount, const AABBInt& bounds,
                                     std::int64_t part, std::int64_t parts) {
  std::vector<std::string> lines{"# Tessaria Export", "# blocks: " + std::to_string(blockCount)};
  if (!bounds.isEmpty()) {
    lines.push_back("# bounds: min=" + coordinates(bounds.min) + " max=" + coordinates(bounds.max));
  }
  if (parts > 1) lines.push_back("# part " + std::to_string(part) + " / " + std::to_string(parts));
  return lines;
}

namespace {

// The commands as written: boxes split to the fill limit, frames last (they hang on the blocks).
std::vector<PlacementCommand> expandedCommands(const std::vector<PlacementCommand>& commands) {
  // Two passes over the input keep the given order within the blocks and within the frames. The
  // reserved size is only a starting point, as split boxes add entries.
  std::vector<PlacementCommand> expanded;
  expanded.reserve(commands.size());
  for (const PlacementCommand& command : commands) {
    if (isItemFrameState(command.blockID.raw())) continue;
    if (command.fitsFillLimit()) {
      expanded.push_back(command);
    } else {
      for (PlacementCommand& piece : command.splitToFillLimit())
        expanded.push_back(std::move(piece));
    }
  }
  for (const PlacementCommand& command : commands) {
    if (isItemFrameState(command.blockID.raw())) expanded.push_back(command);
  }
  return expanded;
}

// One function file: the header and the command lines [first, last).
ExportedFile functionFile(std::string filename, const std::vector<std::string>& header,
                          const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
  std::size_t bytes = 0;
  for (const std::string& line : header) bytes += line.size() + 1;
  for (std::size_t i = first; i < last; ++i) bytes += lines[i].size() + 1;
  ExportedFile file;
  file.filename = std::move(filename);
  file.contents.reserve(bytes);
  for (const std::string& line : header) file.contents += line + '\n';
  for (std::size_t i = first; i < last; ++i) {
    file.contents += lines[i];
    file.contents += '\n';
  }
  // Counts entries, not line breaks, so it matches the contents only while no header or command
  // line holds a "\n" of its own.
  file.lineCount = static_cast<std::int64_t>(header.size() + (last - first));
  file.commandCount = static_cast<std::int64_t>(last - first);
  return file;
}

// The command lines in files of at most the line limit, each with its header (and the data
// version line where the commands carry block entities).
void addFunctionFiles(ExportPackage& result, const std::vector<std::string>& lines,
                      std::int64_t blockCount, const AABBInt& bounds, bool hasEntities,
                      const ExportOptions& options) {
  // `h` is the header without the part line, `e` the part line plus the data version line if
  // needed. The part line is set aside even when one file results, because the number of parts
  // depends on this value. With bounds, no entities and a limit of 5, that leaves 5 - 3 - 1 = 1
  // command per file. The floor of 1 keeps the division below defined.
  const std::int64_t h = bounds.isEmpty() ? 2 : 3;
  const std::int64_t e = hasEntities ? 2 : 1;
  const auto perFile =
      static_cast<std::size_t>(std::max<std::int64_t>(1, options.maxLinesPerFile - h - e));
  // Rounds up: 10 lines at 4 per file give (10 + 3) / 4 = 3 files, the last with 2 lines.
  const std::size_t parts = (lines.size() + perFile - 1) / perFile;
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t first = part * perFile;
    const std::size_t last = std::min(lines.size(), first + perFile);
    std::vector<std::string> header = headerLines(
        blockCount, bounds, static_cast<std::int64_t>(part + 1), static_cast<std::int64_t>(parts));
    if (hasEntities) header.emplace_back(dataVersionLine);
    std::string filename = parts == 1
                               ? options.baseFilename + ".mcfunction"
                               : partName(options.baseFilename, static_cast<std::int64_t>(part + 1));
    result.files.push_back(functionFile(std::move(filename), header, lines, first, last));
  }
}

}  // namespace

ExportPackage exportCommands(const std::vector<PlacementCommand>& commands, std::int64_t blockCount,
                             const AABBInt& bounds, const ExportOptions& options) {
  // Zero blocks and an empty command list must go together. A positive count is not compared with
  // the volume of the commands; it goes into the header and totalBlocks as given.
  if (blockCount < 0 || (blockCount == 0) != commands.empty()) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.countMismatch");
  }
  // Five lines are the least that hold three header lines, the part line and one command.
  if (options.maxLinesPerFile < 5 || options.maxLinesPerFile > 64000) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.invalidLineLimit");
  }
  ExportPackage result;
  // Comes after the limit check, so an empty export with a bad limit still throws. The totals stay
  // 0.
  if (blockCount == 0) {
    result.files.push_back(ExportedFile{options.baseFilename + ".mcfunction", "# empty\n", 1, 0});
    return result;
  }
  const bool hasEntities = std::any_of(commands.begin(), commands.end(),
                                       [](const PlacementCommand& c) { return c.blockEntity; });
  if (hasEntities && options.maxLinesPerFile < 6) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.entitiesNeedSixLines");
  }

  StateCache states;
  // Runs over the commands before they are split, so an oversized box is checked as one, and the
  // first bad command stops the export before any line is rendered.
  for (const PlacementCommand& command : commands) {
    validateCommandBounds(command, options);
    states.text(command.blockID);
  }
  const std::vector<PlacementCommand> expanded = expandedCommands(commands);
  std::vector<std::string> lines;
  lines.reserve(expanded.size());
  for (const PlacementCommand& command : expanded) {
    lines.push_back(commandLine(options, states.text(command.blockID), command));
  }
  // Counted after splitting, so the totals describe the commands written, not those passed in.
  const CommandCounts counts = commandCounts(expanded);
  addFunctionFiles(result, lines, blockCount, bounds, hasEntities, options);
  result.totalBlocks = blockCount;
  result.totalCommands = counts.total;
  result.usedFillCommands = counts.fills;
  result.usedSetblockCommands = counts.setblocks;
  return result;
}

ExportPackage exportForWorld(const BlockGrid& grid, const ExportOptions& options) {
  for (const auto [cell, data] : grid.blockEntities) {
    if (!grid.blocks.contains(cell)) throw MinecraftNBTError::malformed();
  }
  return exportCommands(placementCommands(grid), static_cast<std::int64_t>(grid.blocks.size()),
                        grid.bounds, options);
}

}  // namespace Tessaria::McFunctionExporter
