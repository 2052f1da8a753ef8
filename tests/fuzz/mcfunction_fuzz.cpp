// Function files: read into a grid within the block limit, or refused with the program's errors
// (a line's reason, the visit budget, SNBT, NBT and export checks).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/mesh/minecraft_function_block_importer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  constexpr std::int64_t blockLimit = 4096;
  try {
    const BlockGrid grid = MinecraftFunctionBlockImporter::importGrid(
        std::string_view(reinterpret_cast<const char*>(data), size), blockLimit, 0, true, 65536);
    Fuzz::require(static_cast<std::int64_t>(grid.blocks.size()) <= blockLimit,
                  "the grid stays within the block limit");
    for (const auto [cell, entity] : grid.blockEntities) {
      Fuzz::require(grid.blocks.contains(cell), "block entities sit on blocks");
    }
  } catch (const Error&) {
  }
  return 0;
}
