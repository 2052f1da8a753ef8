// Completion rules for blocks that fill two cells whose states must agree: doors and two-block
// plants (a lower and an upper "half") and beds (a "foot" and a "head" part). The overloads taking
// NeighbourStates (over the grid's blocks) read the neighbours through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/block_grid.hpp"
#include "core/geometry.hpp"
#include "java/neighbour_states.hpp"

namespace Tessaria::BlockStateAutoOrienter {

// The two states of a pair: the anchor cell's (lower half or foot) and the partner cell's.
using PairStates = std::pair<std::string, std::string>;

// Tall grass, large ferns, tall flowers, tall seagrass, small dripleaf, pitcher plants, and
// pitcher crops that carry a "half" or have grown past age 2.
bool isDoublePlant(std::string_view state);

// The cell of the pair's lower half for a door or plant cell.
V3i lowerHalfPosition(std::string_view state, const V3i& position, const BlockGrid& grid);

// A door's facing: that of a same door beside it, else outward on a face of the grid's bounds,
// else from the supports around it.
std::int64_t doorFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid);
std::int64_t doorFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid,
                             JavaNeighbourRules::NeighbourStates& states);

// Lower and upper state of the door whose lower half is at `lowerPosition`.
PairStates doorHalves(std::string_view state, const V3i& lowerPosition, const BlockGrid& grid);
PairStates doorHalves(std::string_view state, const V3i& lowerPosition, const BlockGrid& grid,
                      JavaNeighbourRules::NeighbourStates& states);

// A bed's facing: its own, a same bed's beside it, else along the grid's longer horizontal side.
std::int64_t bedFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid);
std::int64_t bedFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid,
                            JavaNeighbourRules::NeighbourStates& states);

// The foot cell of the bed that the cell belongs to.
V3i bedFootPosition(std::string_view state, const V3i& position, std::int64_t facingIndex,
                    const BlockGrid& grid);

// Foot and head state of the bed whose foot is at `footPosition`.
PairStates bedParts(std::string_view state, const V3i& footPosition, std::int64_t facingIndex,
                    const BlockGrid& grid);

// Lower and upper state of the two-block plant whose lower half is at `lowerPosition`.
PairStates doublePlantHalves(std::string_view state, const V3i& lowerPosition,
                             const BlockGrid& grid);

// Writes one half of a pair: fills an empty cell, or completes a cell of the same block whose
// `pairKey` value does not disagree; any other cell is left as it is.
void placeTwoBlockHalf(std::string_view state, const V3i& position, std::string_view pairKey,
                       BlockGrid& grid);

}  // namespace Tessaria::BlockStateAutoOrienter
