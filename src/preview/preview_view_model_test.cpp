#include "preview/preview_view_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "catalog/block_texture_cache.hpp"
#include "conversion/conversion_entry.hpp"
#include "core/task_runner.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/scale_environment.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using Kind = PreviewModeKind;
using namespace std::chrono_literals;

using TestingSupport::PostQueue;

class PreviewViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto path = folder_.path() / "catalog.json";
    std::ofstream(path) << R"({
      "minecraft:stone": {"avgColor": {"r": 125, "g": 125, "b": 125, "a": 255}, "cubeAll": true},
      "minecraft:odd": {"avgColor": {"r": 300, "g": -4, "b": 128, "a": 255}},
      "minecraft:colourless": {},
      "minecraft:oak_fence": {"avgColor": {"r": 160, "g": 130, "b": 80, "a": 255}}
    })";
    catalog_ = BlockTextureCache(BlockCatalog::load({path}, {}));
  }

  std::unique_ptr<PreviewPipelineViewModel> make(PreviewMode mode,
                                                 std::vector<std::string> palette = {"stone"},
                                                 CameraPreset preset = CameraPreset::sizePreview,
                                                 std::string language = "en",
                                                 std::int64_t baseGridByteLimit =
                                                     PreviewPipelineViewModel::baseGridCacheByteLimit) {
    PreviewPipelineViewModel::Setup setup;
    setup.baseGridByteLimit = baseGridByteLimit;
    setup.mode = std::move(mode);
    setup.cameraPreset = preset;
    setup.catalog = &catalog_;
    setup.previewPaletteBlockIDs = std::move(palette);
    setup.languageCode = std::move(language);
    setup.post = queue_.post();
    setup.services = &services_;
    return std::make_unique<PreviewPipelineViewModel>(std::move(setup));
  }

  bool finish(PreviewPipelineViewModel& model) {
    return queue_.runUntil([&] { return !model.isBuildingPreview(); });
  }

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A fixed grid with a source and options, under which its builds are left for the save.
  struct CacheInputs {
    PreviewMode mode;
    InputSource source;
    ConversionOptions options;
  };
  CacheInputs cacheInputs() const {
    CacheInputs inputs;
    inputs.mode.kind = Kind::fixedGrid;
    BlockGrid grid;
    grid.fill({0, 0, 0}, {3, 1, 2}, BlockID("minecraft:stone"));
    inputs.mode.grid = std::make_shared<const BlockGrid>(std::move(grid));
    inputs.source = {InputSource::Kind::obj, folder_.path() / "model.obj"};
    inputs.options.baseBlockID = "minecraft:stone";
    inputs.options.paletteBlockIDs = {"stone"};
    return inputs;
  }

  static PreviewMode plate() {
    PreviewMode mode;
    mode.kind = Kind::syntheticPlate;
    return mode;
  }

  // The application's order: the runner's jobs end before the services and the catalog go.
  struct OwnedRunner {
    TaskRunner runner;
  };

  TestingSupport::ScratchFolder folder_{"tessaria-preview-build"};
  BlockTextureCache catalog_{TestingSupport::testCatalog()};
  // Bound to the runner declared below, which goes first.
  ModelExportService::ConversionServices services_{runner_.runner};
  PostQueue queue_;
  OwnedRunner runner_;
};

// An ASCII STL box from the origin to (x, y, z) in file axes.
std::string boxSTL(float x, float y, float z) {
  const auto corner = [&](int i) {
    return std::to_string((i & 1) != 0 ? x : 0) + " " + std::to_string((i & 2) != 0 ? y : 0) +
           " " + std::to_string((i & 4) != 0 ? z : 0);
  };
  const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                            {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  std::string text = "solid box\n";
  for (const auto& face : faces) {
    text += "facet normal 0 0 0\nouter loop\n";
    for (const int i : face) text += "vertex " + corner(i) + "\n";
    text += "endloop\nendfacet\n";
  }
  return text + "endsolid box\n";
}

TEST_F(PreviewViewModelTest, SizesAboveTheRangeAreRefusedAndSmallSizesBuildAtOne) {
  struct Case {
    std::int64_t size;
    std::string language;
    std::string text;
  };
  const std::vector<Case> refused = {
      {65'537, "en", "Enter a whole number from 1 to 65536 blocks."},
      {1'000'000, "de", "Gib eine ganze Zahl zwischen 1 und 65536 Blöcken ein."},
  };
  for (const auto& c : refused) {
    auto model = make(plate(), {"stone"}, CameraPreset::sizePreview, c.language);
    model->setPreviewSize(3);
    ASSERT_TRUE(finish(*model));
    model->setPreviewSize(c.size);
    EXPECT_TRUE(model->hasBlockingPreviewError());
    EXPECT_FALSE(model->isBuildingPreview());
    EXPECT_EQ(model->statsText(), c.text);
    EXPECT_EQ(model->lastCommittedPreviewSize(), 3);
    EXPECT_FALSE(model->stats());
    EXPECT_EQ(model->modelNode(), -1);
    EXPECT_EQ(model->scene().nodeCount(), RenderScene().nodeCount());
  }
  for (const std::int64_t size : {0, -5, 1}) {
    auto model = make(plate());
    model->setPreviewSize(size);
    EXPECT_TRUE(model->isBuildingPreview());
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(model->lastCommittedPreviewSize(), 1);
    EXPECT_EQ(model->stats(), (ModelStatistics{1, 1, 1, 1})) << size;
    EXPECT_EQ(model->statsText(), "Blocks: 1 • Height: 1 • Width: 1 • Length: 1");
  }
  auto largest = make(plate());
  largest->setPreviewSize(65'536);
  EXPECT_TRUE(largest->isBuildingPreview());
  // The plate of that size is past the cell limit: the build ends with the limit's message.
  ASSERT_TRUE(finish(*largest));
  EXPECT_TRUE(largest->hasBlockingPreviewError());
  EXPECT_EQ(largest->statsText(),
            "This model exceeds the conversion limit at this size. Choose a smaller size or "
            "simplify the model.");
}

TEST_F(PreviewViewModelTest, PaletteEntriesResolveThroughTheCatalog) {
  PreviewMode grid;
  grid.kind = Kind::fixedGrid;
  const auto model = make(grid);
  struct Case {
    std::vector<std::string> ids;
    bool strict;
    std::vector<PaletteColorOption> options;
  };
  const std::array<float, 4> grey{125 / 255.0f, 125 / 255.0f, 125 / 255.0f, 1};
  const std::vector<Case> cases = {
      {{"stone", "missing"}, false, {{"stone", grey}}},
      {{"stone", "missing"}, true, {}},
      {{"stone", "colourless"}, true, {}},
      {{"minecraft:stone[snowy=true]"}, true, {{"minecraft:stone[snowy=true]", grey}}},
      {{"odd"}, true, {{"odd", {1, 0, 128 / 255.0f, 1}}}},
      {{}, true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model->resolvePaletteOptions(c.ids, c.strict), c.options) << c.ids.size();
  }
  // A file voxel mode needs every entry; a fixed grid previews with what is known.
  PreviewMode file;
  file.kind = Kind::objVoxels;
  file.url = folder_.path() / "never-read.obj";
  auto strict = make(file, {"stone", "missing"});
  strict->setPreviewSize(12);
  EXPECT_TRUE(strict->hasBlockingPreviewError());
  EXPECT_FALSE(strict->isBuildingPreview());
  EXPECT_EQ(strict->statsText(), "Choose a valid block palette to start the preview.");
  EXPECT_EQ(strict->lastCommittedPreviewSize(), 12);
}

TEST_F(PreviewViewModelTest, OnlyTheNewestOfManyRacingBuildsReachesTheScene) {
  auto model = make(plate());
  std::vector<std::int64_t> applied;
  std::uint64_t lastRevision = model->sceneRevision();
  model->addObserver([&] {
    if (model->sceneRevision() != lastRevision && model->stats()) {
      applied.push_back(model->stats()->width);
    }
    lastRevision = model->sceneRevision();
  });
  constexpr std::int64_t newest = 60;
  for (std::int64_t size = 1; size <= newest; ++size) {
    model->setPreviewSize(size * 7);
    EXPECT_TRUE(model->isBuildingPreview());
    // Let some builds finish, so that stale results meet newer generations.
    if (size % 9 == 0) queue_.runFor(5ms);
  }
  const std::size_t beforeNewest = applied.size();
  ASSERT_TRUE(finish(*model));
  queue_.runFor(50ms);
  ASSERT_EQ(applied.size(), beforeNewest + 1);
  EXPECT_EQ(applied.back(), newest * 7);
  EXPECT_EQ(model->stats(), (ModelStatistics{newest * 7 * newest * 7, 1, newest * 7, newest * 7}));
  EXPECT_EQ(model->lastCommittedPreviewSize(), newest * 7);
}

TEST_F(PreviewViewModelTest, EachBuildWaitsForThePreviousOneBeforeItsGridPhase) {
  // A provider that takes a while and counts how many of its calls overlap.
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
  PreviewMode mode;
  mode.kind = Kind::worldProvider;
  mode.provider = [&](std::int64_t size) {
    const int now = ++running;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    ++calls;
    std::this_thread::sleep_for(20ms);
    CellSet cells;
    for (std::int64_t x = 0; x < size; ++x) cells.insert({x, 0, 0});
    --running;
    return BlockWorld(std::move(cells));
  };
  auto model = make(mode);
  for (const std::int64_t size : {3, 4, 5, 6, 7}) model->setPreviewSize(size);
  ASSERT_TRUE(finish(*model));
  queue_.runFor(50ms);
  EXPECT_EQ(most, 1);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(model->stats(), (ModelStatistics{7, 1, 7, 1}));
}

TEST_F(PreviewViewModelTest, EveryBuildBringsBackThePlacementTheWorldAreaNodesAndTheEnvironment) {
  auto model = make(plate(), {"stone"}, CameraPreset::worldPreview);
  int heard = 0;
  model->addObserver([&] { ++heard; });
  const auto countNamed = [&model](std::string_view name) {
    int count = 0;
    for (const RenderNode& node : model->scene().nodes()) count += node.name == name;
    return count;
  };
  // The placement screen sets a model to place and the nodes around the loaded area.
  std::uint64_t revision = model->sceneRevision();
  model->changeWorldScene([](WorldPlacementScene& world) {
    BlockGrid grid;
    grid.fill({0, 0, 0}, {1, 0, 1}, BlockID("minecraft:stone"));
    world.placementGrid = std::make_shared<const BlockGrid>(std::move(grid));
    world.placementOffset = {4, 0, 0};
    world.rebuildPlacementNode();
    std::vector<RenderScene> edges(2);
    for (RenderScene& fragment : edges) {
      RenderNode node;
      node.name = "area-edge";
      fragment.addNode(node);
    }
    world.setWorldAreaExpansionNodes(std::move(edges));
  });
  EXPECT_GT(model->sceneRevision(), revision);
  EXPECT_EQ(heard, 1);
  // A change that draws nothing new tells nobody.
  model->changeWorldScene([](WorldPlacementScene&) {});
  EXPECT_EQ(heard, 1);
  model->setScaleEnvironmentEnabled(true);
  ASSERT_TRUE(awaitScaleEnvironment(runner_.runner));

  for (const std::int64_t size : {3, 5}) {
    revision = model->sceneRevision();
    model->setPreviewSize(size);
    ASSERT_TRUE(finish(*model));
    ASSERT_TRUE(queue_.runUntil([&] { return countNamed(scaleEnvironmentNodeName) == 1; }));
    EXPECT_GT(model->sceneRevision(), revision) << size;
    EXPECT_EQ(model->stats()->width, size);
    EXPECT_EQ(countNamed(placementContainerName), 1) << size;
    EXPECT_EQ(countNamed("area-edge"), 2) << size;
    EXPECT_GE(model->modelNode(), 0);
  }

  // A reset empties the scene of all of them; the switch stays on.
  model->resetPreview();
  EXPECT_EQ(countNamed(placementContainerName), 0);
  EXPECT_EQ(countNamed("area-edge"), 0);
  EXPECT_EQ(countNamed(scaleEnvironmentNodeName), 0);
  EXPECT_FALSE(model->worldScene().placementGrid);
  EXPECT_TRUE(model->worldScene().scaleEnvironmentEnabled());
  model->setPreviewSize(2);
  ASSERT_TRUE(finish(*model));
  EXPECT_EQ(countNamed(placementContainerName), 0);
  EXPECT_EQ(countNamed("area-edge"), 0);
  EXPECT_EQ(countNamed(scaleEnvironmentNodeName), 1);
}

TEST_F(PreviewViewModelTest, ACancelledBuildChangesNothingWhenItEnds) {
  auto model = make(plate());
  model->setPreviewSize(500);
  const std::uint64_t revision = model->sceneRevision();
  model->cancelBuild();
  EXPECT_FALSE(model->isBuildingPreview());
  queue_.runFor(1500ms);
  EXPECT_EQ(model->sceneRevision(), revision);
  EXPECT_FALSE(model->stats());
  // A view model released while its build runs stops the build and drops its result.
  auto released = make(plate());
  released->setPreviewSize(1'000);
  released.reset();
  queue_.runFor(100ms);
}

TEST_F(PreviewViewModelTest, APrebuiltMeshShowsAtOnceAndOutlivesTheBuildBeforeIt) {
  auto model = make(plate());
  model->setPreviewSize(500);
  MeshData quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.submeshes = {{MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3}}};
  const std::uint64_t revision = model->sceneRevision();
  model->showPrebuiltPreview(quad);
  EXPECT_FALSE(model->isBuildingPreview());
  EXPECT_GT(model->sceneRevision(), revision);
  EXPECT_GE(model->modelNode(), 0);
  EXPECT_EQ(model->lastMesh(), quad);
  // The stopped build brings nothing back over the mesh.
  const std::uint64_t shown = model->sceneRevision();
  queue_.runFor(1500ms);
  EXPECT_EQ(model->sceneRevision(), shown);
  EXPECT_EQ(model->lastMesh(), quad);
}

TEST_F(PreviewViewModelTest, AWorldSceneIsNotReplacedByTheBuildThatRanBeforeIt) {
  auto model = make(plate());
  model->setPreviewSize(500);
  model->showDirectWorldScene({{-16, 0, -16}, {15, 31, 15}}, std::nullopt, true, {});
  EXPECT_FALSE(model->isBuildingPreview());
  const std::uint64_t revision = model->sceneRevision();
  queue_.runFor(1500ms);
  EXPECT_EQ(model->sceneRevision(), revision);
  EXPECT_TRUE(model->worldScene().usesDirectWorldPlacement());
  EXPECT_FALSE(model->stats());
}

// Releasing the view model stops its build and returns while the build is still in its grid
// phase; the build ends by itself afterwards and nothing of it arrives.
TEST_F(PreviewViewModelTest, ReleasingTheViewModelReturnsAtOnceAndStopsItsBuild) {
  std::promise<void> entered;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> returned = false;
  std::atomic<bool> sawStop = false;
  PreviewMode mode;
  mode.kind = Kind::worldProvider;
  mode.provider = [&, opened](std::int64_t) {
    entered.set_value();
    // Bounded, so that a release that waits for the build fails here instead of hanging.
    opened.wait_for(10s);
    sawStop = isCancelled();
    returned = true;
    return BlockWorld(CellSet{{0, 0, 0}});
  };
  auto model = make(mode);
  int heard = 0;
  model->addObserver([&] { ++heard; });
  model->setPreviewSize(4);
  entered.get_future().wait();
  const int heardBefore = heard;
  model.reset();
  EXPECT_FALSE(returned);
  gate.set_value();
  while (!returned) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(sawStop);
  queue_.runFor(50ms);
  EXPECT_EQ(heard, heardBefore);
}

TEST_F(PreviewViewModelTest, CancellingStopsTheWaitForTheScaleEnvironment) {
  // In a new process the shared environment takes far longer to prepare than a tiny plate.
  auto model = make(plate());
  model->setScaleEnvironmentEnabled(true);
  model->setPreviewSize(2);
  ASSERT_TRUE(finish(*model));
  if (readyScaleEnvironment()) GTEST_SKIP() << "the environment was prepared before the build";
  const auto environmentNodes = [&model] {
    return std::count_if(model->scene().nodes().begin(), model->scene().nodes().end(),
                         [](const RenderNode& node) { return node.name == scaleEnvironmentNodeName; });
  };
  // A view model released while it waits goes at once, not when the preparation ends.
  auto released = make(plate());
  released->setScaleEnvironmentEnabled(true);
  released.reset();
  EXPECT_FALSE(readyScaleEnvironment());

  model->cancelBuild();
  ASSERT_TRUE(awaitScaleEnvironment(runner_.runner));
  queue_.runFor(100ms);
  EXPECT_EQ(environmentNodes(), 0);
  // The next build places it.
  model->setPreviewSize(3);
  ASSERT_TRUE(finish(*model));
  EXPECT_EQ(environmentNodes(), 1);
}

TEST_F(PreviewViewModelTest, AFixedGridIsShownAtTheLastCommittedSize) {
  auto model = make(plate());
  model->setPreviewSize(5);
  ASSERT_TRUE(finish(*model));
  BlockGrid grid;
  for (int x = 0; x < 3; ++x) grid.setBlock({x, 0, 0}, BlockID("minecraft:stone"));
  model->showFixedGrid(grid);
  EXPECT_EQ(model->mode().kind, Kind::fixedGrid);
  EXPECT_TRUE(model->isBuildingPreview());
  ASSERT_TRUE(finish(*model));
  EXPECT_EQ(model->lastCommittedPreviewSize(), 5);
  EXPECT_EQ(model->stats(), (ModelStatistics{3, 1, 3, 1}));
  // The empty grid shows an empty scene without an error.
  model->showFixedGrid(BlockGrid{});
  ASSERT_TRUE(finish(*model));
  EXPECT_EQ(model->stats()->blocks, 0);
  EXPECT_FALSE(model->hasBlockingPreviewError());
  EXPECT_FALSE(model->isScaleEnvironmentEnabled());
}

// A fixed grid with the mesh made of it before (a saved model's detail right after its save)
// shows that mesh itself, with the grid's figures, and meshes nothing again.
TEST_F(PreviewViewModelTest, AFixedGridShowsTheMeshMadeOfItBefore) {
  PreviewMode mode;
  mode.kind = Kind::fixedGrid;
  BlockGrid grid;
  grid.fill({0, 0, 0}, {3, 1, 2}, BlockID("minecraft:stone"));
  mode.grid = std::make_shared<const BlockGrid>(std::move(grid));
  auto made = std::make_shared<const MeshData>(buildPreviewMesh(*mode.grid, {}, 1).mesh);
  mode.mesh = made;
  auto model = make(mode, {"stone"}, CameraPreset::worldPreview);
  model->setPreviewSize(64);
  ASSERT_TRUE(finish(*model));
  EXPECT_EQ(&model->lastMesh(), made.get());
  EXPECT_EQ(model->stats(), (ModelStatistics{24, 2, 4, 3}));
  // Without it the grid is meshed: the same mesh, made anew.
  mode.mesh.reset();
  auto meshed = make(mode, {"stone"}, CameraPreset::worldPreview);
  meshed->setPreviewSize(64);
  ASSERT_TRUE(finish(*meshed));
  EXPECT_NE(&meshed->lastMesh(), made.get());
  EXPECT_TRUE(meshed->lastMesh() == *made);
  EXPECT_EQ(meshed->stats(), model->stats());
}

TEST_F(PreviewViewModelTest, TheExportGridCacheKeepsBuildsWithASourceAndTheirOwnOptions) {
  const auto [mode, source, options] = cacheInputs();
  struct Case {
    bool input, options, message;
    bool stored;
  };
  for (const Case& c : {Case{true, true, false, true}, {false, true, false, false},
                        {true, false, false, false}, {true, true, true, false}}) {
    services_.gridCache.clear();
    PreviewPipelineViewModel::Setup setup;
    setup.mode = c.message ? previewModeFor({InputSource::Kind::stl, folder_.path() / "none.stl"})
                           : mode;
    setup.catalog = &catalog_;
    setup.previewPaletteBlockIDs = {"stone"};
    if (c.input) setup.previewCacheInput = source;
    if (c.options) setup.previewCacheOptions = options;
    setup.post = queue_.post();
    setup.services = &services_;
    PreviewPipelineViewModel model(std::move(setup));
    model.setPreviewSize(12);
    ASSERT_TRUE(finish(model));
    EXPECT_EQ(model.hasBlockingPreviewError(), c.message);
    EXPECT_EQ(services_.gridCache.holdsEntry(), c.stored) << c.input << c.options << c.message;
    if (!c.stored) continue;
    // The save of the same conversion takes the previewed grid and its mesh.
    ConversionConfig config;
    config.input = source;
    config.options = options;
    config.targetMaxEdgeBlocks = 12;
    const auto cached = services_.gridCache.take(config);
    ASSERT_TRUE(cached);
    ASSERT_TRUE(cached->grid);
    // The fixed grid itself, shared rather than copied by the build.
    EXPECT_EQ(cached->grid.get(), mode.grid.get());
    ASSERT_TRUE(cached->mesh);
    EXPECT_EQ(cached->mesh->positions, model.lastMesh().positions);
  }
}

TEST_F(PreviewViewModelTest, TheGridLeftForTheSaveGoesWhenItsSizeIsLeftOrItsScreenCloses) {
  const CacheInputs inputs = cacheInputs();
  const PreviewMode& mode = inputs.mode;
  const InputSource& source = inputs.source;
  const ConversionOptions& options = inputs.options;
  const auto makeCached = [&] {
    PreviewPipelineViewModel::Setup setup;
    setup.mode = mode;
    setup.catalog = &catalog_;
    setup.previewPaletteBlockIDs = {"stone"};
    setup.previewCacheInput = source;
    setup.previewCacheOptions = options;
    setup.post = queue_.post();
    setup.services = &services_;
    return std::make_unique<PreviewPipelineViewModel>(std::move(setup));
  };
  const auto configAt = [&](std::int64_t size) {
    ConversionConfig config;
    config.input = source;
    config.options = options;
    config.targetMaxEdgeBlocks = size;
    return config;
  };
  services_.gridCache.clear();
  auto model = makeCached();
  model->setPreviewSize(12);
  ASSERT_TRUE(finish(*model));
  ASSERT_TRUE(services_.gridCache.holdsEntry());
  // The same size again keeps the entry; another size lets it go as its build starts.
  model->setPreviewSize(12);
  EXPECT_TRUE(services_.gridCache.holdsEntry());
  ASSERT_TRUE(finish(*model));
  model->setPreviewSize(16);
  EXPECT_FALSE(services_.gridCache.holdsEntry());
  ASSERT_TRUE(finish(*model));
  ASSERT_TRUE(services_.gridCache.holdsEntry());
  EXPECT_FALSE(services_.gridCache.take(configAt(12)));
  // A screen that closes takes its own entry with it, never another preview's.
  auto other = makeCached();
  other->setPreviewSize(16);
  ASSERT_TRUE(finish(*other));
  model.reset();
  EXPECT_TRUE(services_.gridCache.holdsEntry());
  other.reset();
  EXPECT_FALSE(services_.gridCache.holdsEntry());
  // An entry a save already took is the save's.
  model = makeCached();
  model->setPreviewSize(16);
  ASSERT_TRUE(finish(*model));
  const auto cached = services_.gridCache.take(configAt(16));
  ASSERT_TRUE(cached);
  model.reset();
  EXPECT_EQ(cached->mesh->positions.empty(), false);
}

TEST_F(PreviewViewModelTest, AnSTLModelRecommendsItsSizeAndReusesItsBaseGrid) {
  const auto path = write("box.stl", boxSTL(10, 5, 20));
  PreviewMode mode;
  mode.kind = Kind::stlVoxels;
  mode.url = path;
  auto model = make(mode);
  model->setPreviewSize(64);
  ASSERT_TRUE(finish(*model));
  ASSERT_FALSE(model->hasBlockingPreviewError()) << model->statsText();
  // File (10, 5, 20) turns to (10, 20, 5) as in the conversion, whose grid the preview shows;
  // the thinnest side is one block thick from size 4.
  ConversionConfig config;
  config.input = {InputSource::Kind::stl, path};
  config.options.baseBlockID = "minecraft:stone";
  config.targetMaxEdgeBlocks = 64;
  const BlockGrid converted = ModelExportService::buildGrid(config, {}, services_);
  ASSERT_TRUE(model->stats());
  EXPECT_EQ(model->stats(),
            ModelStatistics::of(static_cast<std::int64_t>(converted.blocks.size()),
                                 converted.bounds));
  EXPECT_EQ(model->stats()->height, 64);
  EXPECT_EQ(model->recommendedInitialSize(), 4);

  // A change of modifiers at the same size takes the kept grid: the file is not read again.
  std::filesystem::remove(path);
  ConversionOptions options;
  options.baseBlockID = "minecraft:stone";
  options.paletteBlockIDs = {"stone"};
  options.roofBlockID = "minecraft:stone";
  model->setDynamicPreviewOptions(options);
  model->setPreviewSize(64);
  ASSERT_TRUE(finish(*model));
  EXPECT_FALSE(model->hasBlockingPreviewError()) << model->statsText();
  EXPECT_EQ(model->stats()->height, 64);
  EXPECT_EQ(model->recommendedInitialSize(), 4);
  EXPECT_EQ(model->modelImports(), 1);

  // The recommendation is set once: another model does not change it.
  write("box.stl", boxSTL(1, 100, 1));
  model->setDynamicPreviewOptions(std::nullopt);
  model->setPreviewSize(32);
  ASSERT_TRUE(finish(*model));
  EXPECT_EQ(model->recommendedInitialSize(), 4);
}

TEST_F(PreviewViewModelTest, AViewModelKeepsOnePreviewAndItsBaseGridWithinItsBound) {
  PreviewMode mode;
  mode.kind = Kind::stlVoxels;
  mode.url = write("box.stl", boxSTL(10, 5, 20));
  const auto build = [&](PreviewPipelineViewModel& model, std::int64_t size) {
    model.setPreviewSize(size);
    ASSERT_TRUE(finish(model));
    ASSERT_FALSE(model.hasBlockingPreviewError()) << model.statsText();
  };
  // What a fresh view model keeps for one preview at a size, and the part of it that is the
  // base grid.
  const auto keptFor = [&](std::int64_t size) {
    auto model = make(mode);
    build(*model, size);
    return std::pair{model->keptBytes(),
                     model->keptBytes() - ModelExportService::storageBytes(model->lastMesh())};
  };
  const auto [kept16, base16] = keptFor(16);
  const auto [kept64, base64] = keptFor(64);
  ASSERT_GT(base16, 0);
  ASSERT_GT(base64, base16);
  struct Case {
    std::vector<std::int64_t> sizes;
    std::int64_t limit;
    // The bytes kept after the last size.
    std::int64_t kept;
  };
  const std::int64_t standard = PreviewPipelineViewModel::baseGridCacheByteLimit;
  const std::vector<Case> cases = {
      {{16}, standard, kept16},
      // Nothing of the earlier sizes stays, larger or smaller.
      {{8, 64, 32, 16}, standard, kept16},
      {{16, 64}, standard, kept64},
      // A base grid over the bound is not kept; the mesh is.
      {{64, 16}, base16, kept16},
      {{16, 64}, base16, kept64 - base64},
      {{16, 16}, 0, kept16 - base16},
  };
  for (const Case& c : cases) {
    auto model = make(mode, {"stone"}, CameraPreset::sizePreview, "en", c.limit);
    for (const std::int64_t size : c.sizes) build(*model, size);
    EXPECT_EQ(model->keptBytes(), c.kept) << c.sizes.size() << " sizes, bound " << c.limit;
  }
  // A reset keeps nothing.
  auto model = make(mode);
  build(*model, 64);
  model->resetPreview();
  EXPECT_EQ(model->keptBytes(), 0);
}

TEST_F(PreviewViewModelTest, TheGridLeftForTheSaveIsTheConversionsWhetherOrNotModifiersChangeIt) {
  const auto path = write("box.stl", boxSTL(6, 3, 4));
  struct Case {
    std::string base;
    std::optional<std::string> roof;
  };
  // Stone passes the modifiers unchanged; fences join their neighbours; a roof replaces tops.
  for (const Case& c : {Case{"minecraft:stone", std::nullopt}, Case{"minecraft:oak_fence", std::nullopt},
                        Case{"minecraft:stone", "minecraft:oak_fence"}}) {
    services_.gridCache.clear();
    ConversionConfig config;
    config.input = {InputSource::Kind::stl, path};
    config.options.baseBlockID = c.base;
    config.options.paletteBlockIDs = {"stone"};
    config.options.roofBlockID = c.roof;
    config.targetMaxEdgeBlocks = 12;
    PreviewPipelineViewModel::Setup setup;
    setup.mode = previewModeFor(config.input);
    setup.catalog = &catalog_;
    setup.previewPaletteBlockIDs = {"stone"};
    setup.previewCacheInput = config.input;
    setup.previewCacheOptions = config.options;
    setup.post = queue_.post();
    setup.services = &services_;
    PreviewPipelineViewModel model(std::move(setup));
    // Twice, so that the second build takes the kept base grid.
    for (int pass = 0; pass < 2; ++pass) {
      model.setPreviewSize(12);
      ASSERT_TRUE(finish(model));
      ASSERT_FALSE(model.hasBlockingPreviewError()) << model.statsText();
      const auto cached = services_.gridCache.take(config);
      ASSERT_TRUE(cached && cached->grid) << c.base;
      const BlockGrid expected = ModelExportService::buildGrid(config, {}, services_);
      ASSERT_EQ(cached->grid->blocks.size(), expected.blocks.size()) << c.base;
      for (const auto& [cell, id] : expected.blocks) {
        const BlockID* found = cached->grid->blocks.find(cell);
        ASSERT_TRUE(found != nullptr && *found == id) << c.base << " " << id.raw();
      }
      EXPECT_EQ(cached->grid->bounds.min, expected.bounds.min) << c.base;
      EXPECT_EQ(cached->grid->bounds.max, expected.bounds.max) << c.base;
      EXPECT_EQ(model.stats(), ModelStatistics::of(static_cast<std::int64_t>(expected.blocks.size()),
                                                   expected.bounds));
    }
  }
}

TEST_F(PreviewViewModelTest, FailedSTLBuildsShowTheirMessageWithoutStatistics) {
  struct Case {
    std::string name;
    std::optional<std::string> bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty.stl", "solid nothing\nendsolid nothing\n", "This STL file contains no readable triangles. Choose a different STL file."},
      {"missing.stl", std::nullopt, "The selected file could not be opened."},
  };
  for (const auto& c : cases) {
    PreviewMode mode;
    mode.kind = Kind::stlVoxels;
    mode.url = c.bytes ? write(c.name, *c.bytes) : folder_.path() / c.name;
    auto model = make(mode);
    model->setPreviewSize(16);
    ASSERT_TRUE(finish(*model));
    EXPECT_TRUE(model->hasBlockingPreviewError());
    EXPECT_EQ(model->statsText(), c.text);
    EXPECT_FALSE(model->stats());
    EXPECT_FALSE(model->lastFinalPreviewStats());
    // The scene of a failed build holds the camera and lights around an empty model.
    EXPECT_GT(model->scene().nodeCount(), RenderScene().nodeCount() + 2);
  }
}

TEST_F(PreviewViewModelTest, TheSTLSurfaceShowsItsEstimatedBoxAndTimingsOnlyForTheWorldPreset) {
  PreviewMode surface;
  surface.kind = Kind::stl;
  surface.url = write("surface.stl", boxSTL(10, 5, 20));
  for (const CameraPreset preset : {CameraPreset::sizePreview, CameraPreset::worldPreview}) {
    auto model = make(surface, {"stone"}, preset);
    model->setPreviewSize(64);
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(model->stats(), (ModelStatistics{0, 64, 32, 16}));
    EXPECT_EQ(model->lastBuildTimings().has_value(), preset == CameraPreset::worldPreview);
    if (model->lastBuildTimings()) {
      EXPECT_EQ(model->lastBuildTimings()->submeshCount,
                static_cast<std::int64_t>(model->lastMesh().submeshes.size()));
    }
  }
  // An unreadable file in this mode gives an empty scene without a message.
  surface.url = folder_.path() / "absent.stl";
  auto model = make(surface);
  model->setPreviewSize(64);
  ASSERT_TRUE(finish(*model));
  EXPECT_FALSE(model->hasBlockingPreviewError());
  EXPECT_EQ(model->stats(), (ModelStatistics{0, 0, 0, 0}));
}

TEST_F(PreviewViewModelTest, PreviewsShowModelsTurnedAsTheirConvertedGrids) {
  // The fixture pyramid: a 4 × 4 base with its apex 3 above, in file axes Z up (glTF and OBJ
  // with Y up); the apex column marks the top.
  const auto fixture = [](const char* name) {
    return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/conversion" / name;
  };
  struct Case {
    InputSource::Kind kind;
    const char* file;
  };
  for (const Case& c : {Case{InputSource::Kind::stl, "pyramid_binary.stl"},
                        Case{InputSource::Kind::obj, "pyramid.obj"},
                        Case{InputSource::Kind::gltf, "pyramid.gltf"}}) {
    auto model = make(previewModeFor({c.kind, fixture(c.file)}));
    model->setPreviewSize(24);
    ASSERT_TRUE(finish(*model));
    ASSERT_FALSE(model->hasBlockingPreviewError()) << c.file << ": " << model->statsText();
    ConversionConfig config;
    config.input = {c.kind, fixture(c.file)};
    config.options.baseBlockID = "minecraft:stone";
    config.options.paletteBlockIDs = {"stone"};
    config.targetMaxEdgeBlocks = 24;
    const BlockGrid converted = ModelExportService::buildGrid(
        config, {{"minecraft:stone", {125 / 255.0f, 125 / 255.0f, 125 / 255.0f, 1}}}, services_);
    const MeshBounds bounds = computeMeshBounds(model->lastMesh().positions);
    EXPECT_EQ(bounds.min, (Vec3f{static_cast<float>(converted.bounds.min.x),
                                 static_cast<float>(converted.bounds.min.y),
                                 static_cast<float>(converted.bounds.min.z)}))
        << c.file;
    EXPECT_EQ(bounds.max, (Vec3f{static_cast<float>(converted.bounds.max.x + 1),
                                 static_cast<float>(converted.bounds.max.y + 1),
                                 static_cast<float>(converted.bounds.max.z + 1)}))
        << c.file;
    // Up is y in both: the base is wider than the pyramid is tall.
    EXPECT_LT(model->stats()->height, model->stats()->width) << c.file;
    EXPECT_EQ(model->stats()->width, model->stats()->length) << c.file;
  }
  // The surface of the STL file stands the same way: its apex is its highest point, above the
  // centre of the base.
  PreviewMode surface;
  surface.kind = Kind::stl;
  surface.url = fixture("pyramid_binary.stl");
  auto model = make(surface);
  model->setPreviewSize(24);
  ASSERT_TRUE(finish(*model));
  const auto& positions = model->lastMesh().positions;
  ASSERT_FALSE(positions.empty());
  const Vec3f apex = *std::max_element(positions.begin(), positions.end(),
                                       [](const Vec3f& a, const Vec3f& b) { return a.y < b.y; });
  EXPECT_EQ(apex, (Vec3f{0, 9, 0}));
  const MeshBounds bounds = computeMeshBounds(positions);
  EXPECT_EQ(bounds.min, (Vec3f{-12, -9, -12}));
}

// A model with a marked corner in file axes Z up: an 8 × 8 × 1 slab and a 1 × 2 spire 5 high on
// its corner at the origin. Triangles of the boxes' faces, outward.
std::vector<std::array<Vec3f, 3>> markedCornerTriangles() {
  std::vector<std::array<Vec3f, 3>> triangles;
  const auto box = [&triangles](Vec3f a, Vec3f b) {
    const auto p = [&](int i) {
      return Vec3f{(i & 1) != 0 ? b.x : a.x, (i & 2) != 0 ? b.y : a.y, (i & 4) != 0 ? b.z : a.z};
    };
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces) triangles.push_back({p(f[0]), p(f[1]), p(f[2])});
  };
  box({0, 0, 0}, {8, 8, 1});
  box({0, 0, 1}, {1, 2, 6});
  return triangles;
}

TEST_F(PreviewViewModelTest, AMarkedCornerStandsWhereTheConvertedGridHasIt) {
  const auto triangles = markedCornerTriangles();
  // Y-up formats hold the model as the conversion turns a Z-up file: (x, z, −y).
  const auto yUp = [](const Vec3f& p) { return Vec3f{p.x, p.z, -p.y}; };
  std::string stl = "solid marked\n";
  std::string obj;
  std::string positions;
  for (const auto& triangle : triangles) {
    stl += "facet normal 0 0 0\nouter loop\n";
    for (const Vec3f& p : triangle) {
      stl += "vertex " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
             std::to_string(p.z) + "\n";
      const Vec3f q = yUp(p);
      obj += "v " + std::to_string(q.x) + " " + std::to_string(q.y) + " " + std::to_string(q.z) + "\n";
      positions.append(reinterpret_cast<const char*>(&q), sizeof q);
    }
    stl += "endloop\nendfacet\n";
  }
  stl += "endsolid marked\n";
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    obj += "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " +
           std::to_string(3 * t + 3) + "\n";
  }
  const std::size_t count = triangles.size() * 3;
  write("marked.bin", positions);
  const std::string gltf =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(positions.size()) +
      R"(,"uri":"marked.bin"}],"bufferViews":[{"buffer":0,"byteLength":)" +
      std::to_string(positions.size()) +
      R"(}],"accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3","count":)" +
      std::to_string(count) +
      R"(,"min":[0,0,-8],"max":[8,6,0]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
  struct Case {
    InputSource::Kind kind;
    std::filesystem::path file;
  };
  const Case cases[] = {{InputSource::Kind::stl, write("marked.stl", stl)},
                        {InputSource::Kind::obj, write("marked.obj", obj)},
                        {InputSource::Kind::gltf, write("marked.gltf", gltf)}};
  // The highest vertex any face uses (the bounds anchors are left out).
  const auto highestUsed = [](const MeshData& mesh) {
    std::vector<bool> used(mesh.positions.size(), false);
    for (const auto& submesh : mesh.submeshes)
      for (const std::uint32_t i : submesh.indices) used[i] = true;
    std::optional<Vec3f> top;
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i] && (!top || mesh.positions[i].y > top->y)) top = mesh.positions[i];
    }
    return top;
  };
  for (const Case& c : cases) {
    auto model = make(previewModeFor({c.kind, c.file}));
    model->setPreviewSize(16);
    ASSERT_TRUE(finish(*model));
    ASSERT_FALSE(model->hasBlockingPreviewError()) << c.file << ": " << model->statsText();
    ConversionConfig config;
    config.input = {c.kind, c.file};
    config.options.baseBlockID = "minecraft:stone";
    config.options.paletteBlockIDs = {"stone"};
    config.targetMaxEdgeBlocks = 16;
    const BlockGrid converted = ModelExportService::buildGrid(
        config, {{"minecraft:stone", {125 / 255.0f, 125 / 255.0f, 125 / 255.0f, 1}}}, services_);
    ASSERT_FALSE(converted.blocks.empty()) << c.file;
    // The spire's top cells in the converted grid: the corner at low x and high z.
    std::int64_t topY = converted.bounds.min.y;
    for (const auto& [cell, id] : converted.blocks) topY = std::max(topY, cell.y);
    AABBInt spire;
    for (const auto& [cell, id] : converted.blocks) {
      if (cell.y == topY) spire.include(cell);
    }
    EXPECT_LT(spire.max.x - converted.bounds.min.x, 4) << c.file;
    EXPECT_LT(converted.bounds.max.z - spire.min.z, 6) << c.file;
    // The preview's highest face lies over those cells.
    const std::optional<Vec3f> top = highestUsed(model->lastMesh());
    ASSERT_TRUE(top) << c.file;
    EXPECT_EQ(top->y, static_cast<float>(topY + 1)) << c.file;
    EXPECT_GE(top->x, static_cast<float>(spire.min.x)) << c.file;
    EXPECT_LE(top->x, static_cast<float>(spire.max.x + 1)) << c.file;
    EXPECT_GE(top->z, static_cast<float>(spire.min.z)) << c.file;
    EXPECT_LE(top->z, static_cast<float>(spire.max.z + 1)) << c.file;
  }
  // The STL surface stands the same way: its spire at low x and high z, the top of the model.
  PreviewMode surface;
  surface.kind = Kind::stl;
  surface.url = cases[0].file;
  auto model = make(surface);
  model->setPreviewSize(16);
  ASSERT_TRUE(finish(*model));
  const std::optional<Vec3f> top = highestUsed(model->lastMesh());
  ASSERT_TRUE(top);
  const MeshBounds bounds = computeMeshBounds(model->lastMesh().positions);
  EXPECT_EQ(top->y, bounds.max.y);
  EXPECT_LT(top->x - bounds.min.x, (bounds.max.x - bounds.min.x) / 4);
  EXPECT_LT(bounds.max.z - top->z, (bounds.max.z - bounds.min.z) / 2);
}

}  // namespace
}  // namespace Tessaria
