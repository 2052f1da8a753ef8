// The detail passes of one compile, on the working state that the compile owns.
#pragma once

#include <vector>

#include "generator/building_compiler.hpp"

namespace Tessaria::BuildingCompiler {

struct CompileState {
  BuildingPlan plan;  // the bounded plan with the drawn materials; every pass reads it
  BlockGrid grid;
  BlockID supportBlock;
  std::vector<ColumnSet> floorCells;
  std::vector<std::vector<V2i>> floorPerimeters;
  ColumnSet groundCells;
  std::vector<V2i> groundPerimeter;
  ColumnSet doorColumns;
  CellSet allowedOpenings;
};

// Rectangle roofs over the plan footprint, or roofs over the top floor's cells.
void buildRoof(CompileState& state);

// Stairs between the storeys and furniture groups.
void placeStairsAndFurniture(CompileState& state, const TagResolver& tagResolver,
                             CompileRandom& random);

// Partition walls between the rooms of every floor.
void buildZonePartitions(CompileState& state);

}  // namespace Tessaria::BuildingCompiler
