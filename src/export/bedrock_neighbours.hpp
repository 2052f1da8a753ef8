// The facts about neighbouring cells that placing a grid in Bedrock needs before any block is
// translated: which two-part blocks found their partner, which blocks have their support or
// continuation, and which arrangements the game would join or derive differently. The facts are
// kept per state text, so that a translation done once per distinct state can use them.
#pragma once

#include <unordered_set>

#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"

namespace Tessaria::BedrockFunctionExporter {

using StateSet = std::unordered_set<BlockID>;

struct PlacementNeighbors {
  // States all of whose cells found the partner, support or continuation their family needs.
  StateSet matched;
  // Vine and scaffolding states whose stored face disagrees with the cell above or below.
  StateSet inconsistentPlantGeometry;
  // Every chest half whose partner was found: whether the partner is waterlogged (no entry when
  // the partner has no "waterlogged").
  CellMap<bool> chestPartnerWater;
  // Cells of extended sticky pistons with a block of the grid in front of their head.
  CellSet stickyNeighborsInModel;
  // Chest states that would join wrongly or not at all in Bedrock.
  StateSet conflictingChests;
  // Campfire states whose "signal_fire" disagrees with the block below.
  StateSet inconsistentCampfires;
  // Repeater states whose "locked" disagrees with their side neighbours.
  StateSet inconsistentRepeaterLocks;
  // Plant and cave-vine tip states with more of the same plant in their growth direction.
  StateSet joinedVineTips;
};

// One pass over the grid's cells. Never fails: a cell that cannot be judged (unknown state,
// missing tables) counts as failed for its family, and a state is matched only when none of its
// cells failed.
PlacementNeighbors placementNeighbors(const BlockGrid& grid);

// The cell's state, or "minecraft:air" for an empty cell.
BlockID blockOrAir(const BlockGrid& grid, const V3i& cell);

}  // namespace Tessaria::BedrockFunctionExporter
