#include <gtest/gtest.h>

#include <string>

#include "catalog/palette_lists.hpp"
#include "export/model_packages.hpp"
#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria {
namespace {

// A conversion may use every block of the complete palette, test blocks among them; Bedrock has
// none, so the export places them as concrete and the stand-ins name what was placed.
TEST(BedrockExportOfTheCompletePalette, TestBlocksArePlacedAsConcreteAndListed) {
  BlockGrid grid;
  std::int64_t x = 0;
  for (const std::string& id : completePaletteBlockIDs()) {
    grid.setBlock({x, 0, 0}, BlockID(id));
    x += 2;
  }
  ASSERT_TRUE(grid.blocks.contains({0, 0, 0}));
  std::string text;
  ASSERT_NO_THROW({
    const auto build = ModelExportService::makeBedrockFunctions(grid, "palette", nullptr, {});
    for (const auto& body : build.bodies) text += body.bytes;
  });
  EXPECT_EQ(text.find("test_block"), std::string::npos);

  const auto standIns = MinecraftModelTransfer::bedrockExportStandIns(grid);
  ASSERT_EQ(standIns.size(), 1u);
  EXPECT_EQ(standIns.front().first.raw(), "minecraft:test_block");
  EXPECT_EQ(standIns.front().second.raw(), "minecraft:blue_concrete");  // no mode: "start"
  EXPECT_NE(text.find("minecraft:blue_concrete"), std::string::npos);
}

}  // namespace
}  // namespace Tessaria
