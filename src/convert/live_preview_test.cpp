// The STL page's live preview runs: the base-grid key, the settle delay that turns a burst of
// changes into one build, the one-entry cache of the base grid, and files that give no grid.
#include "convert/live_preview.hpp"

#include <gtest/gtest.h>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_services.hpp"
#include "support/fake_timers.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/stl_files.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using namespace std::chrono_literals;
using TestingSupport::binarySTL;
using TestingSupport::FakeTimers;
using TestingSupport::PostQueue;
using TestingSupport::ScratchFolder;
using TestingSupport::boxFacets;


// Drives the runs with hand-advanced timers and a queue pumped by the test, while the builds use a
// real task runner. `runs_` is declared last, so it is destroyed before the services, timers and
// queue it points to.
class LivePreviewRunsTest : public ::testing::Test {
 protected:
  LivePreviewRunsTest() {
    runs_ = std::make_unique<LivePreviewRuns>(LivePreviewRuns::Setup{
        .schedule = timers_.scheduler(),
        .post = queue_.post(),
        .catalog = &catalog_,
        .services = &services_,
        .showFixedGrid = [this](BlockGrid grid) { shown_.push_back(std::move(grid)); },
        .resetPreview = [this] { ++resets_; },
        .changed = {},
    });
  }
  ~LivePreviewRunsTest() override {
    // Builds still on their threads use the services: let them end first.
    runs_->cancel();
    // The count falls in the posted completion, so the queue has to be pumped here; waiting on the
    // threads alone would not bring it to zero.
    queue_.runUntil([this] { return runs_->runningBuilds() == 0; }, std::chrono::seconds(60));
  }

  // The signature is the same for all sizes, so runs made from this differ by size alone unless a
  // test sets another signature. The base block has no namespace, which lets a test see it added.
  LivePreviewInputs inputs(std::int64_t size) const {
    LivePreviewInputs in;
    in.url = file_;
    in.options.baseBlockID = "oak_planks";
    in.options.paletteBlockIDs = {"minecraft:stone", "minecraft:red_wool"};
    in.palette = previewPaletteOf(in.options.paletteBlockIDs, catalog_);
    in.requestedSize = size;
    in.signature = "sig";
    return in;
  }

  // Lets the settle delay pass and waits until the build's result is in.
  void settle() {
    timers_.advance(LivePreviewRuns::settleDelay);
    // Zero running builds means that the completion has run too, since it lowers the count and
    // applies the result in the same call.
    ASSERT_TRUE(queue_.runUntil([this] { return runs_->runningBuilds() == 0; }));
  }

  static std::int64_t longestEdge(const BlockGrid& grid) {
    const AABBInt& b = grid.bounds;
    // The bounds are inclusive, hence the one added: cells 0 to 59 make an edge of 60.
    return std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z}) + 1;
  }

  ScratchFolder folder_{"tessaria-live-preview"};
  // Relies on `folder_` being declared above it. The box's longest side is 4, the side the
  // requested size is measured against.
  std::filesystem::path file_ = folder_.write("box.stl", binarySTL("box", boxFacets(4, 2, 1)));
  BlockCatalog catalog_{TestingSupport::testCatalog()};
  ModelExportService::ConversionServices services_{TestingSupport::testTaskRunner()};
  FakeTimers timers_;
  PostQueue queue_;
  std::vector<BlockGrid> shown_;
  int resets_ = 0;
  std::unique_ptr<LivePreviewRuns> runs_;
};

TEST(LivePreviewKeys, BaseGridKeyAndRunIdentity) {
  EXPECT_EQ(baseGridKey("/tmp/a.stl", 16, "minecraft:stone",
                        {{"minecraft:stone", {}}, {"minecraft:dirt", {}}}),
            "/tmp/a.stl|16|minecraft:stone|minecraft:stone,minecraft:dirt");
  // An empty palette still leaves the closing bar, so the key keeps its four fields.
  EXPECT_EQ(baseGridKey("/tmp/a.stl", 16, "minecraft:stone", {}), "/tmp/a.stl|16|minecraft:stone|");
  EXPECT_EQ(previewTaskID("s;1", 42), "s;1|requestedSize:42");
}

TEST_F(LivePreviewRunsTest, ABurstOfSizesBuildsOnceAtTheLastSize) {
  // 41 updates, 10 ms apart: the last comes at 400 ms and the loop ends at 410, so not even the
  // first timer, due at 420, has fired. `settle` then lets all of them fire, and 40 find their run
  // stopped.
  for (std::int64_t size = 20; size <= 60; ++size) {
    runs_->update(inputs(size));
    timers_.advance(10ms);
  }
  // Still inside the settle delay of the last change: nothing was built.
  EXPECT_EQ(runs_->baseGridBuilds(), 0);
  EXPECT_FALSE(runs_->isPreparingPreview());
  settle();
  EXPECT_EQ(runs_->baseGridBuilds(), 1);
  ASSERT_EQ(shown_.size(), 1u);
  // The voxeliser may add a boundary cell.
  EXPECT_NEAR(longestEdge(shown_.back()), 60, 1);
  EXPECT_FALSE(runs_->isPreparingPreview());
  // A base block without a namespace gains it.
  EXPECT_EQ((*shown_.back().blocks.begin()).value.raw(), "minecraft:oak_planks");
  EXPECT_EQ(runs_->cachedBaseGridKey(),
            baseGridKey(file_, 60, "oak_planks", inputs(60).palette));
}

TEST_F(LivePreviewRunsTest, ModifierChangesReuseTheCachedBaseGrid) {
  runs_->update(inputs(16));
  settle();
  ASSERT_EQ(runs_->baseGridBuilds(), 1);
  const std::optional<std::string> key = runs_->cachedBaseGridKey();

  LivePreviewInputs roofed = inputs(16);
  roofed.options.roofBlockID = "minecraft:bricks";
  // The signature has to change with the option, because `update` compares signature and size and
  // would otherwise take this for the current run.
  roofed.signature = "sig;roof";
  runs_->update(roofed);
  settle();
  // The build count stands still while a second grid is shown: the roof was put on the cached base
  // grid.
  EXPECT_EQ(runs_->baseGridBuilds(), 1);
  EXPECT_EQ(runs_->cachedBaseGridKey(), key);
  ASSERT_EQ(shown_.size(), 2u);
  bool hasRoof = false;
  for (const auto& [cell, block] : shown_.back().blocks) hasRoof |= block.raw() == "minecraft:bricks";
  EXPECT_TRUE(hasRoof);

  // The same identity starts nothing.
  runs_->update(roofed);
  // A full second is well past the settle delay, so a run started by mistake would have begun its
  // build by now.
  timers_.advance(1s);
  EXPECT_EQ(shown_.size(), 2u);

  // A new size and a new base block both alter the key, so each must read the file again and
  // replace the one cache entry.
  for (const auto& change : {std::function<void(LivePreviewInputs&)>(
                                 [](LivePreviewInputs& in) { in.requestedSize = 24; }),
                             std::function<void(LivePreviewInputs&)>([](LivePreviewInputs& in) {
                               in.options.baseBlockID = "minecraft:dirt";
                               in.signature = "sig;dirt";
                             })}) {
    LivePreviewInputs next = inputs(16);
    change(next);
    const std::int64_t before = runs_->baseGridBuilds();
    runs_->update(next);
    settle();
    EXPECT_EQ(runs_->baseGridBuilds(), before + 1);
    EXPECT_NE(runs_->cachedBaseGridKey(), key);
  }
}

TEST_F(LivePreviewRunsTest, NoFileUnusablePaletteAndUnreadableFiles) {
  LivePreviewInputs none = inputs(16);
  none.url.reset();
  none.signature = "-";
  runs_->update(none);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(shown_.back().blocks.empty());
  // The empty grid was shown directly, without arming a timer.
  EXPECT_TRUE(timers_.pending.empty());

  // Fills the cache with a good grid, so that the failures below have an entry they could wrongly
  // replace.
  runs_->update(inputs(16));
  settle();
  ASSERT_TRUE(runs_->cachedBaseGridKey());

  struct Case {
    std::string name;
    std::string bytes;
  };
  // The truncated file keeps 300 bytes: 84 of header and count, four whole facets of 50 bytes and
  // 16 bytes of a fifth. The last case is well-formed text that holds no triangle.
  for (const Case& c : {
           Case{"garbage.stl", "neither ascii nor a binary size"},
           Case{"truncated.stl", binarySTL("box", boxFacets(1, 1, 1)).substr(0, 300)},
           Case{"empty.stl", ""},
           Case{"no-facets.stl", "solid x\nendsolid x\n"},
       }) {
    LivePreviewInputs broken = inputs(16);
    broken.url = folder_.write(c.name, c.bytes);
    broken.signature = c.name;
    const std::size_t before = shown_.size();
    runs_->update(broken);
    settle();
    // A failed build still shows exactly one grid, an empty one, so the previous model does not
    // stay on screen.
    ASSERT_EQ(shown_.size(), before + 1) << c.name;
    EXPECT_TRUE(shown_.back().blocks.empty()) << c.name;
    // The cache keeps its entry.
    EXPECT_EQ(runs_->cachedBaseGridKey(), baseGridKey(file_, 16, "oak_planks", inputs(16).palette))
        << c.name;
  }
  LivePreviewInputs missing = inputs(16);
  missing.url = folder_.path() / "missing.stl";
  missing.signature = "missing";
  runs_->update(missing);
  settle();
  EXPECT_TRUE(shown_.back().blocks.empty());

  // An empty palette list or an id without a colour: the preview is reset and the cache emptied.
  for (const std::vector<std::string>& ids :
       {std::vector<std::string>{}, std::vector<std::string>{"minecraft:no_such_block"}}) {
    LivePreviewInputs unusable = inputs(16);
    unusable.options.paletteBlockIDs = ids;
    // Gives "unusable0" and "unusable1", so the second list is not skipped as the same run.
    unusable.signature = "unusable" + std::to_string(ids.size());
    const int before = resets_;
    runs_->update(unusable);
    // Checked without `settle`: an unusable palette is dealt with inside `update` itself.
    EXPECT_EQ(resets_, before + 1);
    EXPECT_FALSE(runs_->cachedBaseGridKey());
  }
}

TEST_F(LivePreviewRunsTest, FacetColoursAreMatchedToThePalette) {
  // Red in the header-marked layout: red in the low five bits.
  const std::filesystem::path coloured =
      folder_.write("red.stl", binarySTL("COLOR=", boxFacets(4, 4, 4, 31)));
  LivePreviewInputs in = inputs(8);
  in.url = coloured;
  runs_->update(in);
  settle();
  ASSERT_EQ(shown_.size(), 1u);
  ASSERT_FALSE(shown_.back().blocks.empty());
  // The base block is oak planks, so red wool in every cell can come only from matching the
  // facets' colour.
  for (const auto& [cell, block] : shown_.back().blocks) EXPECT_EQ(block.raw(), "minecraft:red_wool");
}

TEST_F(LivePreviewRunsTest, AChangeDuringABuildDropsItsResult) {
  runs_->update(inputs(16));
  timers_.advance(LivePreviewRuns::settleDelay);
  EXPECT_TRUE(runs_->isPreparingPreview());
  // The settings change while the build runs: its result is dropped.
  runs_->update(inputs(30));
  // Waits for the first build without advancing the timers, so the run at size 30 is still in its
  // settle delay when the old result arrives.
  ASSERT_TRUE(queue_.runUntil([this] { return runs_->runningBuilds() == 0; }));
  EXPECT_TRUE(shown_.empty());
  // The dropped build does not fill the cache either: `apply` returns on the stop request before
  // it stores anything.
  EXPECT_FALSE(runs_->cachedBaseGridKey());
  EXPECT_TRUE(runs_->showInteractionHint());
  runs_->hideInteractionHint();
  EXPECT_FALSE(runs_->showInteractionHint());
  // Only now does the second run's delay pass, and the single grid shown is the one at size 30.
  settle();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NEAR(longestEdge(shown_.back()), 30, 1);
  // The next change of the settings or the size brings the hint back.
  runs_->update(inputs(31));
  EXPECT_TRUE(runs_->showInteractionHint());
}

}  // namespace
}  // namespace Tessaria
