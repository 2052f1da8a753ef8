#include "worlds/placement/placement_preview_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_timers.hpp"
#include "support/post_queue.hpp"
#include "support/test_runner.hpp"
#include "worlds/placement/placement_test_support.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using namespace std::chrono_literals;

// A session on the flat terrain, with the pose its owner would move and the events it hears.
struct SessionHarness : FlatWorldLoads {
  std::shared_ptr<PostQueue> owned = std::make_shared<PostQueue>();
  PostQueue& queue = *owned;
  FakeTimers timers;
  PlacementPose pose;
  std::vector<std::string> events;

  PlacementPreviewSession::Services services() {
    PlacementPreviewSession::Services s;
    s.post = [owned = owned](std::function<void()> work) { owned->post()(std::move(work)); };
    s.runner = &testTaskRunner();
    s.schedule = timers.scheduler();
    s.readJavaContext = readContext;
    s.convertModel = [](const BlockGrid& grid, const ModelTarget&) { return grid; };
    s.loadTerrain = loader();
    return s;
  }
  PlacementPreviewSession::Events listening() {
    return {.changed = [this] { events.push_back("changed"); },
            .checkPlacement = [this] { events.push_back("check"); },
            .placed = [this] { events.push_back("placed"); },
            .modelPrepared = [this] { events.push_back("prepared"); }};
  }
  std::unique_ptr<PlacementPreviewSession> session(V3i size) {
    return std::make_unique<PlacementPreviewSession>(stoneBox(size), services(), pose, listening());
  }
  void settle(const PlacementPreviewSession& session) {
    ASSERT_TRUE(queue.runUntil(
        [&] { return !session.isRefiningPreview() && !session.isPreparingDirectSupports(); }));
  }
};

TEST(PlacementPreviewSessionTest, StartingRadius) {
  SessionHarness h;
  struct Case {
    V3i size;
    std::int64_t minimum;
    std::int64_t radius;
  };
  for (const Case& c :
       {Case{{10, 1, 300}, 198, 198}, Case{{500, 1, 500}, 298, 284}, Case{{0, 0, 0}, 124, 124}}) {
    PlacementPreviewSession session(c.size.x == 0 ? BlockGrid{} : stoneBox(c.size), h.services(),
                                    h.pose, {});
    EXPECT_EQ(session.modelMinimumPreviewRadius(), c.minimum);
    EXPECT_EQ(session.currentPreviewRadius(), c.radius);
  }
}

// The owner hears that the model was prepared, then placed, then that the placement is to be
// checked, in that order and once each; the model then stands where the pose says.
TEST(PlacementPreviewSessionTest, ALoadTellsItsOwnerInOrderAndFollowsThePose) {
  SessionHarness h;
  const auto session = h.session({2, 2, 2});
  session->load(javaWorld("a"), true);
  EXPECT_TRUE(session->isLoadingPreview());
  h.settle(*session);
  ASSERT_TRUE(session->snapshot());
  EXPECT_TRUE(session->directModelReady());
  EXPECT_FALSE(session->scene().directChunkNodeTable().empty());
  std::vector<std::string> first;
  for (const std::string& event : h.events) {
    if (event != "changed") first.push_back(event);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"prepared", "placed", "check"}));
  EXPECT_EQ(h.events.back(), "changed");

  h.pose.move({3, 0, -1});
  h.pose.turn();
  session->placementMoved(false);
  EXPECT_EQ(session->scene().placementOffset, (V3i{3, 0, -1}));
  EXPECT_EQ(session->scene().placementRotationQuarterTurns, 1);
  const V3i origin = session->snapshot()->insertedModelOrigin;
  EXPECT_EQ(session->placementOrigin(), (V3i{origin.x + 3, origin.y, origin.z - 1}));
  ASSERT_TRUE(session->placedModelGrid());
  EXPECT_EQ(session->placedModelGrid()->blocks.size(), 8u);

  // A reload of the same world keeps the model prepared and its place.
  h.events.clear();
  session->load(javaWorld("a"), false);
  h.settle(*session);
  EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "prepared"), 0);
  EXPECT_EQ(session->snapshot()->insertedModelOrigin, origin);
}

// A session over a shared model works on the owner's grid itself, not on a copy of it (a saved
// model's grid is tens of MiB), and leaves that grid as it was.
TEST(PlacementPreviewSessionTest, ASharedModelIsTheOwnersGrid) {
  SessionHarness h;
  const auto model = std::make_shared<const BlockGrid>(stoneBox({2, 2, 2}));
  PlacementPreviewSession session(model, h.services(), h.pose, h.listening());
  EXPECT_EQ(&session.modelGrid(), model.get());
  session.load(javaWorld("a"), true);
  h.settle(session);
  ASSERT_TRUE(session.placedModelGrid());
  EXPECT_EQ(session.placedModelGrid()->blocks.size(), 8u);
  EXPECT_EQ(model->blocks.size(), 8u);
  EXPECT_EQ(model->bounds.min, (V3i{0, 0, 0}));
}

// Another edition's world lets the model made for the last one go at once (its grid, its mesh and
// the scene's preview of it), rather than while the new world loads and converts beside it.
TEST(PlacementPreviewSessionTest, AnotherEditionLetsTheLastEditionsModelGoAtOnce) {
  SessionHarness h;
  const auto model = std::make_shared<const BlockGrid>(stoneBox({2, 2, 2}));
  PlacementPreviewSession::Services services = h.services();
  // The Java form of the model differs from it, so that the session holds a grid of its own.
  services.convertModel = [](const BlockGrid& grid, const ModelTarget&) {
    BlockGrid converted = grid;
    converted.setBlock({0, 0, 0}, BlockID("minecraft:dirt"));
    return converted;
  };
  PlacementPreviewSession session(model, services, h.pose, h.listening());
  session.load(javaWorld("a"), true);
  h.settle(session);
  ASSERT_NE(&session.modelGrid(), model.get());
  ASSERT_TRUE(session.scene().placementGrid);
  MinecraftWorldDescriptor bedrock = javaWorld("b");
  bedrock.edition = MinecraftWorldDescriptor::Edition::bedrock;
  session.load(bedrock, true);
  EXPECT_EQ(&session.modelGrid(), model.get());
  EXPECT_EQ(session.scene().placementGrid, nullptr);
  EXPECT_EQ(session.scene().placementMesh, nullptr);
  h.queue.runFor(50ms);
}

TEST(PlacementPreviewSessionTest, ALaterLoadWinsAndAClearDropsEverything) {
  SessionHarness h;
  std::promise<void> open;
  h.gate = open.get_future().share();
  h.gatedWorld = "slow";
  const auto session = h.session({1, 1, 1});
  session->load(javaWorld("slow"), true);
  session->load(javaWorld("fast"), true);
  h.settle(*session);
  open.set_value();
  h.queue.runFor(50ms);
  ASSERT_TRUE(session->snapshot());
  EXPECT_EQ(session->snapshot()->world.id, "fast");

  session->clear();
  EXPECT_FALSE(session->snapshot());
  EXPECT_EQ(session->directWorld(), nullptr);
  EXPECT_FALSE(session->isRefiningPreview());
  EXPECT_TRUE(session->scene().directChunkNodeTable().empty());
}

// A side grows by its step up to the largest area and no further; the next load reads it.
TEST(PlacementPreviewSessionTest, TheAreaGrowsUpToItsLimit) {
  SessionHarness h;
  std::vector<PreviewAreaExpansion> asked;
  PlacementPreviewSession::Services services = h.services();
  const auto read = services.readJavaContext;
  services.readJavaContext = [&, read](const MinecraftWorldDescriptor& world, std::int64_t radius,
                                       const PreviewAreaExpansion& sides) {
    asked.push_back(sides);
    return read(world, radius, sides);
  };
  PlacementPreviewSession session(stoneBox({1, 1, 1}), services, h.pose, {});
  const std::int64_t room = maxPreviewRadius - session.currentPreviewRadius();
  std::int64_t grown = 0;
  while (session.canExpandPreviewArea(PreviewAreaDirection::positiveX)) {
    session.growPreviewArea(PreviewAreaDirection::positiveX);
    grown = std::min(grown + previewExpansionStep, room);
    ASSERT_EQ(session.previewAreaExpansion().positiveX, grown);
  }
  EXPECT_EQ(grown, room);
  session.growPreviewArea(PreviewAreaDirection::positiveX);
  EXPECT_EQ(session.previewAreaExpansion().positiveX, room);
  EXPECT_EQ(session.previewAreaExpansion().negativeX, 0);
  session.load(javaWorld("a"), false);
  h.settle(session);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].positiveX, room);

  session.resetPreviewArea();
  EXPECT_EQ(session.previewAreaExpansion().positiveX, 0);
}

TEST(PlacementPreviewSessionTest, TheLightShellFollowsMovesByItsTransform) {
  SessionHarness h;
  const auto session = h.session({3, 3, 3});
  session->load(javaWorld("a"), true);
  h.settle(*session);
  ASSERT_EQ(session->scene().placementGrid->blocks.size(), 27u);
  session->showLightweightPlacement();
  EXPECT_TRUE(session->isShowingLightweightPlacement());
  ASSERT_TRUE(session->scene().placementGrid);
  // The middle cell is hidden.
  EXPECT_EQ(session->scene().placementGrid->blocks.size(), 26u);
  EXPECT_TRUE(session->scene().placementUsesSimplifiedMaterials);
  EXPECT_EQ(session->placementStatsText(), "Blocks: 26 • Height: 3 • Width: 3 • Length: 3");
  const std::uint64_t built = session->scene().revision();
  h.pose.move({2, 0, 0});
  session->placementMoved(true);
  h.pose.turn();
  session->placementMoved(false);
  EXPECT_EQ(session->scene().placementGrid->blocks.size(), 26u);
  EXPECT_EQ(session->scene().placementOffset, (V3i{2, 0, 0}));
  EXPECT_EQ(session->scene().placementRotationQuarterTurns, 1);
  EXPECT_GE(session->scene().revision(), built);

  // The whole model comes back; with supports on, the shell is not shown.
  session->refreshPlacementPreview();
  session->setSupportsEnabled(true);
  session->showLightweightPlacement();
  EXPECT_EQ(session->scene().placementGrid->blocks.size(), 26u);
  h.settle(*session);
}

// A session stopped or gone drops what its work still brings back.
TEST(PlacementPreviewSessionTest, StoppedOrGoneItDropsTheResults) {
  SessionHarness h;
  std::promise<void> open;
  h.gate = open.get_future().share();
  h.gatedWorld = "a";
  const auto stopped = h.session({1, 1, 1});
  stopped->load(javaWorld("a"), true);
  stopped->stop();
  {
    const auto gone = h.session({1, 1, 1});
    gone->load(javaWorld("a"), true);
  }
  open.set_value();
  h.queue.runFor(50ms);
  h.timers.advance(1s);
  EXPECT_FALSE(stopped->snapshot());
  EXPECT_EQ(stopped->directWorld(), nullptr);
  EXPECT_TRUE(stopped->scene().directChunkNodeTable().empty());
}

}  // namespace
}  // namespace Tessaria
