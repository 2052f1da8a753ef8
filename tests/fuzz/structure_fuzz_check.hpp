// The promise both structure-file targets check: any bytes give a structure or an error, and a
// structure holds only cells inside its size, none of them air.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria::Fuzz {

inline void checkStructure(std::string_view bytes, MinecraftModelTransfer::StructureEdition edition) {
  using namespace Tessaria;
  MinecraftModelTransfer::Source source;
  try {
    source = MinecraftModelTransfer::readStructure(bytes, edition);
  } catch (const Error&) {
    return;
  }
  const V3i size = source.size;
  require(size.x > 0 && size.y > 0 && size.z > 0, "a read structure has a positive size");
  require(size.x * size.y * size.z <= MinecraftModelTransfer::structureCellLimit,
          "a read structure stays within the cell limit");
  for (const auto [cell, state] : source.grid.blocks) {
    require(cell.x >= 0 && cell.y >= 0 && cell.z >= 0 && cell.x < size.x && cell.y < size.y &&
                cell.z < size.z,
            "every block lies inside the size");
    require(!isGridAir(state), "no block is air");
    require(!source.air.contains(cell), "no cell is both a block and air");
  }
}

}  // namespace Tessaria::Fuzz

