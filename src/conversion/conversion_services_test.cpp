#include "conversion/conversion_services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "catalog/catalog_test_support.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_test_support.hpp"
#include "core/task_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;
using Kind = InputSource::Kind;

// A conversion of a coloured model with the given palette ids, through the services' own reader
// table (its glTF reader gives the organic shape).
ConversionConfig paletteConversion(std::vector<std::string> paletteIDs) {
  ConversionConfig config;
  config.input = {Kind::glb, "/m/model.glb"};
  config.options.baseBlockID = paletteIDs.front();
  config.options.paletteBlockIDs = std::move(paletteIDs);
  config.targetMaxEdgeBlocks = 40;
  return config;
}

// After the preparation a conversion with the palette as the convert screens hand it over (the
// standard palette, its first block the base) finds its colour search built, and its working
// memory is mapped; a palette of other blocks or in another order still builds its own. A catalog
// without a standard palette prepares the memory alone.
TEST(ConversionServices, PrepareBuildsTheStandardPalettesSearchAndTheMemory) {
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  ConversionServices services(TestingSupport::testTaskRunner());
  services.readers.add(Kind::glb, [](const std::filesystem::path&) {
    return std::vector<TriangleSoup>{TestingSupport::organicSoup(2000)};
  });
  services.prepare(catalog);
  EXPECT_EQ(services.paletteSearches.entryCount(), 1u);
  EXPECT_EQ(services.memory.keptBlocks(), services.memory.blockBound());
  EXPECT_EQ(services.memory.mappedBlocks(), services.memory.blockBound());

  const std::vector<std::string> standard(standardPaletteBlockIDs.begin(),
                                          standardPaletteBlockIDs.end());
  std::vector<std::string> reversed = standard;
  std::reverse(reversed.begin(), reversed.end());
  const std::vector<std::string> fewer(standard.begin() + 1, standard.end());
  const struct {
    const char* name;
    const std::vector<std::string>& ids;
    std::size_t searchesAfter;
  } cases[] = {{"standard", standard, 1}, {"reversed", reversed, 2}, {"fewer", fewer, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConversionConfig config = paletteConversion(c.ids);
    EXPECT_FALSE(buildGrid(config, paletteBlockIDs(config, &catalog), services).blocks.empty());
    EXPECT_EQ(services.paletteSearches.entryCount(), c.searchesAfter);
  }

  const ScratchResources empty;
  const BlockCatalog uncoloured = BlockCatalog::loadFromResources();
  ASSERT_TRUE(uncoloured.standardConversionPalette().empty());
  ConversionServices bare(TestingSupport::testTaskRunner());
  bare.prepare(uncoloured);
  EXPECT_EQ(bare.paletteSearches.entryCount(), 0u);
  EXPECT_EQ(bare.memory.keptBlocks(), bare.memory.blockBound());
}

// The preparation on the runner keeps its own handle of the catalog (the one handed over has gone
// by the time the job runs), and a runner that has shut down prepares nothing (its jobs then run
// at once, stopped).
TEST(ConversionServices, PrepareOnTheRunnerAndNotOnceItStops) {
  TaskRunner runner(1);
  ConversionServices services(runner);
  std::promise<void> release;
  runner.submit([gate = release.get_future().share()] { gate.wait(); });
  {
    const BlockCatalog handed(TestingSupport::testCatalog());
    services.prepareOnRunner(handed);
  }
  release.set_value();
  // One thread runs the jobs in turn: this one ends after the preparation.
  std::promise<void> after;
  runner.submit([&after] { after.set_value(); });
  after.get_future().wait();
  EXPECT_EQ(services.paletteSearches.entryCount(), 1u);
  EXPECT_EQ(services.memory.keptBlocks(), services.memory.blockBound());
  EXPECT_EQ(services.memory.mappedBlocks(), services.memory.blockBound());

  TaskRunner stopped(1);
  stopped.shutdown();
  ConversionServices late(stopped);
  late.prepareOnRunner(TestingSupport::testCatalog());
  EXPECT_EQ(late.paletteSearches.entryCount(), 0u);
  EXPECT_EQ(late.memory.mappedBlocks(), 0u);
}

}  // namespace
}  // namespace Tessaria
