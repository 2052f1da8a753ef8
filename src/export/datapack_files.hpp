// The side files of a Java data pack: "pack.mcmeta" and the two block tags that item frames test
// their holding blocks against, plus the label of the Java version and pack format targeted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "java/block_tables.hpp"

namespace Tessaria::McFunctionExporter {

// "Java 26.3 (data pack 121.0)".
const std::string& targetVersionLabel();

// The bytes of "pack.mcmeta": {"pack": {"description", "max_format": [121, 0], "min_format":
// [121, 0]}}, pretty-printed with sorted keys. Throws MinecraftNBTError::malformed for a
// description that is not valid UTF-8.
std::string packMcmeta(std::string_view description);

// A (path in the pack, bytes) pair.
using PackFile = std::pair<std::string, std::string>;

// The tag files "data/tessaria/tags/block/frame_support.json" and "...frame_support_wall.json" of
// the frame-support block set, in that order. Throws MinecraftNBTError::unsupported("Trägerdaten
// für Bilderrahmen fehlen.") when the set cannot be read.
std::vector<PackFile> frameSupportTags();

// One tag file: "data/tessaria/tags/block/" + name + ".json" holding {"values": [...]} compact, the
// names in byte order without duplicates; every name but "frame_support" adds the repeater and the
// comparator.
PackFile frameSupportTagFile(std::string_view name, const BlockTableSet& blocks);

// The functions that run a model of several parts one part a tick. The game stops one function
// call after maxCommandChainLength commands (65,536 by default), and a call counts the commands of
// every function it runs, so a call that ran every part would stop partway. `build` is the body of
// the function the player runs (after its own header): it runs the first part at the player and
// leaves there a marker of its own, tagged `tag` and `tag` + "+2". `steps[i]` is the body of the
// function `stepFunction(i + 2)`, scheduled a tick after the part before it: it takes one marker
// tagged for its part (the tag "+now" marks it for the call), runs the part at it, moves it on to
// the next part's tag and schedules that step, and calls itself again a tick later while other
// markers wait at its part; the last step removes the marker. Every run therefore builds whole at
// its own place, whenever it starts, also while another run builds. Part and step functions are
// named by the two callbacks (from 1). Needs at least two parts.
struct TickedParts {
  std::string build;
  std::vector<std::string> steps;
};
TickedParts partsOneATick(std::string_view tag, std::size_t parts,
                          const std::function<std::string(std::size_t)>& partFunction,
                          const std::function<std::string(std::size_t)>& stepFunction);

}  // namespace Tessaria::McFunctionExporter
