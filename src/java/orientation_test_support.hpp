// Small grid builders shared by the tests of the Java neighbour rules.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/block_grid.hpp"

namespace Tessaria::TestingSupport {

struct PlacedBlock {
  V3i position;
  std::string_view state;
};

inline BlockGrid gridOf(std::initializer_list<PlacedBlock> blocks) {
  BlockGrid grid;
  for (const PlacedBlock& block : blocks)
    grid.setBlock(block.position, BlockID::fromRaw(block.state));
  return grid;
}

// The state at a cell, "" when empty.
inline std::string stateIn(const BlockGrid& grid, const V3i& position) {
  const BlockID* id = grid.blocks.find(position);
  return id == nullptr ? std::string() : id->raw();
}

}  // namespace Tessaria::TestingSupport
