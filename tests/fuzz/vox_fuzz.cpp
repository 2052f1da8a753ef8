// MagicaVoxel files: read into a grid or refused with the reader's errors; a grid never holds
// more blocks than the file has voxel records.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "importers/mesh/magica_voxel_importer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const std::vector<MagicaVoxelImporter::PaletteBlock> palette{
      {"stone", {0.5f, 0.5f, 0.5f}}, {"red_wool", {0.9f, 0.1f, 0.1f}}, {"air", {0, 0, 1}}};
  static ExactPaletteColorSearch::Cache searches;
  try {
    const BlockGrid grid = MagicaVoxelImporter::importGrid(
        std::string_view(reinterpret_cast<const char*>(data), size), palette, searches);
    Fuzz::require(grid.blocks.size() * 4 <= size, "one block per voxel record at most");
  } catch (const MagicaVoxelImporter::ImportError&) {
  } catch (const MagicaVoxelImporter::CellLimit&) {
  }
  return 0;
}
