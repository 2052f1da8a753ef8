// Connection states of fences, panes, bars and walls, derived from the neighbouring cells through
// the fence, bars and wall connection tables. Each operation reads the process-wide table; the
// overloads taking a table use that one instead, and those taking NeighbourStates read the cells
// and tables through it (so that a run over a grid reads each state once).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "java/neighbour_states.hpp"

namespace Tessaria {

// Whether the fence-like block of `sourceState` joins the neighbour block lying in `direction`
// ("north", "east", "south", "west") from it. False without a fence table.
bool fenceConnects(std::string_view sourceState, std::string_view neighbourState,
                   std::string_view direction);
bool fenceConnects(std::string_view sourceState, std::string_view neighbourState,
                   std::string_view direction,
                   const std::optional<MinecraftFenceConnections::Table>& table);

// Whether a pane or bars block joins the neighbour block lying in `direction` from it. False
// without a bars table.
bool barsConnects(std::string_view neighbourState, std::string_view direction);
bool barsConnects(std::string_view neighbourState, std::string_view direction,
                  const std::optional<MinecraftBarsConnections::Table>& table);
// The same for the block in the cell next to a pane, lying in `direction` from it.
bool barsConnects(const V3i& neighbourCell, std::string_view direction,
                  JavaNeighbourRules::NeighbourStates& states);

// The neighbour's part of fenceConnects and barsConnects: the connection mask of its state; none
// without a table, without an entry for its block, or when the state carries a property or value
// that the entry does not list.
std::optional<std::int64_t> fenceNeighbourMask(
    std::string_view neighbourState, const std::optional<MinecraftFenceConnections::Table>& table);
std::optional<std::int64_t> barsNeighbourMask(
    std::string_view neighbourState, const std::optional<MinecraftBarsConnections::Table>& table);

// The fence state with each missing side filled in from the grid's blocks, and "waterlogged"
// added when missing.
std::string connectedFenceState(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string connectedFenceState(std::string_view state, const V3i& position, const BlockGrid& grid,
                                const std::optional<MinecraftFenceConnections::Table>& table);
std::string connectedFenceState(std::string_view state, const V3i& position,
                                JavaNeighbourRules::NeighbourStates& states);

// True unless the properties hold "up" and all four sides with "none", "low" or "tall".
bool wallSidesNeedUpgrade(const BlockStateProperties& properties);

// The wall bits of one state (sides it accepts, tall sides and post it forces when above a wall);
// 0 for an absent state or a block without an entry.
std::int64_t wallConnectionMask(std::optional<std::string_view> state);
std::int64_t wallConnectionMask(std::optional<std::string_view> state,
                                const TessariaWallConnections::Table& table);

// The wall state with its sides and post filled in from the side cells and the cell above; the
// state itself when its sides and post are already complete.
std::string connectedWallState(std::string_view state, const V3i& position, const BlockGrid& grid);
std::string connectedWallState(std::string_view state, const V3i& position, const BlockGrid& grid,
                               const TessariaWallConnections::Table& table);
std::string connectedWallState(std::string_view state, const V3i& position,
                               JavaNeighbourRules::NeighbourStates& states);

// connectedWallState reading every cell from `neighbours` when given, else from `fallback` (the
// other map is then not consulted).
std::string connectedWallStateWith(std::string_view state, std::int64_t x, std::int64_t y,
                                   std::int64_t z, const CellMap<BlockID>* neighbours,
                                   const CellMap<BlockID>& fallback);
std::string connectedWallStateWith(std::string_view state, std::int64_t x, std::int64_t y,
                                   std::int64_t z, const CellMap<BlockID>* neighbours,
                                   const CellMap<BlockID>& fallback,
                                   const TessariaWallConnections::Table& table);

}  // namespace Tessaria
