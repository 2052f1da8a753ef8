#include "conversion/conversion_entry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "catalog/block_catalog.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_save.hpp"
#include "conversion/conversion_test_support.hpp"
#include "conversion/grid_cache.hpp"
#include "core/conversion_workers.hpp"
#include "importers/mesh/import_archive.hpp"
#include "importers/mesh/importable_file_types.hpp"
#include "importers/scene/fbx_test_support.hpp"
#include "importers/scene/usd_loader.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;

namespace fs = std::filesystem;
using Kind = InputSource::Kind;

fs::path fixture(std::string_view name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "conversion" / name;
}

using TestingSupport::fixtureBytes;
using TestingSupport::gridChecksum;

// The scratch folder of the running test.
struct Scratch : TestingSupport::NamedScratchFolder {
  Scratch()
      : NamedScratchFolder(std::string("export-") + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
};

// The grid's blocks counted by state, for a checksum that no longer matches.
std::string blockCountsByState(const BlockGrid& grid) {
  std::map<std::string, std::size_t> counts;
  for (const auto [cell, block] : grid.blocks) ++counts[block.raw()];
  std::string text;
  for (const auto& [state, count] : counts) text += "\n  " + state + ": " + std::to_string(count);
  return text;
}

ConversionConfig configOf(Kind kind, const fs::path& url, std::optional<std::int64_t> size,
                          std::vector<std::string> palette = {}) {
  ConversionConfig config;
  config.input = {kind, url};
  config.options.baseBlockID = "stone";
  config.options.paletteBlockIDs = std::move(palette);
  config.targetMaxEdgeBlocks = size;
  return config;
}

std::vector<std::string> standardPalette() {
  return {standardPaletteBlockIDs.begin(), standardPaletteBlockIDs.end()};
}

BlockGrid convert(const ConversionConfig& config) {
  const BlockCatalog& catalog = TestingSupport::testCatalog();
  return buildGrid(config, paletteBlockIDs(config, &catalog),
                   TestingSupport::conversionServices());
}

TEST(ModelExportService, SizeRulesAndTheLimitBeforeReading) {
  EXPECT_EQ(targetSize(configOf(Kind::stl, "x.stl", std::nullopt)), 1);
  EXPECT_EQ(targetSize(configOf(Kind::stl, "x.stl", 0)), 1);
  EXPECT_EQ(targetSize(configOf(Kind::stl, "x.stl", 1)), 1);
  EXPECT_EQ(targetSize(configOf(Kind::stl, "x.stl", 65536)), 65536);
  // The file does not exist: a read would fail with another error.
  EXPECT_THROW(buildGrid(configOf(Kind::stl, "/nonexistent/x.stl", 65537),
                         {{"stone", {1, 1, 1, 1}}}, TestingSupport::conversionServices()),
               ConversionRasterBudget::Exceeded);
  std::string refusal = "nothing thrown";
  try {
    buildGrid(configOf(Kind::stl, "/nonexistent/x.stl", 65537), {},
              TestingSupport::conversionServices());
  } catch (const Error& error) {
    refusal = error.key();
  }
  EXPECT_EQ(refusal, "convert.rasterLimit");
  const BlockGrid one = convert(configOf(Kind::stl, fixture("pyramid_binary.stl"), std::nullopt));
  EXPECT_EQ(one.blocks.size(), 1u);
}

// The pyramid of the fixtures as a binary 7.4 FBX file (Y up, as the glTF and OBJ copies), with
// one material's diffuse colour.
std::string pyramidFBX() {
  using namespace TestingSupport;
  const std::vector<double> vertices{0, 0, 0, 4, 0, 0, 4, 0, -4, 0, 0, -4, 2, 3, -2};
  const std::vector<std::int32_t> triangles{0, 1, ~4, 1, 2, ~4, 2, 3, ~4,
                                            3, 0, ~4, 0, 2, ~1, 0, 3, ~2};
  return binary(7400,
                {{"Objects",
                  {},
                  {model(10), geometry(20, vertices, triangles),
                   material(30, {property("DiffuseColor", {0.8, 0.3, 0.1})})}},
                 {"Connections", {}, {link("OO", 20, 10), link("OO", 30, 10), link("OO", 10, 0)}}});
}

TEST(ModelExportService, FixturesConvertToFixedGrids) {
  Scratch scratch;
  const fs::path fbx = scratch.write("pyramid.fbx", pyramidFBX());
  struct Case {
    Kind kind;
    std::string file;
    std::size_t blocks;
    std::uint64_t checksum;
  };
  const std::vector<Case> cases{
      {Kind::stl, "pyramid_ascii.stl", 1856, 2571003958488188583ULL},
      {Kind::stl, "pyramid_binary.stl", 1856, 2571003958488188583ULL},
      {Kind::stl, "pyramid_colored.stl", 1856, 13703863169416704276ULL},
      {Kind::glb, "pyramid.glb", 1856, 8794790641920407261ULL},
      {Kind::gltf, "pyramid.gltf", 1856, 8794790641920407261ULL},
      {Kind::amf, "pyramid.amf", 1856, 4410236701433943769ULL},
      {Kind::off, "pyramid.off", 1856, 7702666842410103756ULL},
      {Kind::ply, "pyramid.ply", 1856, 10678382855662416172ULL},
      {Kind::obj, "pyramid.obj", 1856, 10955426115414327451ULL},
      {Kind::sceneFile, "../importers/scene/textured_quad.dae", 126, 4063849181390203091ULL},
      {Kind::x3d, "pyramid.x3d", 1856, 5378108127845950507ULL},
      {Kind::threeMF, "pyramid.3mf", 1856, 4410236701433943769ULL},
      {Kind::fbx, fbx.string(), 1856, 1727233194673719564ULL},
      {Kind::mcfunction, "steps.mcfunction", 25, 5024848239837831238ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ConversionConfig config = configOf(c.kind, fixture(c.file), 24, standardPalette());
    BlockGrid first, second;
    {
      const ConversionWorkerScope scope(1);
      first = convert(config);
    }
    second = convert(config);
    EXPECT_EQ(first.blocks, second.blocks);
    EXPECT_EQ(first.blocks.size(), c.blocks);
    EXPECT_EQ(gridChecksum(first), c.checksum) << "blocks by state:" << blockCountsByState(first);
  }
}

TEST(ModelExportService, ZipHoldingAnSTL) {
  Scratch scratch;
  const auto& priority = archiveModelExtensionPriority();
  const UnpackedImportArchive unpacked = unpackImportArchive(
      fixture("pyramid_stl.zip"), priority, 134'217'728, 536'870'912, 4096, scratch.folder);
  const BlockGrid fromZip = convert(configOf(Kind::stl, unpacked.file, 24));
  const BlockGrid direct = convert(configOf(Kind::stl, fixture("pyramid_ascii.stl"), 24));
  EXPECT_EQ(fromZip.blocks, direct.blocks);
  EXPECT_FALSE(fromZip.blocks.empty());
}

TEST(ModelExportService, STLRoadsAndPaletteRules) {
  Scratch scratch;
  // Uncoloured: only the namespaced base block, even with a palette.
  const BlockGrid plain =
      convert(configOf(Kind::stl, fixture("pyramid_binary.stl"), 12, standardPalette()));
  for (const auto [cell, block] : plain.blocks) EXPECT_EQ(block.raw(), "minecraft:stone");
  // Coloured with a palette: several blocks.
  const BlockGrid colored =
      convert(configOf(Kind::stl, fixture("pyramid_colored.stl"), 12, standardPalette()));
  std::set<std::string> kinds;
  for (const auto [cell, block] : colored.blocks) kinds.insert(block.raw());
  EXPECT_GT(kinds.size(), 2u);
  // No vertex lines: the corrupt-file error.
  const fs::path empty =
      scratch.write("empty.stl", "solid nothing\nfacet normal 0 0 1\nendsolid\n");
  EXPECT_THROW(convert(configOf(Kind::stl, empty, 12)), CorruptFileError);

  const BlockCatalog& catalog = TestingSupport::testCatalog();
  const auto palette =
      normalizedPaletteIDs({"stone", "minecraft:oak_stairs[facing=east]", "mod:thing"}, &catalog);
  ASSERT_EQ(palette.size(), 3u);
  EXPECT_EQ(palette[0].blockID, "minecraft:stone");
  EXPECT_NE(palette[0].color, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(palette[1].blockID, "minecraft:oak_stairs[facing=east]");
  EXPECT_NE(palette[1].color, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(palette[2].color, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(normalizedPaletteIDs({"stone"}, nullptr)[0].color, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_TRUE(paletteBlockIDs(configOf(Kind::mcfunction, "x.mcfunction", 4), &catalog).empty());
  EXPECT_EQ(paletteBlockIDs(configOf(Kind::glb, "x.glb", 4), &catalog).size(), 1u);

  // A glTF with no palette chosen: every cell is the base block.
  const BlockGrid base = convert(configOf(Kind::glb, fixture("pyramid.glb"), 12));
  EXPECT_FALSE(base.blocks.empty());
  for (const auto [cell, block] : base.blocks) EXPECT_EQ(block.raw(), "minecraft:stone");

  // Function files ignore palette and modifiers.
  ConversionConfig function = configOf(Kind::mcfunction, fixture("steps.mcfunction"), 4);
  function.options.roofBlockID = "gold_block";
  EXPECT_EQ(convert(function).blocks, previewFunctionGrid(fixture("steps.mcfunction")).blocks);

  // USD files go to the platform's scene reader, which cannot open this one.
  EXPECT_THROW(convert(configOf(Kind::usd, scratch.write("a.usda", "x"), 4)),
               USDLoader::USDLoaderError);
}

TEST(ModelExportService, USDFilesConvert) {
  // A red pyramid of four triangles as a text layer.
  const std::string layer = R"(#usda 1.0
(
    upAxis = "Y"
    metersPerUnit = 1
)
def Mesh "Pyramid"
{
    point3f[] points = [(0, 0, 0), (4, 0, 0), (4, 0, -4), (0, 0, -4), (2, 3, -2)]
    int[] faceVertexCounts = [3, 3, 3, 3]
    int[] faceVertexIndices = [0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4]
    color3f[] primvars:displayColor = [(0.8, 0.1, 0.1)] (
        interpolation = "constant"
    )
}
)";
  Scratch scratch;
  const BlockGrid grid =
      convert(configOf(Kind::usd, scratch.write("pyramid.usda", layer), 12, standardPalette()));
  EXPECT_GT(grid.blocks.size(), 20u);
}

// A reader added to one owner's table serves that owner's conversions only; a format without a
// reader names its kind.
TEST(ModelReaderTable, ReadersBelongToTheirOwner) {
  ConversionServices own{TestingSupport::testTaskRunner()};
  own.readers.add(Kind::glb, [](const fs::path&) {
    TriangleSoup soup;
    soup.positions = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    soup.indices = {0, 1, 2};
    return std::vector<TriangleSoup>{soup};
  });
  const ConversionConfig config = configOf(Kind::glb, "/nonexistent/model.glb", 4);
  const std::vector<PaletteEntry> palette{{"minecraft:stone", {1, 1, 1, 1}}};
  EXPECT_FALSE(buildGrid(config, palette, own).blocks.empty());
  EXPECT_THROW(buildGrid(config, palette, TestingSupport::conversionServices()), Error);

  std::string refusal = "nothing thrown";
  try {
    own.readers.read(Kind::mcfunction, "/m/steps.mcfunction");
  } catch (const FormatUnavailable& error) {
    refusal = error.key() + " " + std::get<std::string>(error.arguments().at(0));
  }
  EXPECT_EQ(refusal, "convert.formatUnavailable mcfunction");
}

// The palette's search is built beside the read: on several threads the reader sees it arrive in
// the cache while it reads, on one it comes after; a reader's error comes once the search beside
// it has ended.
TEST(ModelExportService, ThePaletteSearchIsBuiltBesideTheRead) {
  const std::vector<PaletteEntry> palette{{"minecraft:stone", {0.5f, 0.5f, 0.5f, 1}},
                                          {"minecraft:dirt", {0.4f, 0.3f, 0.2f, 1}}};
  const std::vector<PaletteColor> colors{{0.5f, 0.5f, 0.5f}, {0.4f, 0.3f, 0.2f}};
  for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(workers);
    ConversionServices own{TestingSupport::testTaskRunner()};
    bool seenWhileReading = false;
    own.readers.add(Kind::glb, [&](const fs::path& url) {
      // Waits a while for the search, which only a second thread can build meanwhile.
      for (int wait = 0; wait < 2000 && workers > 1 && !seenWhileReading; ++wait) {
        seenWhileReading = own.paletteSearches.contains(colors);
        if (!seenWhileReading) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (url.filename() == "broken.glb") throw CorruptFileError();
      TriangleSoup soup;
      soup.positions = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
      soup.indices = {0, 1, 2};
      return std::vector<TriangleSoup>{soup};
    });
    const ConversionWorkerScope scope(workers, &TestingSupport::testTaskRunner());
    EXPECT_EQ(readBesidePaletteSearch(Kind::glb, "/m/model.glb", palette, own).size(), 1u);
    EXPECT_EQ(seenWhileReading, workers > 1);
    EXPECT_TRUE(own.paletteSearches.contains(colors));

    ConversionServices failing{TestingSupport::testTaskRunner()};
    failing.readers.add(
        Kind::glb, [](const fs::path&) -> std::vector<TriangleSoup> { throw CorruptFileError(); });
    EXPECT_THROW(readBesidePaletteSearch(Kind::glb, "/m/broken.glb", palette, failing),
                 CorruptFileError);
    // Beside the read the search ran to its end before the error came; on one thread the read
    // comes first, and its error ends the call.
    EXPECT_EQ(failing.paletteSearches.contains(colors), workers > 1);
    // Without a palette only the read runs.
    EXPECT_EQ(readBesidePaletteSearch(Kind::glb, "/m/model.glb", {}, own).size(), 1u);
  }
}

TEST(ModelExportService, NamesAndKinds) {
  struct Case {
    Kind kind;
    std::string url;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{Kind::usd, "/m/a.USDZ", "usdz"},
                                         {Kind::usd, "/m/a.usda", "usd"},
                                         {Kind::fbx, "/m/a.FMX", "fmx"},
                                         {Kind::fbx, "/m/a.fbx", "fbx"},
                                         {Kind::sceneFile, "/m/a.DAE", "dae"},
                                         {Kind::threeMF, "/m/a.3mf", "3mf"},
                                         {Kind::glb, "/m/a.glb", "glb"}}) {
    EXPECT_EQ(inputKindName({c.kind, c.url}), c.name) << c.url;
  }
  ConversionConfig config = configOf(Kind::glb, "/models/Castle Big.glb", 8);
  EXPECT_EQ(sourceFilename(config), "Castle Big.glb");
  config.displayFilename = "  \n";
  EXPECT_EQ(sourceFilename(config), "Castle Big.glb");
  config.displayFilename = " Burg ";
  EXPECT_EQ(sourceFilename(config), "Burg");
  EXPECT_EQ(exportBaseName(config), "castle-big");
}

// The UI thread of a test: functions queued to it run when the test drains the queue.
class UiQueue {
 public:
  DetachedExecutor executor() {
    return [this](std::function<void()> work) {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      ready_.notify_one();
    };
  }
  SaveOutcome runSave(const ConversionConfig& config, PreviewImageRenderer& renderer) {
    std::optional<SaveOutcome> outcome;
    exportBlockArchive(
        config, TestingSupport::testCatalog(), renderer, executor(),
        [&](SaveOutcome result) { outcome = std::move(result); }, services);
    while (!outcome) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !queue_.empty(); });
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
    }
    return std::move(*outcome);
  }

  // The application's services that the saves use.
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

class TestRenderer : public PreviewImageRenderer {
 public:
  std::optional<std::string> render(const BlockGrid& grid, const MeshData* mesh,
                                    const BlockCatalog&, std::int64_t size) override {
    ++calls;
    sawMesh = mesh != nullptr;
    drewOn = std::this_thread::get_id();
    if (grid.blocks.empty() || size <= 0) return std::nullopt;
    return "image:" + std::to_string(size);
  }
  int calls = 0;
  bool sawMesh = false;
  std::thread::id drewOn;
};

SavedBlockArchive savedOrFail(SaveOutcome outcome) {
  if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
  return std::get<SavedBlockArchive>(std::move(outcome));
}

// An entry is kept only while its grid and mesh fit the byte limit; one over it leaves the cache
// empty (an older entry too), so that the save converts anew.
TEST(GridCache, KeepsOnlyEntriesWithinItsByteLimit) {
  BlockGrid grid;
  for (std::int64_t x = 0; x < 100; ++x) grid.setBlock({x, 0, 0}, BlockID("minecraft:stone"));
  auto mesh = std::make_shared<MeshData>();
  mesh->positions.resize(1000);
  const std::int64_t gridBytes = storageBytes(grid);
  const std::int64_t meshBytes = storageBytes(*mesh);
  EXPECT_GE(gridBytes, 100 * static_cast<std::int64_t>(sizeof(V3i) + sizeof(BlockID)));
  EXPECT_GE(meshBytes, 1000 * static_cast<std::int64_t>(sizeof(Vec3f)));
  const ConversionConfig config = configOf(Kind::stl, "model.stl", 10);
  const GridCacheKey key = makeGridCacheKey(config.input, 10, config.options);

  GridCache exact(gridBytes + meshBytes);
  exact.store(key, grid, mesh);
  EXPECT_TRUE(exact.holdsEntry());
  exact.store(key, grid, nullptr);
  EXPECT_TRUE(exact.holdsEntry());

  GridCache small(gridBytes + meshBytes - 1);
  small.store(key, grid, nullptr);
  EXPECT_TRUE(small.holdsEntry());
  small.store(key, grid, mesh);
  EXPECT_FALSE(small.holdsEntry());
  EXPECT_FALSE(small.take(config).has_value());
}

TEST(GridCache, SaveAfterPreviewReusesAndConsumesTheGrid) {
  Scratch scratch;
  const fs::path model = scratch.write("pyramid.stl", fixtureBytes("pyramid_colored.stl"));
  ConversionConfig config = configOf(Kind::stl, model, 10, standardPalette());
  UiQueue ui;
  TestRenderer renderer;
  GridCache& cache = ui.services.gridCache;

  // The preview leaves a marked grid: a save that takes it shows the mark. Another owner's cache
  // holds nothing of it.
  BlockGrid marked;
  marked.setBlock({0, 0, 0}, BlockID("minecraft:gold_block"));
  const auto markedMesh = std::make_shared<const MeshData>();
  cache.store(makeGridCacheKey(config.input, 10, config.options), marked, markedMesh);
  EXPECT_FALSE(UiQueue().services.gridCache.holdsEntry());
  const SavedBlockArchive reused = savedOrFail(ui.runSave(config, renderer));
  EXPECT_EQ(reused.totalBlocks, 1);
  EXPECT_TRUE(renderer.sawMesh);
  // The saved model's detail gets the grid and the mesh the save drew from.
  ASSERT_TRUE(reused.grid);
  EXPECT_EQ(reused.grid->blocks.size(), 1u);
  EXPECT_EQ(reused.mesh, markedMesh);
  EXPECT_EQ(reused.previewImageData, "image:512");
  // Drawn off the UI thread (this one, which runs the UI queue).
  EXPECT_NE(renderer.drewOn, std::this_thread::get_id());
  EXPECT_EQ(reused.blockArchiveFilename, "pyramid.blockarchive");
  EXPECT_FALSE(cache.holdsEntry());
  // The second save converts anew.
  const SavedBlockArchive converted = savedOrFail(ui.runSave(config, renderer));
  EXPECT_GT(converted.totalBlocks, 1);
  EXPECT_FALSE(renderer.sawMesh);
  ASSERT_TRUE(converted.grid);
  EXPECT_EQ(static_cast<std::int64_t>(converted.grid->blocks.size()), converted.totalBlocks);
  EXPECT_FALSE(converted.mesh);
  EXPECT_EQ(converted.blockHeight, 8);
  EXPECT_GT(converted.totalCommands, 0);
  EXPECT_EQ(converted.totalCommands, converted.usedFillCommands + converted.usedSetblockCommands);

  // No size in the save: no reuse, the entry stays.
  cache.store(makeGridCacheKey(config.input, 10, config.options), marked, nullptr);
  ConversionConfig unsized = config;
  unsized.targetMaxEdgeBlocks.reset();
  EXPECT_FALSE(cache.take(unsized).has_value());
  EXPECT_TRUE(cache.holdsEntry());
  // Sizes 0 and 1 share a key; other options, names or orders do not.
  EXPECT_EQ(makeGridCacheKey(config.input, 0, config.options),
            makeGridCacheKey(config.input, 1, config.options));
  for (auto change : std::vector<std::function<void(ConversionConfig&)>>{
           [](ConversionConfig& c) { c.options.roofBlockID = "stone"; },
           [](ConversionConfig& c) { c.options.baseBlockID = "minecraft:stone"; },
           [](ConversionConfig& c) {
             std::swap(c.options.paletteBlockIDs[0], c.options.paletteBlockIDs[1]);
           },
           [](ConversionConfig& c) { c.options.overlayBlockIDs = {"snow"}; },
       }) {
    ConversionConfig other = config;
    change(other);
    EXPECT_FALSE(cache.take(other).has_value());
    EXPECT_TRUE(cache.holdsEntry());
  }
  // A source file changed since the preview misses.
  fs::last_write_time(model, fs::last_write_time(model) + std::chrono::seconds(5));
  EXPECT_FALSE(cache.take(config).has_value());

  // An empty grid: extents 0, no image.
  const SavedBlockArchive empty = savedOrFail(ui.runSave(
      configOf(Kind::mcfunction, scratch.write("none.mcfunction", "# nothing\n"), 4), renderer));
  EXPECT_EQ(empty.totalBlocks, 0);
  EXPECT_EQ(empty.blockHeight, 0);
  EXPECT_FALSE(empty.previewImageData.has_value());
  // Errors end the save.
  const SaveOutcome failed = ui.runSave(configOf(Kind::stl, "/nonexistent/x.stl", 70000), renderer);
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(failed));
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(failed)),
               ConversionRasterBudget::Exceeded);
}

}  // namespace
}  // namespace Tessaria
