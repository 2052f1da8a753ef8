// One placement command as one line of Java function text (`fill`, `setblock` with its block-entity
// data, or a guarded `summon` of an item frame), and the checks of state and coordinates that run
// before any line is written. Errors are MinecraftNBTError values with fixed German messages, the
// localised frame, click-action and line-break messages, or `malformed`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "export/placement_commands.hpp"

namespace Tessaria::McFunctionExporter {

// The settings of one Java export; every field is set by the caller.
struct ExportOptions {
  // Item frames test their holding block against the pack's own block tags (which the pack must
  // then carry); otherwise they only test that it is not air.
  bool usesFrameSupportTags = false;
  // Coordinates written relative to the executing position ("~" notation): c - anchor + offset.
  bool relative = false;
  V3i anchor;
  V3i relativeOffset;
  // Lines of one function file, 5 to 64,000.
  std::int64_t maxLinesPerFile = 64000;
  // Stem of the function file names.
  std::string baseFilename;

  bool operator==(const ExportOptions&) const = default;
};

// The state text to write for a state, checked against the Java 26.3 registry: "minecraft:" put in
// front, "preview_" properties dropped, the other keys in the given order; for an item frame its
// block name. Throws for a missing registry or frame catalogue, more than one "[" or "]", a line
// break, a frame with "preview_bedrock_frame_unknown", and every state the registry refuses.
std::string validateBlockState(std::string_view state);

// Throws for a box whose max is below its min, a coordinate outside the signed 32-bit range (also
// after the relative shift), and block-entity data on a box.
void validateCommandBounds(const PlacementCommand& command, const ExportOptions& options);

// The command's line, without a line break: `stateText` is what validateBlockState gave for the
// command's state (not used for frames). Block-entity data is placed only when it passes
// checkPlaceableBlockEntity, its SNBT escapes every control character, and the finished line is
// checked for line breaks. validateCommandBounds and validateBlockState must have passed.
std::string commandLine(const ExportOptions& options, std::string_view stateText,
                        const PlacementCommand& command);

// "fill x1 y1 z1 x2 y2 z2 <state>", each coordinate "~"-prefixed and shifted in relative mode.
std::string fillCommand(const V3i& min, const V3i& max, std::string_view stateText,
                        const ExportOptions& options);
// "setblock x y z <state>", the same way.
std::string setblockCommand(const V3i& cell, std::string_view stateText,
                            const ExportOptions& options);

}  // namespace Tessaria::McFunctionExporter
