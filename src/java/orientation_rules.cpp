/*
 * Fills in the missing properties of blocks whose state depends on the cells around them: stairs,
 * buttons, wall torches, fence gates, walls and bars. Each orienting rule parses the state, adds
 * values found through the neighbour lookups, then adds fixed defaults, and returns a new text.
 * Values already given are kept. The lookup object is handed from rule to helper, and the
 * overloads taking a grid make one for a single call. Nothing here writes to the grid.
 */
#include "java/orientation_rules.hpp"

#include <array>

#include "java/connections.hpp"
#include "java/orientation_names.hpp"

namespace Tessaria::BlockStateAutoOrienter {

using JavaNeighbourRules::addMissing;
using JavaNeighbourRules::contains;
using JavaNeighbourRules::horizontalDirections;
using JavaNeighbourRules::neighbourCell;
using JavaNeighbourRules::NeighbourStates;
using JavaNeighbourRules::noDirection;
using JavaNeighbourRules::offsetCell;
using JavaNeighbourRules::resultText;

namespace {

// Matched at the end of the name. The leading underscore matters: oak_trapdoor does not end in
// _door, so it needs its own entry.
constexpr std::array<std::string_view, 14> nonSupportSuffixes{
    "_door", "_trapdoor",     "_button", "_fence_gate", "_pressure_plate", "_carpet", "_pane",
    "_sign", "_hanging_sign", "_banner", "_sapling",    "_roots",          "_coral",  "_coral_fan"};

// Matched anywhere in the name, so torch also rules out redstone_wall_torch.
constexpr std::array<std::string_view, 5> nonSupportParts{"torch", "rail", "flower", "grass",
                                                          "vine"};

std::string_view directionName(std::int64_t index) {
  return horizontalDirections[static_cast<std::size_t>(index)].name;
}

// Turns the direction of a support into the direction facing away from it: 1, east, becomes 3,
// west. The index is not checked, so noDirection must be ruled out first.
std::int64_t oppositeDirection(std::int64_t index) {
  return horizontalDirections[static_cast<std::size_t>(index)].opposite;
}

// A rule over the grid's own blocks and the process-wide tables.
std::string onGrid(std::string (*rule)(std::string_view, const V3i&, NeighbourStates&),
                   std::string_view state, const V3i& position, const BlockGrid& grid) {
  NeighbourStates states(grid.blocks);
  return rule(state, position, states);
}

}  // namespace

std::int64_t horizontalDirectionIndex(std::string_view text) noexcept {
  return JavaNeighbourRules::directionIndex(text);
}

// Judges by name alone and works by exclusion: a block that matches none of the tests counts as a
// support, including one with an unfamiliar name.
bool isAttachmentSupport(std::string_view state) {
  if (isAirBlockName(state)) return false;
  std::string buffer;
  const std::string_view name = JavaNeighbourRules::shortName(state, buffer);
  if (name.ends_with("_stairs") || name.ends_with("_button")) return false;
  if (name == "water" || name == "lava" || name == "bubble_column") return false;
  for (std::string_view suffix : nonSupportSuffixes) {
    if (name.ends_with(suffix)) return false;
  }
  for (std::string_view part : nonSupportParts) {
    if (contains(name, part)) return false;
  }
  return true;
}

// Searches north, east, south, west and stops at the first hit, so supports to the east and south
// give 1. The order is part of the result, and noDirection means that no side matched.
std::int64_t firstSupportDirection(const V3i& position,
                                   JavaNeighbourRules::NeighbourStates& states) {
  for (std::int64_t d = 0; d < 4; ++d) {
    if (states.isAttachmentSupport(neighbourCell(position, d))) return d;
  }
  return noDirection;
}

std::int64_t firstSupportDirection(const V3i& position, const BlockGrid& grid) {
  NeighbourStates states(grid.blocks);
  return firstSupportDirection(position, states);
}

std::int64_t sameBlockNeighbourFacingIndex(std::string_view state, const V3i& position,
                                           JavaNeighbourRules::NeighbourStates& states) {
  // Taken once before the loop, as the name to match is the same for the four neighbours.
  const JavaNeighbourRules::BlockNameView name = JavaNeighbourRules::blockNameView(state);
  for (std::int64_t d = 0; d < 4; ++d) {
    const V3i cell = neighbourCell(position, d);
    if (!(states.blockName(cell) == name)) continue;
    const std::int64_t index = states.facingIndex(cell);
    // A neighbour of the same block without a usable facing does not end the search. If the north
    // one has none and the east one faces south, the result is 2.
    if (index < noDirection) return index;
  }
  return noDirection;
}

std::int64_t sameBlockNeighbourFacingIndex(std::string_view state, const V3i& position,
                                           const BlockGrid& grid) {
  NeighbourStates states(grid.blocks);
  return sameBlockNeighbourFacingIndex(state, position, states);
}

std::optional<std::string> sameBlockNeighbourFacing(std::string_view state, const V3i& position,
                                                    const BlockGrid& grid) {
  const std::int64_t index = sameBlockNeighbourFacingIndex(state, position, grid);
  if (index == noDirection) return std::nullopt;
  return std::string(directionName(index));
}

std::string orientStairs(std::string_view state, const V3i& position, NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  // A given facing returns the text untouched, so half, shape and waterlogged are not filled in
  // either.
  if (properties.contains("facing")) return std::string(state);
  std::int64_t facing = sameBlockNeighbourFacingIndex(state, position, states);
  // Stairs take the direction of the support itself, not its opposite: a support to the west gives
  // facing=west. The same block beside them has priority over supports.
  if (facing == noDirection) facing = firstSupportDirection(position, states);
  // With no support at all the stair keeps the game's default facing.
  properties.emplace("facing", facing == noDirection ? "north" : directionName(facing));
  addMissing(properties, "half", "bottom");
  addMissing(properties, "shape", "straight");
  addMissing(properties, "waterlogged", "false");
  return resultText(state, properties);
}

std::string orientButton(std::string_view state, const V3i& position, NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  // Both keys are needed to skip the work; a button with just one of them is completed.
  if (properties.contains("facing") && properties.contains("face")) return std::string(state);
  const std::int64_t support = firstSupportDirection(position, states);
  if (support < noDirection) {
    // A wall button, like a wall torch, faces away from the block it is mounted on.
    addMissing(properties, "face", "wall");
    // A given face is kept even here, but a missing facing still comes from the wall support: with
    // the support to the north it becomes south.
    addMissing(properties, "facing", directionName(oppositeDirection(support)));
  } else {
    // Reached when no side offers support. Floor is also the answer when there is nothing above or
    // below; ceiling needs a support above and none below.
    std::string_view face = "floor";
    if (!states.isAttachmentSupport(offsetCell(position, 0, -1, 0)) &&
        states.isAttachmentSupport(offsetCell(position, 0, 1, 0))) {
      face = "ceiling";
    }
    addMissing(properties, "face", face);
    addMissing(properties, "facing", "north");
  }
  addMissing(properties, "powered", "false");
  return resultText(state, properties);
}

std::string orientWallTorch(std::string_view state, const V3i& position, NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  if (properties.contains("facing")) return std::string(state);
  const std::int64_t support = firstSupportDirection(position, states);
  // Without a support the torch faces east; with one to the north it faces south.
  properties.emplace("facing",
                     support == noDirection ? "east" : directionName(oppositeDirection(support)));
  return resultText(state, properties);
}

bool joinsFenceGate(std::string_view state) {
  if (isAirBlockName(state)) return false;
  std::string buffer;
  const std::string_view name = JavaNeighbourRules::shortName(state, buffer);
  return name.ends_with("_fence") || name.ends_with("_fence_gate") || name.ends_with("_wall");
}

// Neighbours along x are tested first and give 2, so they win where both axes have something to
// join. Neighbours along z alone give 3, and an isolated gate gets 2.
std::int64_t fenceGateFacingIndex(const V3i& position, NeighbourStates& states) {
  const bool eastWest = states.joinsFenceGate(offsetCell(position, 1, 0, 0)) ||
                        states.joinsFenceGate(offsetCell(position, -1, 0, 0));
  if (eastWest) return 2;
  const bool northSouth = states.joinsFenceGate(offsetCell(position, 0, 0, -1)) ||
                          states.joinsFenceGate(offsetCell(position, 0, 0, 1));
  return northSouth ? 3 : 2;
}

std::int64_t fenceGateFacingIndex(const V3i& position, const BlockGrid& grid) {
  NeighbourStates states(grid.blocks);
  return fenceGateFacingIndex(position, states);
}

bool fenceGateInWall(const V3i& position, std::int64_t facingIndex, NeighbourStates& states) {
  // A gate facing east or west has its ends at z -1 and z 1; otherwise they are at x -1 and x 1. A
  // wall at one end is enough.
  const bool acrossZ = facingIndex == 1 || facingIndex == 3;
  const V3i first = acrossZ ? offsetCell(position, 0, 0, -1) : offsetCell(position, 1, 0, 0);
  const V3i second = acrossZ ? offsetCell(position, 0, 0, 1) : offsetCell(position, -1, 0, 0);
  return states.isWall(first) || states.isWall(second);
}

bool fenceGateInWall(const V3i& position, std::int64_t facingIndex, const BlockGrid& grid) {
  NeighbourStates states(grid.blocks);
  return fenceGateInWall(position, facingIndex, states);
}

std::string orientFenceGate(std::string_view state, const V3i& position, NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  addMissing(properties, "facing", directionName(fenceGateFacingIndex(position, states)));
  addMissing(properties, "open", "false");
  addMissing(properties, "powered", "false");
  // This has to follow the facing, since the facing decides which two cells are tested and the
  // lookup relies on the entry being there.
  if (!properties.contains("in_wall")) {
    std::int64_t facing = JavaNeighbourRules::directionIndex(properties.find("facing")->second);
    // A given facing that is not a direction stays in the text, but the wall test uses south in
    // its place.
    if (facing == noDirection) facing = 2;
    properties.emplace("in_wall", fenceGateInWall(position, facing, states) ? "true" : "false");
  }
  return resultText(state, properties);
}

std::string orientWall(std::string_view state, const V3i& position, NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  const std::string connected = connectedWallState(state, position, states);
  // The connected state only fills gaps, so a side given in the original text outranks the one
  // worked out from the neighbours.
  for (auto& [key, value] : parseBlockStateProperties(connected)) {
    addMissing(properties, key, value);
  }
  // Added after the merge so that a waterlogged value from the connected state would be kept.
  addMissing(properties, "waterlogged", "false");
  return resultText(state, properties);
}

std::string orientBars(std::string_view state, const V3i& position, NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  for (std::int64_t d = 0; d < 4; ++d) {
    // The direction names double as property keys, so one name serves the lookup, the connection
    // test and the new entry. A side already given is kept and its neighbour is not read.
    const std::string_view name = directionName(d);
    if (properties.contains(name)) continue;
    const bool joined = barsConnects(neighbourCell(position, d), name, states);
    properties.emplace(name, joined ? "true" : "false");
  }
  addMissing(properties, "waterlogged", "false");
  return resultText(state, properties);
}

std::string orientStairs(std::string_view state, const V3i& position, const BlockGrid& grid) {
  // The rule's name is overloaded; the parameter type of onGrid selects the version taking
  // NeighbourStates, so this does not call itself. The forwarders below work the same way.
  return onGrid(&orientStairs, state, position, grid);
}

std::string orientButton(std::string_view state, const V3i& position, const BlockGrid& grid) {
  return onGrid(&orientButton, state, position, grid);
}

std::string orientWallTorch(std::string_view state, const V3i& position, const BlockGrid& grid) {
  return onGrid(&orientWallTorch, state, position, grid);
}

std::string orientFenceGate(std::string_view state, const V3i& position, const BlockGrid& grid) {
  return onGrid(&orientFenceGate, state, position, grid);
}

std::string orientWall(std::string_view state, const V3i& position, const BlockGrid& grid) {
  return onGrid(&orientWall, state, position, grid);
}

std::string orientBars(std::string_view state, const V3i& position, const BlockGrid& grid) {
  return onGrid(&orientBars, state, position, grid);
}

}  // namespace Tessaria::BlockStateAutoOrienter
