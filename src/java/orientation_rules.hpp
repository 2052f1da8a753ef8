// Completion rules for blocks whose state depends on their neighbours but that change only their
// own cell: stairs, buttons, wall torches, fence gates, walls, bars and panes, and the neighbour
// tests that the two-block rules share. Each rule only adds properties a state lacks. The overloads
// taking NeighbourStates read the cells through it, so that a run over a grid reads each state
// once; the others read the grid's blocks directly and the process-wide tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_grid.hpp"
#include "core/geometry.hpp"
#include "java/neighbour_states.hpp"

namespace Tessaria::BlockStateAutoOrienter {

// "north" 0, "east" 1, "south" 2, "west" 3 (exact text); anything else 4 (no direction).
std::int64_t horizontalDirectionIndex(std::string_view text) noexcept;

// Whether a neighbouring block holds stairs, buttons, wall torches and doors: plain text tests on
// the short name (the exact air names, stairs, buttons, fluids, thin and decorative blocks are no
// support).
bool isAttachmentSupport(std::string_view state);

// The first direction (north, east, south, west) whose neighbour is a support; 4 when none is.
std::int64_t firstSupportDirection(const V3i& position, const BlockGrid& grid);
std::int64_t firstSupportDirection(const V3i& position,
                                   JavaNeighbourRules::NeighbourStates& states);

// The horizontal "facing" of the first neighbour (in direction order) that is the same block.
std::optional<std::string> sameBlockNeighbourFacing(std::string_view state, const V3i& position,
                                                    const BlockGrid& grid);
// The same search answering the direction index, or 4.
std::int64_t sameBlockNeighbourFacingIndex(std::string_view state, const V3i& position,
                                           const BlockGrid& grid);
std::int64_t sameBlockNeighbourFacingIndex(std::string_view state, const V3i& position,
                                           JavaNeighbourRules::NeighbourStates& states);

// Each answers the completed state text, or the input itself when nothing was missing.
std::string orientStairs(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string orientButton(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string orientWallTorch(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string orientFenceGate(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string orientWall(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string orientBars(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string orientStairs(std::string_view state, const V3i& position,
                         JavaNeighbourRules::NeighbourStates& states);
std::string orientButton(std::string_view state, const V3i& position,
                         JavaNeighbourRules::NeighbourStates& states);
std::string orientWallTorch(std::string_view state, const V3i& position,
                            JavaNeighbourRules::NeighbourStates& states);
std::string orientFenceGate(std::string_view state, const V3i& position,
                            JavaNeighbourRules::NeighbourStates& states);
std::string orientWall(std::string_view state, const V3i& position,
                       JavaNeighbourRules::NeighbourStates& states);
std::string orientBars(std::string_view state, const V3i& position,
                       JavaNeighbourRules::NeighbourStates& states);

// Whether a neighbour makes a fence gate turn along it: fences, gates and walls.
bool joinsFenceGate(std::string_view state);

// 2 ("south") when a gate-joining block lies east or west, else 3 ("west") when one lies north
// or south, else 2.
std::int64_t fenceGateFacingIndex(const V3i& position, const BlockGrid& grid);
std::int64_t fenceGateFacingIndex(const V3i& position, JavaNeighbourRules::NeighbourStates& states);

// Whether a wall flanks the gate across its facing axis (the gate then sits lowered in the wall).
bool fenceGateInWall(const V3i& position, std::int64_t facingIndex, const BlockGrid& grid);
bool fenceGateInWall(const V3i& position, std::int64_t facingIndex,
                     JavaNeighbourRules::NeighbourStates& states);

}  // namespace Tessaria::BlockStateAutoOrienter
