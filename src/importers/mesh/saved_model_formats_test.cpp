// A saved model exported in every format reads back where the program reads it: the archive
// through its decoder, the Java function files through the function importer.
#include <gtest/gtest.h>

#include <map>

#include "export/block_archive.hpp"
#include "export/model_packages.hpp"
#include "export/placement_commands.hpp"
#include "export/zip_test_support.hpp"
#include "importers/mesh/minecraft_function_block_importer.hpp"

namespace Tessaria {
namespace {

using TestingSupport::zipEntryText;

// True when `moved` holds exactly the blocks of `grid`, each shifted by `shift`.
void expectSameBlocks(const BlockGrid& grid, const BlockGrid& moved, const V3i& shift) {
  EXPECT_EQ(moved.blocks.size(), grid.blocks.size());
  for (const auto [cell, id] : grid.blocks) {
    const BlockID* found = moved.blocks.find(V3i{cell.x + shift.x, cell.y + shift.y, cell.z + shift.z});
    ASSERT_NE(found, nullptr) << cell.x << "," << cell.y << "," << cell.z;
    EXPECT_EQ(*found, id);
  }
}

TEST(SavedModelFormatsTest, EveryFormatReadsBackIntoTheSameGrid) {
  BlockGrid grid;
  grid.fill({10, 64, -5}, {14, 65, -2}, BlockID("minecraft:stone"));
  grid.setBlock({11, 66, -3}, BlockID("minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]"));
  grid.setBlock({13, 66, -4}, BlockID("minecraft:oak_planks"));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "Castle.glb";
  const auto encoded =
      BlockArchiveCodec::encodeGrid(grid, metadata, McFunctionExporter::placementCommands(grid));

  const BlockArchiveCodec::Archive decoded = BlockArchiveCodec::decodeArchive(encoded.data);
  expectSameBlocks(grid, BlockArchiveCodec::expandForExport(decoded), {0, 0, 0});

  std::map<std::string, std::string> written;
  ASSERT_TRUE(ModelExportService::exportAllFormats(
      decoded, "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "Castle",
      [&](const std::string& folder, const std::string&, const std::string& data) {
        written[folder] = data;
      }));
  // Relative commands start at the anchor (middle of x, lowest y and z), two cells further south.
  const V3i shift{0 - 12, 0 - 64, 2 + 5};
  const std::string parts = "data/tessaria/function/models/3f2504e0-4f89-11d3-9a0c-0305e82c3301/parts/";
  for (const auto& [folder, entry] :
       std::vector<std::pair<std::string, std::string>>{{"Java-MCFunction", "castle.mcfunction"},
                                                        {"Java-Datapack", parts + "part_001.mcfunction"}}) {
    SCOPED_TRACE(folder);
    expectSameBlocks(grid, MinecraftFunctionBlockImporter::importGrid(zipEntryText(written[folder], entry)),
                     shift);
  }
  EXPECT_EQ(written.size(), 5U);
}

}  // namespace
}  // namespace Tessaria
