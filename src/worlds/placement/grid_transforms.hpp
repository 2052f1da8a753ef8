// The three transforms every placed form of a model is made of: moving a grid, turning it by
// quarter turns about the vertical axis (block states and block entities turn with it), and its
// visible shell, which the preview draws while the model is being moved.
#pragma once

#include <cstdint>

#include "core/block_grid.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

// Recomputes the grid's bounds tightly from its cells (the empty box without cells) and clears
// the loose-bounds flag.
void tightenBounds(BlockGrid& grid);

// The grid moved by `offset`, block entities with their cells; bounds tight. A zero offset returns
// the grid unchanged, loose bounds included.
BlockGrid translatedGrid(const BlockGrid& grid, const V3i& offset);

// The grid turned by `quarterTurns` (any integer; only its value modulo 4 counts) about the
// vertical axis, one turn sending (x, z) to (-z, x) up to a shift, each state turned with it and
// each block entity's turn count advanced; the result's minimum corner is (0, 0, 0). An empty grid
// or no turn returns the grid unchanged.
BlockGrid rotatedGrid(const BlockGrid& grid, std::int64_t quarterTurns);

// The cells that have at least one face neighbour outside the grid, without block entities. A
// grid without cells, or whose shell would be empty, is returned as it is.
BlockGrid visibleShell(const BlockGrid& grid);

// The shell of the model moved so that its minimum corner is the origin: what the lightweight
// placement preview shows.
BlockGrid lightweightPlacementGrid(const BlockGrid& model);

}  // namespace Tessaria
