#include "worlds/placement/placement_view_model.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "java/registry_test_support.hpp"
#include "support/fake_timers.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/placement/placement_test_support.hpp"

#include <nlohmann/json.hpp>

namespace Tessaria {
namespace {

using namespace TestingSupport;
using namespace std::chrono_literals;
using D = PlacementMoveDirection;

struct Harness : FlatWorldLoads {
  // Shared with the posting function, so that work still finishing on the pool after a test
  // posts into a live queue.
  std::shared_ptr<PostQueue> owned = std::make_shared<PostQueue>();
  PostQueue& queue = *owned;
  FakeTimers timers;
  std::function<BlockGrid(const BlockGrid&, const ModelTarget&)> convert = [](const BlockGrid& grid,
                                                                             const ModelTarget&) { return grid; };

  PlacementViewModel::Services services() {
    PlacementViewModel::Services s;
    s.post = [owned = owned](std::function<void()> work) { owned->post()(std::move(work)); };
    s.runner = &TestingSupport::testTaskRunner();
    s.schedule = timers.scheduler();
    s.readJavaContext = readContext;
    s.convertModel = [this](const BlockGrid& grid, const ModelTarget& target) { return convert(grid, target); };
    s.loadTerrain = loader();
    return s;
  }
  // What the Java store was handed.
  struct Written {
    BlockGrid grid;
    CellSet modelCells;
    JavaEditChanges changes;
    bool createCopy = false;
  };
  std::vector<Written> written;
  std::function<JavaEditResult(const MinecraftWorldDescriptor&)> storeResult =
      [](const MinecraftWorldDescriptor& world) { return JavaEditResult{world, 3}; };

  PlacementViewModel::Services writingServices() {
    PlacementViewModel::Services s = services();
    s.javaApplyPlacement = [this](const MinecraftWorldDescriptor& world, const BlockGrid& grid,
                                  const MinecraftPlayerSnapshot&, const WorldUndoModel& model, const CellSet& cells,
                                  bool copy) {
      EXPECT_EQ(model.title, "Tower");
      written.push_back({grid, cells, {}, copy});
      return storeResult(world);
    };
    s.javaApplyCarve = [this](const JavaEditChanges& changes, const MinecraftWorldDescriptor& world,
                              const std::string&, const CellMap<BlockID>&, const WorldUndoModel&,
                              const CellSet& cells, bool copy) {
      written.push_back({{}, cells, changes, copy});
      return storeResult(world);
    };
    return s;
  }
  // Shows world "a" and waits for its load.
  void load(PlacementViewModel& model) {
    model.setWorlds({javaWorld("a")});
    model.chooseWorld("a");
    settle(model);
  }
  void settle(PlacementViewModel& model) {
    ASSERT_TRUE(queue.runUntil([&] {
      return !model.session().isRefiningPreview() && !model.session().isPreparingDirectSupports();
    }));
  }
};

TEST(PlacementViewModelTest, LoadsTheAreaAndPlacesTheModel) {
  Harness h;
  PlacementViewModel model(stoneBox({2, 2, 2}), "Tower", h.services());
  model.setWorlds({javaWorld("a")});
  model.chooseWorld("a");
  EXPECT_TRUE(model.session().isLoadingPreview());
  h.settle(model);
  ASSERT_TRUE(model.session().snapshot());
  EXPECT_EQ(model.session().snapshot()->world.id, "a");
  // On the grass at y 64 (one above it, relative to the player at 64), centred on the player.
  EXPECT_EQ(model.session().snapshot()->insertedModelOrigin, (V3i{-1, 1, -1}));
  EXPECT_TRUE(model.session().directModelReady());
  EXPECT_FALSE(model.session().scene().directChunkNodeTable().empty());
  EXPECT_EQ(model.placementValidationMessage(), std::nullopt);
  EXPECT_TRUE(model.canSetInWorld());
  ASSERT_TRUE(model.session().directTimingSummary());
  EXPECT_EQ(model.session().directTimingSummary()->find("…"), std::string::npos);
}

// With supports off nothing else redraws the scene after a move or a turn: the change itself
// must give the view a new revision, with the container where the model now is.
TEST(PlacementViewModelTest, EveryMoveAndTurnWithoutSupportsIsANewScene) {
  Harness h;
  PlacementViewModel model(stoneBox({2, 2, 2}), "Tower", h.services());
  model.setWorlds({javaWorld("a")});
  model.chooseWorld("a");
  h.settle(model);
  ASSERT_TRUE(model.session().snapshot());
  ASSERT_FALSE(model.session().supportsEnabled());
  const auto containerTransform = [&] {
    return model.session().scene().scene().worldTransform(
        model.session().scene().placementContainerNode());
  };
  for (const bool turn : {false, true, false}) {
    const std::uint64_t before = model.session().scene().revision();
    const Matrix4f placed = containerTransform();
    if (turn) {
      model.rotateModel();
    } else {
      model.movePlacement({1, 0, -2});
    }
    EXPECT_GT(model.session().scene().revision(), before) << turn;
    EXPECT_NE(containerTransform(), placed) << turn;
  }
}

TEST(PlacementViewModelTest, ALaterChoiceWinsOverAnEarlierLoad) {
  Harness h;
  std::promise<void> open;
  h.gate = open.get_future().share();
  h.gatedWorld = "slow";
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
  model.setWorlds({javaWorld("slow"), javaWorld("fast")});
  model.chooseWorld("slow");
  model.chooseWorld("fast");
  h.settle(model);
  open.set_value();
  h.queue.runFor(50ms);
  ASSERT_TRUE(model.session().snapshot());
  EXPECT_EQ(model.session().snapshot()->world.id, "fast");
  EXPECT_TRUE(model.canSetInWorld());
}

// Another world starts from the first placement: the first area, the model where its load puts
// it, unturned, supports off, placing, shown, and no line of the last world. Choosing the world
// shown already changes nothing and loads nothing.
TEST(PlacementViewModelTest, ChoosingAnotherWorldStartsItsPlacementAfresh) {
  enum class Last { supports, carve, written, refused };
  for (const Last last : {Last::supports, Last::carve, Last::written, Last::refused}) {
    SCOPED_TRACE(static_cast<int>(last));
    Harness h;
    PlacementViewModel model(stoneBox({2, 1, 1}), "Tower", h.writingServices());
    model.setWorlds({javaWorld("a"), javaWorld("b")});
    model.chooseWorld("a");
    h.settle(model);
    const V3i origin = model.session().snapshot()->insertedModelOrigin;
    const std::int64_t firstRadius = model.session().currentPreviewRadius();
    model.expandPreviewArea(PreviewAreaDirection::positiveZ);
    h.settle(model);
    model.movePlacement({2, 1, -1});
    model.rotateModel();
    switch (last) {
      case Last::supports:
        model.setSupportsEnabled(true);
        break;
      case Last::carve:
        model.setWorldEditMode(WorldEditMode::remove);
        break;
      case Last::written:
        model.setInWorld(std::string("a"), false);
        ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
        ASSERT_EQ(model.worldWriteMessage(), "Build ready. Open “a” in Minecraft.");
        ASSERT_FALSE(model.session().showsPlacementModel());
        break;
      case Last::refused:
        model.movePlacement({400, 0, 0});  // far outside the loaded area
        ASSERT_TRUE(model.placementValidationMessage());
        break;
    }
    h.settle(model);

    // The same world again: nothing changes and nothing loads.
    const std::uint64_t token = model.session().previewLoadToken();
    const V3i offset = model.pose().offset();
    const std::optional<std::string> message = model.worldWriteMessage();
    const std::optional<std::string> refusal = model.placementValidationMessage();
    const bool supports = model.session().supportsEnabled();
    const WorldEditMode mode = model.worldEditMode();
    model.chooseWorld("a");
    EXPECT_EQ(model.session().previewLoadToken(), token);
    EXPECT_FALSE(model.session().isRefiningPreview());
    EXPECT_EQ(model.pose().offset(), offset);
    EXPECT_EQ(model.pose().quarterTurns(), 1);
    EXPECT_EQ(model.session().previewAreaExpansion().positiveZ, 50);
    EXPECT_EQ(model.worldWriteMessage(), message);
    EXPECT_EQ(model.placementValidationMessage(), refusal);
    EXPECT_EQ(model.session().supportsEnabled(), supports);
    EXPECT_EQ(model.worldEditMode(), mode);

    // Another world: every part of the last placement is back to its first state at once.
    model.chooseWorld("b");
    EXPECT_EQ(model.worldList().selectedWorldID(), "b");
    EXPECT_NE(model.session().previewLoadToken(), token);
    EXPECT_EQ(model.pose().offset(), V3i{});
    EXPECT_EQ(model.pose().quarterTurns(), 0);
    EXPECT_EQ(model.session().currentPreviewRadius(), firstRadius);
    EXPECT_EQ(model.session().previewAreaExpansion(), PreviewAreaExpansion{});
    EXPECT_FALSE(model.session().supportsEnabled());
    EXPECT_EQ(model.worldEditMode(), WorldEditMode::place);
    EXPECT_TRUE(model.session().showsPlacementModel());
    EXPECT_EQ(model.worldWriteMessage(), std::nullopt);
    EXPECT_EQ(model.placementValidationMessage(), std::nullopt);
    EXPECT_EQ(model.session().unavailableChunkCount(), 0);
    h.settle(model);
    ASSERT_TRUE(model.session().snapshot());
    EXPECT_EQ(model.session().snapshot()->world.id, "b");
    EXPECT_EQ(model.session().snapshot()->insertedModelOrigin, origin);
    EXPECT_EQ(model.session().placedModelBox()->min, origin);
    EXPECT_EQ(model.placementValidationMessage(), std::nullopt);
    EXPECT_EQ(model.worldWriteMessage(), std::nullopt);
    EXPECT_TRUE(model.canSetInWorld());
  }
}

// A Java world whose job still waits for the game says so as soon as it is shown, before the safety
// question: the placement cannot start and nothing is handed to the store.
TEST(PlacementViewModelTest, AWaitingJavaJobRefusesBeforeTheQuestion) {
  Harness h;
  PlacementViewModel::Services services = h.writingServices();
  services.checkJavaEditable = [](const MinecraftWorldDescriptor& world) {
    if (world.id == "a") throw MinecraftWorldError::worldWriteFailed("settings.worldUndo.javaPending");
  };
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
  model.setWorlds({javaWorld("a"), javaWorld("b")});
  model.chooseWorld("a");
  h.settle(model);
  ASSERT_TRUE(h.queue.runUntil([&] { return model.placementValidationMessage().has_value(); }));
  EXPECT_NE(model.placementValidationMessage()->find("Finish or cancel the pending Minecraft job for this world first."),
            std::string::npos)
      << *model.placementValidationMessage();
  EXPECT_FALSE(model.canSetInWorld());
  // Moves keep the refusal; the write is not started even when asked.
  model.movePlacement({1, 0, 0});
  EXPECT_TRUE(model.placementValidationMessage());
  model.setInWorld(std::string("a"), false);
  EXPECT_FALSE(model.isWritingWorld());
  EXPECT_TRUE(h.written.empty());
  // A world without a waiting job can be written.
  model.chooseWorld("b");
  h.settle(model);
  ASSERT_TRUE(h.queue.runUntil([&] { return model.canSetInWorld(); }));
  EXPECT_EQ(model.placementValidationMessage(), std::nullopt);
}

// An upgraded world (level data of a version with tables) whose chunk (0, 0) was last saved by an
// older game: a placement over that chunk names it and says what to do, one beside it can be
// made; a chunk newer than the level refuses a placement over it alone.
TEST(PlacementViewModelTest, AChunkOfAnOlderGameIsNamedUnderTheModelOnly) {
  static const MinecraftJavaStateRegistry table = testRegistry();
  for (const char* code : {"en", "de"}) {
    SCOPED_TRACE(code);
    Harness h;
    for (auto& [key, chunk] : h.terrain.chunks) {
      auto copy = std::make_shared<MinecraftDirectChunk>(*chunk);
      copy->dataVersion = key == MinecraftWorldChunkKey{0, 0} ? 4671 : table.dataVersion;
      chunk = copy;
    }
    h.terrain.context.levelDataVersion = table.dataVersion;
    PlacementViewModel::Services services = h.services();
    services.languageCode = code;
    services.registryFor = [](std::int64_t version) { return version == table.dataVersion ? &table : nullptr; };
    PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
    h.load(model);
    ASSERT_EQ(model.session().snapshot()->javaDataVersion, table.dataVersion);
    const std::string older = std::string(code) == "en"
                                  ? "Chunk 0, 0 was last saved by an older version of Minecraft. Open the world in "
                                    "Minecraft and go to that place so that the game saves it again, close the game, "
                                    "then try again, or move the model elsewhere."
                                  : "Chunk 0, 0 wurde zuletzt von einer älteren Minecraft-Version gespeichert. Öffne "
                                    "die Welt in Minecraft und geh an diese Stelle, damit das Spiel ihn neu "
                                    "speichert, schließe das Spiel und versuche es dann erneut, oder setze das "
                                    "Modell an eine andere Stelle.";
    EXPECT_EQ(model.placementValidationMessage(), older);
    EXPECT_FALSE(model.canSetInWorld());
    model.movePlacement({17, 0, 0});  // into chunk (1, 0), saved since the upgrade
    EXPECT_EQ(model.placementValidationMessage(), std::nullopt);
    h.settle(model);
    EXPECT_TRUE(model.canSetInWorld());
  }
  // A chunk saved after the level by a game without tables refuses an edit over it, naming it, as
  // the edit does; the rest of the world stays editable.
  Harness h;
  for (auto& [key, chunk] : h.terrain.chunks) {
    auto copy = std::make_shared<MinecraftDirectChunk>(*chunk);
    copy->dataVersion = key == MinecraftWorldChunkKey{-1, -1} ? table.dataVersion + 100 : table.dataVersion;
    chunk = copy;
  }
  h.terrain.context.levelDataVersion = table.dataVersion;
  PlacementViewModel::Services services = h.services();
  services.registryFor = [](std::int64_t version) { return version == table.dataVersion ? &table : nullptr; };
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
  h.load(model);
  EXPECT_EQ(model.placementValidationMessage(), std::nullopt);
  // Step by step toward chunk (-1, -1) until the check refuses: the first refusal names it.
  for (int step = 0; step < 32 && !model.placementValidationMessage(); ++step) model.movePlacement({-1, 0, -1});
  EXPECT_EQ(model.placementValidationMessage(),
            "Chunk -1, -1 was saved by a newer version of Minecraft, which this version of Tessaria cannot edit. "
            "Move the model elsewhere.");
}

TEST(PlacementViewModelTest, HeldDirectionsStepWithTheTimer) {
  Harness h;
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
  h.load(model);
  const V3i start = model.pose().offset();
  model.directionPressed(D::forward);
  model.directionPressed(D::left);
  EXPECT_EQ(model.pose().offset(), (V3i{start.x - 1, start.y, start.z - 2}));  // one step per new key
  model.directionPressed(D::left);  // the key's own repetition
  EXPECT_EQ(model.pose().offset(), (V3i{start.x - 1, start.y, start.z - 2}));
  h.timers.advance(110ms);
  EXPECT_EQ(model.pose().offset(), (V3i{start.x - 2, start.y, start.z - 3}));
  h.timers.advance(220ms);
  EXPECT_EQ(model.pose().offset(), (V3i{start.x - 4, start.y, start.z - 5}));
  model.directionReleased(D::forward);
  EXPECT_TRUE(model.movementTimerRunning());
  h.timers.advance(110ms);
  EXPECT_EQ(model.pose().offset(), (V3i{start.x - 5, start.y, start.z - 5}));
  model.directionReleased(D::left);
  EXPECT_FALSE(model.movementTimerRunning());
  h.timers.advance(1s);
  EXPECT_EQ(model.pose().offset(), (V3i{start.x - 5, start.y, start.z - 5}));
  // Four turns come back to the start.
  for (int i = 0; i < 4; ++i) model.rotateModel();
  EXPECT_EQ(model.pose().quarterTurns(), 0);
}

TEST(PlacementViewModelTest, SupportsFollowTheNewestPlace) {
  Harness h;
  PlacementViewModel model(stoneBox({2, 1, 1}), "Tower", h.services());
  h.load(model);
  model.movePlacement({0, 3, 0});  // the model floats three blocks over the grass
  model.setSupportsEnabled(true);
  EXPECT_TRUE(model.session().isPreparingDirectSupports());
  EXPECT_FALSE(model.canSetInWorld());
  h.settle(model);
  ASSERT_TRUE(model.session().directSupportGrid());
  EXPECT_EQ(model.session().directSupportGrid()->blocks.size(), 6u);  // two columns, y 1 to 3

  // Moves in a burst: nothing is built until the delay has passed after the last one.
  model.movePlacement({0, 1, 0});
  model.movePlacement({0, 1, 0});
  EXPECT_FALSE(model.session().directSupportGrid());
  h.timers.advance(180ms);
  h.settle(model);
  ASSERT_TRUE(model.session().directSupportGrid());
  EXPECT_EQ(model.session().directSupportGrid()->blocks.size(), 10u);  // y 1 to 5
  model.setSupportsEnabled(false);
  EXPECT_FALSE(model.session().directSupportGrid());
}

TEST(PlacementViewModelTest, CarveMarksAfterTheDelay) {
  Harness h;
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
  h.load(model);
  model.movePlacement({0, -1, 0});  // into the grass
  model.setWorldEditMode(WorldEditMode::remove);
  EXPECT_TRUE(model.isCheckingPlacement());
  EXPECT_FALSE(model.canSetInWorld());
  h.timers.advance(180ms);
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isCheckingPlacement(); }));
  EXPECT_EQ(model.carveCount(), 1);
  EXPECT_EQ(model.javaCarveTargets().size(), 1u);
  EXPECT_TRUE(model.canSetInWorld());
  // Up in the air there is nothing to carve.
  model.movePlacement({0, 5, 0});
  h.timers.advance(180ms);
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isCheckingPlacement(); }));
  EXPECT_EQ(model.placementValidationMessage(), "There are no blocks to carve out here.");
  EXPECT_EQ(model.carveCount(), 0);
}

TEST(PlacementViewModelTest, WritesTheModelWithItsSupports) {
  Harness h;
  PlacementViewModel model(stoneBox({2, 1, 1}), "Tower", h.writingServices());
  h.load(model);
  model.movePlacement({0, 2, 0});
  model.setSupportsEnabled(true);
  h.settle(model);
  ASSERT_TRUE(model.canSetInWorld());
  model.setInWorld(std::string("b"), true);  // the question was asked for another world
  EXPECT_FALSE(model.isWritingWorld());
  model.setInWorld(std::string("a"), true);
  EXPECT_TRUE(model.isWritingWorld());
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
  ASSERT_EQ(h.written.size(), 1u);
  EXPECT_TRUE(h.written[0].createCopy);
  EXPECT_EQ(h.written[0].grid.blocks.size(), 2u + 4u);  // the model and two columns of two
  EXPECT_EQ(h.written[0].modelCells.size(), 2u);         // only the model's own cells
  EXPECT_EQ(model.worldWriteMessage(), "Build ready. Open “a” in Minecraft.");
  EXPECT_FALSE(model.session().showsPlacementModel());
  EXPECT_FALSE(model.session().supportsEnabled());
  EXPECT_TRUE(model.session().isRefiningPreview());  // the world loads again without the model
  h.settle(model);
  EXPECT_FALSE(model.canSetInWorld());
}

TEST(PlacementViewModelTest, WriteResults) {
  struct Case {
    const char* label;
    std::function<JavaEditResult(const MinecraftWorldDescriptor&)> result;
    std::optional<std::string> message;
    std::optional<std::string> error;
    std::string selected;
  };
  MinecraftWorldDescriptor copy = javaWorld("a-copy");
  copy.displayName = "a (copy)";
  const std::vector<Case> cases = {
      {"nothing changes", [](const auto& world) { return JavaEditResult{world, 0}; },
       "The selected blocks already match. No job was queued.", std::nullopt, "a"},
      {"queued in a new play copy", [copy](const auto&) { return JavaEditResult{copy, 4}; },
       "Build ready. Open “a (copy)” in Minecraft.", std::nullopt, "a-copy"},
      {"refused", [](const auto&) -> JavaEditResult { throw Error("worldError.java.version"); }, std::nullopt,
       "Writing to this Minecraft data version is unsupported.", "a"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.storeResult = c.result;
    PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.writingServices());
    model.setWorlds({javaWorld("a")});
    model.chooseWorld("a");
    h.settle(model);
    model.setInWorld(std::string("a"), false);
    ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); })) << c.label;
    EXPECT_EQ(model.worldWriteMessage(), c.message) << c.label;
    EXPECT_EQ(model.worldList().selectedWorldID(), c.selected) << c.label;
    EXPECT_EQ(model.worldList().worlds().size(), c.selected == "a-copy" ? 2u : 1u) << c.label;
    if (c.error) {
      ASSERT_TRUE(model.errorMessage()) << c.label;
      EXPECT_NE(model.errorMessage()->find(*c.error), std::string::npos) << *model.errorMessage();
      EXPECT_TRUE(model.session().showsPlacementModel())
          << c.label;  // the placement stays for another try
    }
    h.settle(model);
  }
}

TEST(PlacementViewModelTest, ACarveClearsTheMarkedCells) {
  Harness h;
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.writingServices());
  h.load(model);
  model.movePlacement({0, -1, 0});
  model.setWorldEditMode(WorldEditMode::remove);
  h.timers.advance(180ms);
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isCheckingPlacement(); }));
  model.setInWorld(std::string("a"), false);
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
  ASSERT_EQ(h.written.size(), 1u);
  ASSERT_EQ(h.written[0].changes.size(), 1u);
  const auto& [chunk, cells] = *h.written[0].changes.begin();
  EXPECT_EQ(chunk, (MinecraftWorldChunkKey{0, 0}));  // the grass at (0, 64, 0) under the player
  ASSERT_EQ(cells.size(), 1u);
  ASSERT_TRUE(cells.contains({0, 64, 0}));
  EXPECT_EQ(*cells.find({0, 64, 0}), BlockID("minecraft:air"));
  h.settle(model);
}

TEST(PlacementViewModelTest, ModelPreparedForTheWorld) {
  {
    Harness h;
    h.convert = [](const BlockGrid& grid, const ModelTarget& target) {
      EXPECT_EQ(target.edition, MinecraftWorldDescriptor::Edition::java);
      BlockGrid converted = grid;
      converted.setBlock({0, 0, 0}, BlockID("minecraft:glow_item_frame[facing=up]"));
      return converted;
    };
    PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
    model.setWorlds({javaWorld("a")});
    model.chooseWorld("a");
    h.settle(model);
    EXPECT_TRUE(model.session().placementModelWasAdjusted());
    EXPECT_TRUE(model.session().previewContainsJavaFrame());
    EXPECT_EQ(model.placementValidationMessage(),
              "Item frames are Java entities. Save the model as a world function and run it in Minecraft.");
  }
  {
    Harness h;
    h.convert = [](const BlockGrid&, const ModelTarget&) -> BlockGrid { throw Error("worldError.export.registry"); };
    PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
    model.setWorlds({javaWorld("a")});
    model.chooseWorld("a");
    h.settle(model);
    ASSERT_TRUE(model.session().modelPreparationError());
    EXPECT_EQ(model.placementValidationMessage(), model.session().modelPreparationError());
    EXPECT_TRUE(
        model.session().snapshot());  // the world is shown all the same, with the model as saved
    EXPECT_EQ(*model.session().modelGrid().blocks.find({0, 0, 0}), BlockID("minecraft:stone"));
    EXPECT_FALSE(model.canSetInWorld());
  }
}

TEST(PlacementViewModelTest, APreparationOfAnOlderLoadIsDropped) {
  Harness h;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::atomic<int> calls = 0;
  h.convert = [&](const BlockGrid& grid, const ModelTarget&) {
    BlockGrid converted = grid;
    if (++calls == 1) {
      gate.wait();
      converted.setBlock({0, 0, 0}, BlockID("minecraft:dirt"));
    } else {
      converted.setBlock({0, 0, 0}, BlockID("minecraft:gold_block"));
    }
    return converted;
  };
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
  model.setWorlds({javaWorld("a"), javaWorld("b")});
  model.chooseWorld("a");
  // The first conversion starts on the pool after the terrain arrived, and then waits.
  for (int i = 0; i < 2000 && calls.load() != 1; ++i) h.queue.runFor(5ms);
  ASSERT_EQ(calls.load(), 1);
  model.chooseWorld("b");
  h.settle(model);
  open.set_value();
  h.queue.runFor(50ms);
  EXPECT_EQ(model.session().snapshot()->world.id, "b");
  EXPECT_EQ(*model.session().modelGrid().blocks.find({0, 0, 0}), BlockID("minecraft:gold_block"));
}

TEST(PlacementViewModelTest, PreferredWorld) {
  Harness h;
  ScratchFolder folder;
  UserDefaults defaults(folder.path() / "defaults.json");
  PlacementViewModel::Services services = h.services();
  services.defaults = &defaults;
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
  EXPECT_EQ(model.worldList().preferredWorld({}), std::nullopt);
  EXPECT_EQ(model.worldList().preferredWorld({javaWorld("a"), javaWorld("b")})->id, "a");
  defaults.set(PlacementWorldList::lastShownWorldKey, "b");
  EXPECT_EQ(model.worldList().preferredWorld({javaWorld("a"), javaWorld("b")})->id, "b");
  model.setWorlds({javaWorld("a"), javaWorld("b")});
  model.reselectPreferredWorld(true);
  EXPECT_EQ(model.worldList().selectedWorldID(), "b");
  h.settle(model);
  model.chooseWorld("a");
  EXPECT_EQ(defaults.string(PlacementWorldList::lastShownWorldKey), "a");
  EXPECT_EQ(model.worldList().preferredWorld({javaWorld("b"), javaWorld("a")})->id, "a");  // the chosen one first
  // No world left: nothing is shown and later results are dropped.
  model.setWorlds({});
  model.reselectPreferredWorld(true);
  EXPECT_EQ(model.worldList().selectedWorldID(), "");
  EXPECT_FALSE(model.session().snapshot());
  h.queue.runFor(50ms);
  EXPECT_FALSE(model.session().snapshot());
}

TEST(PlacementViewModelTest, MovesDuringALoadAndAnExpansionKeepThePlace) {
  Harness h;
  std::promise<void> open;
  h.gate = open.get_future().share();
  h.gatedWorld = "a";
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
  model.setWorlds({javaWorld("a")});
  model.chooseWorld("a");
  model.movePlacement({3, 0, 0});
  model.movePlacement({0, 0, 2});
  open.set_value();
  h.settle(model);
  EXPECT_EQ(model.session().scene().placementOffset, (V3i{3, 0, 2}));
  const auto placed = model.session().placedModelBox();
  ASSERT_TRUE(placed);
  const V3i origin = model.session().snapshot()->insertedModelOrigin;
  EXPECT_EQ(placed->min, (V3i{origin.x + 3, origin.y, origin.z + 2}));

  // A wider area reloads the same world and keeps the origin, the offset and the chunk nodes.
  h.gatedWorld.clear();
  const auto before = model.session().scene().directChunkNodeTable();
  ASSERT_TRUE(model.session().canExpandPreviewArea(PreviewAreaDirection::positiveX));
  model.expandPreviewArea(PreviewAreaDirection::positiveX);
  EXPECT_EQ(model.session().previewAreaExpansion().positiveX, 50);
  EXPECT_FALSE(model.session().isLoadingPreview());  // the old preview stays while the area loads
  h.settle(model);
  EXPECT_EQ(model.session().snapshot()->insertedModelOrigin, origin);
  EXPECT_EQ(model.pose().offset(), (V3i{3, 0, 2}));
  EXPECT_EQ(model.session().scene().directChunkNodeTable(), before);
}

TEST(PlacementViewModelTest, WorldScan) {
  MinecraftWorldDescriptor bedrock = javaWorld("bedrock");
  bedrock.edition = MinecraftWorldDescriptor::Edition::bedrock;
  using Worlds = std::vector<MinecraftWorldDescriptor>;
  struct Case {
    const char* label;
    std::function<Worlds()> java;
    std::function<std::optional<Worlds>()> bedrock;
    std::vector<std::string> listed;
    std::optional<std::string> error;
  };
  const auto refused = []() -> Worlds { throw Error("worldError.java.version"); };
  const std::vector<Case> cases = {
      {"both editions", [] { return Worlds{javaWorld("a"), javaWorld("b")}; },
       [bedrock] { return std::optional<Worlds>(Worlds{bedrock}); }, {"a", "b", "bedrock"}, std::nullopt},
      {"no granted Bedrock folder", [] { return Worlds{javaWorld("a")}; }, [] { return std::optional<Worlds>(); },
       {"a"}, std::nullopt},
      // A failed scan says why instead of showing an empty list as if there were no worlds.
      {"Java scan fails", refused, [bedrock] { return std::optional<Worlds>(Worlds{bedrock}); }, {},
       "Writing to this Minecraft data version is unsupported."},
      {"Bedrock scan fails", [] { return Worlds{javaWorld("a")}; },
       []() -> std::optional<Worlds> { throw Error("worldError.java.version"); }, {"a"},
       "Writing to this Minecraft data version is unsupported."},
  };
  for (const Case& c : cases) {
    Harness h;
    PlacementViewModel::Services services = h.services();
    services.javaSearchedRoots = [] { return std::vector<std::string>{"/saves"}; };
    services.discoverJavaWorlds = c.java;
    services.scanBedrockWorlds = c.bedrock;
    PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
    model.scanWorlds();
    EXPECT_TRUE(model.worldList().isScanning()) << c.label;
    EXPECT_FALSE(model.worldList().hasCompletedScan()) << c.label;
    ASSERT_TRUE(h.queue.runUntil([&] { return model.worldList().hasCompletedScan(); })) << c.label;
    EXPECT_FALSE(model.worldList().isScanning()) << c.label;
    EXPECT_EQ(model.worldList().scannedRoots(), std::vector<std::string>{"/saves"}) << c.label;
    std::vector<std::string> listed;
    for (const MinecraftWorldDescriptor& world : model.worldList().worlds()) listed.push_back(world.id);
    EXPECT_EQ(listed, c.listed) << c.label;
    EXPECT_EQ(model.worldList().selectedWorldID(), c.listed.empty() ? "" : c.listed.front()) << c.label;
    EXPECT_EQ(model.errorMessage(), c.error) << c.label;
    h.settle(model);
    if (!c.listed.empty()) {
      EXPECT_TRUE(model.session().snapshot()) << c.label;  // the first world is loaded
    }
  }
}

TEST(PlacementViewModelTest, ANewScanReplacesARunningOne) {
  Harness h;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::atomic<int> scans = 0;
  PlacementViewModel::Services services = h.services();
  services.javaSearchedRoots = [] { return std::vector<std::string>{}; };
  services.discoverJavaWorlds = [&] {
    if (++scans == 1) gate.wait();
    return std::vector<MinecraftWorldDescriptor>{javaWorld(scans == 1 ? "old" : "new")};
  };
  services.scanBedrockWorlds = [] { return std::optional<std::vector<MinecraftWorldDescriptor>>(); };
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
  model.scanWorlds();
  for (int i = 0; i < 2000 && scans.load() != 1; ++i) h.queue.runFor(5ms);
  model.scanWorlds();
  ASSERT_TRUE(h.queue.runUntil([&] { return model.worldList().hasCompletedScan(); }));
  open.set_value();
  h.queue.runFor(50ms);
  ASSERT_EQ(model.worldList().worlds().size(), 1u);
  EXPECT_EQ(model.worldList().worlds()[0].id, "new");
  h.settle(model);
}

// Moves, turns, support switches and expansions raced against loads of two worlds whose reads
// take varying times: whatever order the results come back in, the scene ends as the newest
// state's.
TEST(PlacementViewModelTest, TheNewestStateWinsAgainstRacingLoads) {
  Harness h;
  std::atomic<unsigned> delays = 12345;
  PlacementViewModel::Services services = h.services();
  services.loadTerrain = [&h, &delays](const MinecraftDirectPreviewContext& context) {
    // A fixed sequence of read times of up to 3 ms.
    const unsigned step = delays.fetch_add(2654435761u);
    std::this_thread::sleep_for(std::chrono::microseconds(step % 3000));
    MinecraftDirectWorldData data = h.terrain;
    data.context.world = context.world;
    for (auto& [key, revision] : data.revisions) revision = context.world.id + "/" + revision;
    // World b lacks the eastern chunks, so that a node of a left behind would show.
    if (context.world.id == "b") {
      std::erase_if(data.chunks, [](const auto& entry) { return entry.first.x == 1; });
      std::erase_if(data.revisions, [](const auto& entry) { return entry.first.x == 1; });
    }
    return data;
  };
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
  model.setWorlds({javaWorld("a"), javaWorld("b")});
  model.chooseWorld("a");
  std::string chosen = "a";
  for (int i = 0; i < 120; ++i) {
    switch (i % 8) {
      case 0:
        chosen = chosen == "a" ? "b" : "a";
        model.chooseWorld(chosen);
        break;
      case 1: model.movePlacement({1, 0, 0}); break;
      case 2: model.movePlacement({0, 1, -1}); break;
      case 3: model.rotateModel(); break;
      case 4:
        model.setSupportsEnabled(!model.session().supportsEnabled());
        break;
      case 5: model.expandPreviewArea(i % 16 == 5 ? PreviewAreaDirection::positiveX : PreviewAreaDirection::negativeZ); break;
      case 6: h.timers.advance(std::chrono::milliseconds(i * 7 % 200)); break;
      default: h.queue.runFor(std::chrono::milliseconds(i % 3)); break;
    }
  }
  model.setSupportsEnabled(true);
  h.settle(model);
  h.timers.advance(1s);
  h.settle(model);

  ASSERT_TRUE(model.session().snapshot());
  EXPECT_EQ(model.session().snapshot()->world.id, chosen);
  EXPECT_EQ(model.session().directWorld()->context.world.id, chosen);
  EXPECT_EQ(model.session().scene().placementOffset, model.pose().offset());
  EXPECT_EQ(model.session().scene().placementRotationQuarterTurns, model.pose().quarterTurns());
  // Every chunk node was meshed from the chosen world's terrain.
  ASSERT_FALSE(model.session().scene().directChunkNodeTable().empty());
  const std::string other = chosen == "a" ? "b/" : "a/";
  for (const auto& [key, state] : model.session().scene().directChunkNodeTable()) {
    EXPECT_EQ(state.revision.find(other), std::string::npos) << state.revision;
    EXPECT_TRUE(chosen == "a" || key.first != 1) << key.first << "," << key.second;
  }
  // The supports stand under the model at its final place: one cell per block of height.
  const auto placed = model.session().placedModelBox();
  ASSERT_TRUE(placed);
  ASSERT_TRUE(model.session().directSupportGrid());
  EXPECT_EQ(static_cast<std::int64_t>(model.session().directSupportGrid()->blocks.size()),
            placed->min.y - 1);
  EXPECT_TRUE(model.canSetInWorld());
}

// A world whose level data is of a version without state tables says so, not that the model
// touches unsaved chunks: changing a block there in the game would not make the edit possible.
TEST(PlacementViewModelTest, AWorldThatCannotBeWrittenSaysSoBeforeTheUnsavedChunks) {
  static const int marker = 0;
  const auto* known = reinterpret_cast<const MinecraftJavaStateRegistry*>(&marker);
  for (const std::int64_t level : {std::int64_t{9999}, std::int64_t{5023}}) {
    SCOPED_TRACE(level);
    Harness h;
    // The world has not saved chunk (1, 0).
    std::erase_if(h.terrain.chunks, [](const auto& entry) { return entry.first == MinecraftWorldChunkKey{1, 0}; });
    std::erase_if(h.terrain.revisions, [](const auto& entry) { return entry.first == MinecraftWorldChunkKey{1, 0}; });
    h.terrain.context.levelDataVersion = level;  // what its level data says
    PlacementViewModel::Services services = h.services();
    services.registryFor = [known](std::int64_t version) { return version == 9999 ? nullptr : known; };
    PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
    h.load(model);
    EXPECT_EQ(model.placementValidationMessage().has_value(), level == 9999);
    model.movePlacement({20, 0, 5});  // over chunk (1, 0)
    ASSERT_TRUE(model.placementValidationMessage());
    if (level == 9999) {
      EXPECT_EQ(model.placementValidationMessage(),
                "You can preview this world. Editing is unavailable for this world version.");
    } else {
      EXPECT_TRUE(model.placementValidationMessage()->starts_with("The model touches 1 unsaved chunk"))
          << *model.placementValidationMessage();
    }
    EXPECT_FALSE(model.canSetInWorld());
    h.settle(model);
  }
}

// After a write the model is hidden; the reload puts it back where a load puts it, unturned,
// with supports off, ready for the next placement.
TEST(PlacementViewModelTest, AReloadAfterAWriteShowsTheModelAgainAtItsFirstPlace) {
  Harness h;
  PlacementViewModel::Services services = h.writingServices();
  services.javaSearchedRoots = [] { return std::vector<std::string>{"/saves"}; };
  services.discoverJavaWorlds = [] { return std::vector<MinecraftWorldDescriptor>{javaWorld("a")}; };
  services.scanBedrockWorlds = [] { return std::optional<std::vector<MinecraftWorldDescriptor>>(); };
  PlacementViewModel model(stoneBox({2, 1, 1}), "Tower", services);
  model.scanWorlds();
  ASSERT_TRUE(h.queue.runUntil([&] { return model.worldList().hasCompletedScan(); }));
  h.settle(model);
  const V3i origin = model.session().snapshot()->insertedModelOrigin;
  model.movePlacement({3, 2, -1});
  model.rotateModel();
  model.setSupportsEnabled(true);
  h.settle(model);
  ASSERT_TRUE(model.canSetInWorld());
  model.setInWorld(std::string("a"), false);
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
  h.settle(model);
  ASSERT_FALSE(model.session().showsPlacementModel());
  ASSERT_TRUE(model.worldWriteMessage());

  model.reloadWorlds();
  EXPECT_TRUE(model.worldList().isScanning());
  EXPECT_EQ(model.worldList().worlds().size(), 1u);  // the list stays until the scan replaces it
  EXPECT_TRUE(model.session().showsPlacementModel());
  EXPECT_EQ(model.pose().offset(), V3i{});
  EXPECT_EQ(model.pose().quarterTurns(), 0);
  EXPECT_FALSE(model.session().supportsEnabled());
  EXPECT_EQ(model.worldEditMode(), WorldEditMode::place);
  EXPECT_EQ(model.worldWriteMessage(), std::nullopt);
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_FALSE(model.session().snapshot());
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.worldList().isScanning(); }));
  h.settle(model);
  ASSERT_TRUE(model.session().snapshot());
  EXPECT_EQ(model.session().snapshot()->insertedModelOrigin, origin);
  EXPECT_TRUE(model.session().showsPlacementModel());
  EXPECT_EQ(model.session().scene().placementOffset, V3i{});
  EXPECT_EQ(model.session().scene().placementRotationQuarterTurns, 0);
  EXPECT_TRUE(model.canSetInWorld());
  // And the next placement is written as the first was.
  model.setInWorld(std::string("a"), false);
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
  EXPECT_EQ(h.written.size(), 2u);
  h.settle(model);
}

// The edit mode clears the last error and checks again, only when it changes and no write runs;
// a carve turns the supports off first.
TEST(PlacementViewModelTest, TheEditModeSwitch) {
  Harness h;
  h.storeResult = [](const MinecraftWorldDescriptor&) -> JavaEditResult { throw Error("worldError.java.version"); };
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.writingServices());
  h.load(model);
  model.setInWorld(std::string("a"), false);
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
  ASSERT_TRUE(model.errorMessage());
  model.setWorldEditMode(WorldEditMode::place);  // the mode already set: nothing changes
  EXPECT_TRUE(model.errorMessage());
  model.movePlacement({0, 2, 0});
  model.setSupportsEnabled(true);
  h.settle(model);
  model.setWorldEditMode(WorldEditMode::remove);
  EXPECT_EQ(model.worldEditMode(), WorldEditMode::remove);
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_FALSE(model.session().supportsEnabled());
  EXPECT_TRUE(model.isCheckingPlacement());
  model.setWorldEditMode(WorldEditMode::place);
  EXPECT_FALSE(model.session().supportsEnabled());  // back to placing, supports stay off
  h.timers.advance(1s);
  h.settle(model);

  // While a write runs the mode stays.
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  h.storeResult = [gate](const MinecraftWorldDescriptor& world) {
    gate.wait();
    return JavaEditResult{world, 1};
  };
  ASSERT_TRUE(model.canSetInWorld());
  model.setInWorld(std::string("a"), false);
  ASSERT_TRUE(model.isWritingWorld());
  model.setWorldEditMode(WorldEditMode::remove);
  EXPECT_EQ(model.worldEditMode(), WorldEditMode::place);
  open.set_value();
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
  h.settle(model);
}

// Without the terrain shown the supports come from the store's read of the columns under the
// model, inside the job: the profiles it read are handed back, also when the job then fails.
TEST(PlacementViewModelTest, AWriteHandsBackTheSupportProfilesItRead) {
  Harness h;
  PlacementWorldWrite::Services services;
  services.post = [owned = h.owned](std::function<void()> work) { owned->post()(std::move(work)); };
  services.runner = &TestingSupport::testTaskRunner();
  services.javaReadBlocks = [](const MinecraftWorldDescriptor&, const MinecraftPlayerSnapshot&,
                               const std::vector<V3i>& cells) {
    BlockGrid terrain;
    for (const V3i& cell : cells) terrain.setBlock({cell.x, -3, cell.z}, BlockID("minecraft:stone"));
    return terrain;
  };
  services.javaApplyPlacement = [](const MinecraftWorldDescriptor&, const BlockGrid&, const MinecraftPlayerSnapshot&,
                                   const WorldUndoModel&, const CellSet&, bool) -> JavaEditResult {
    throw Error("worldError.java.version");
  };
  PlacementWorldWrite write(services);
  PlacementWorldWrite::Request request;
  request.snapshot.world = javaWorld("a");
  request.grid = stoneBox({2, 1, 1});
  request.supportsFromColumns = SupportColumnTable{};
  std::optional<PlacementWorldWrite::Outcome> ended;
  write.start(std::move(request), [&](PlacementWorldWrite::Outcome outcome) { ended = std::move(outcome); });
  ASSERT_TRUE(h.queue.runUntil([&] { return ended.has_value(); }));
  EXPECT_TRUE(ended->failure);
  ASSERT_TRUE(ended->supportProfiles);
  EXPECT_EQ(ended->supportProfiles->size(), 2u);
  EXPECT_EQ(ended->supportProfiles->at({1, 0}).surfaceY, -3);
}

// Closing the screen stops its loads, but a write already handed to the store runs to its end
// and its outcome is still shown; the world is not loaded again.
TEST(PlacementViewModelTest, ClosingDuringAWriteLetsTheWriteFinish) {
  Harness h;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  PlacementViewModel::Services services = h.writingServices();
  const auto apply = services.javaApplyPlacement;
  std::atomic<bool> finished = false;
  services.javaApplyPlacement = [&, apply](const MinecraftWorldDescriptor& world, const BlockGrid& grid,
                                           const MinecraftPlayerSnapshot& player, const WorldUndoModel& info,
                                           const CellSet& cells, bool copy) {
    gate.wait();
    JavaEditResult result = apply(world, grid, player, info, cells, copy);
    finished = true;
    return result;
  };
  PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", services);
  h.load(model);
  model.setInWorld(std::string("a"), false);
  ASSERT_TRUE(model.isWritingWorld());
  model.stop();
  EXPECT_TRUE(model.isWritingWorld());
  open.set_value();
  ASSERT_TRUE(h.queue.runUntil([&] { return !model.isWritingWorld(); }));
  EXPECT_TRUE(finished);
  EXPECT_EQ(h.written.size(), 1u);
  EXPECT_EQ(model.worldWriteMessage(), "Build ready. Open “a” in Minecraft.");
  EXPECT_FALSE(model.session().isRefiningPreview());  // no reload after the screen closed
  h.queue.runFor(20ms);
  EXPECT_FALSE(model.session().isRefiningPreview());
}

TEST(PlacementViewModelTest, ClosingCancelsTheLoad) {
  Harness h;
  std::promise<void> open;
  h.gate = open.get_future().share();
  h.gatedWorld = "a";
  {
    PlacementViewModel model(stoneBox({1, 1, 1}), "Tower", h.services());
    model.setWorlds({javaWorld("a")});
    model.chooseWorld("a");
  }
  open.set_value();
  h.queue.runFor(50ms);  // whatever arrives finds the view model gone
  h.timers.advance(1s);
}

}  // namespace
}  // namespace Tessaria
