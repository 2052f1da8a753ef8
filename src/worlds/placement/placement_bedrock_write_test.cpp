// The placement screen end to end on a Bedrock world on disk: the area around the player is read
// from a preview copy of the database and meshed, a small model is placed, moved, turned and
// supported, the edit is planned by the store, and the job and its undo record are written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "library/cover_store.hpp"
#include "platform/image.hpp"
#include "support/fake_timers.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/jobs/edit_payload.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/placement/placement_view_model.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using namespace std::chrono_literals;

// The store's test world alone in a saves folder: chunk (0, 0) with stone up to y 63 and air
// above it but for a door and a barrier; the player stands at 8 70 8.
struct BedrockSaves {
  ScratchFolder scratch{"placement-bedrock"};
  fs::path saves = scratch.path() / "saves";
  MinecraftWorldDescriptor world = TestingSupport::bedrockWorld("world-1", "World", saves / "World");
  MinecraftBedrockWorldStore store;
  std::shared_ptr<PostQueue> queue = std::make_shared<PostQueue>();
  FakeTimers timers;

  BedrockSaves() {
    fs::create_directories(world.folderURL);
    writeLevelDat(world.levelDataURL, 50);
    writeGameDatabase(world.folderURL, {0, 0, 0}, {}, "minecraft:stone");
  }

  PlacementViewModel::Services services() {
    PlacementViewModel::Services s;
    s.post = [queue = queue](std::function<void()> work) { queue->post()(std::move(work)); };
    s.runner = &TestingSupport::testTaskRunner();
    s.schedule = timers.scheduler();
    s.convertModel = [](const BlockGrid& grid, const ModelTarget& target) {
      EXPECT_EQ(target.edition, MinecraftWorldDescriptor::Edition::bedrock);
      EXPECT_EQ(target.bedrockVersion, 50);
      return grid;
    };
    s.bedrockStore = &store;
    return s;
  }

  // Shows the world and waits for its load and check.
  void show(PlacementViewModel& placement) {
    placement.setWorlds({world});
    placement.chooseWorld(world.id);
    settle(placement);
  }

  // Waits until the load, the supports and the check have ended.
  void settle(PlacementViewModel& placement) {
    ASSERT_TRUE(queue->runUntil([&] {
      return !placement.session().isRefiningPreview() &&
             !placement.session().isPreparingDirectSupports();
    }));
    timers.advance(PlacementViewModel::refreshDelay);
    ASSERT_TRUE(queue->runUntil([&] { return !placement.isCheckingPlacement(); }));
  }
};

BlockGrid bench() {
  BlockGrid model;
  model.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  model.setBlock({1, 0, 0}, BlockID("minecraft:glass"));
  return model;
}

TEST(PlacementBedrockWriteTest, BedrockWorldFromLoadToQueuedJob) {
  BedrockSaves saves;
  PlacementViewModel::Services services = saves.services();
  // A cover outside the library folder is not read: the undo entry has no thumbnail.
  writeText(saves.scratch.path() / "elsewhere.png", encodePNG(Image::transparent(8, 8)));
  services.undoThumbnail = [cover = (saves.scratch.path() / "elsewhere.png").string(), folder = saves.scratch.path() / "Library"] {
    const std::optional<Image> image = CoverStore::readThumbnail(cover, folder, PlacementWorldWrite::undoThumbnailSide);
    return image ? std::optional(encodePNG(*image)) : std::nullopt;
  };
  PlacementViewModel placement(bench(), "Bench", services);
  saves.show(placement);
  ASSERT_EQ(placement.errorMessage(), std::nullopt);
  ASSERT_TRUE(placement.session().snapshot());
  EXPECT_EQ(placement.session().bedrockCopyWorldID(), saves.world.id);
  EXPECT_EQ(placement.session().snapshot()->bedrockWriterVersion, 50);
  EXPECT_TRUE(placement.session().snapshot()->bedrockEnvironment);
  // The store puts the model four blocks south of the player, centred on it.
  EXPECT_EQ(placement.session().snapshot()->insertedModelOrigin, (V3i{-1, 0, 4}));
  EXPECT_EQ(placement.session().scene().directChunkNodeTable().size(), 1u);
  EXPECT_TRUE(placement.session().directModelReady());
  EXPECT_EQ(placement.placementValidationMessage(), std::nullopt);
  ASSERT_TRUE(placement.preparedBedrockEdit());
  EXPECT_TRUE(placement.canSetInWorld());

  // Moved one block east and turned: the stone stands at x 8, z 12, the glass south of it.
  // Supports fill the six blocks of each column down to the stone at y 63.
  placement.movePlacement({1, 0, 0});
  placement.rotateModel();
  EXPECT_FALSE(placement.canSetInWorld());  // planned afresh after every change
  placement.setSupportsEnabled(true);
  // Switched on, the supports check nothing by themselves: the plan waits for them.
  EXPECT_FALSE(placement.isCheckingPlacement());
  EXPECT_FALSE(placement.preparedBedrockEdit());
  EXPECT_TRUE(placement.session().isPreparingDirectSupports());
  saves.settle(placement);
  ASSERT_TRUE(placement.session().directSupportGrid());
  EXPECT_EQ(placement.session().directSupportGrid()->blocks.size(), 12u);
  const BedrockCapturedEdit* planned = placement.preparedBedrockEdit();
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->count, 14u);
  ASSERT_TRUE(placement.canSetInWorld());
  const std::string editID = planned->id;

  placement.setInWorld(saves.world.id, false);
  EXPECT_TRUE(placement.isWritingWorld());
  ASSERT_TRUE(saves.queue->runUntil([&] { return !placement.isWritingWorld(); }));
  ASSERT_EQ(placement.errorMessage(), std::nullopt);

  // The first job of a world goes into its checked play copy, which joins the list and is chosen.
  ASSERT_EQ(placement.worldList().worlds().size(), 2u);
  const MinecraftWorldDescriptor copy = placement.worldList().worlds().back();
  EXPECT_EQ(copy.displayName, "World (Tessaria)");
  EXPECT_EQ(placement.worldList().selectedWorldID(), copy.id);
  EXPECT_EQ(placement.worldWriteMessage(), "Build ready. Open “World (Tessaria)” in Minecraft.");
  EXPECT_TRUE(fs::exists(copy.folderURL / "behavior_packs" / ("tessaria_world_" + editID) / "scripts/main.js"));
  EXPECT_EQ(registeredPacks(copy.folderURL), std::vector<std::string>{editID});
  EXPECT_EQ(journalValue(copy.folderURL, std::string(BedrockJobKeys::headKey)), editID);

  // The undo of the edit is there, named after the model, the supports counted outside it.
  const auto history = saves.store.undoHistory(copy);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].editID, editID);
  EXPECT_EQ(history[0].modelInfo, (WorldUndoModel{"Bench", std::nullopt}));
  EXPECT_EQ(history[0].blockCount, 14);
  EXPECT_EQ(history[0].outsideCount, 12);

  // The copy loads without the model; its job waits for the game, which blocks a new placement.
  ASSERT_TRUE(saves.queue->runUntil([&] { return !placement.session().isRefiningPreview(); }));
  EXPECT_FALSE(placement.session().showsPlacementModel());
  EXPECT_EQ(placement.session().bedrockCopyWorldID(), copy.id);
  ASSERT_TRUE(placement.session().snapshot());
  EXPECT_EQ(placement.session().snapshot()->captureEditStatus, "pending");
  EXPECT_EQ(placement.worldWriteMessage(), "Build ready. Open “World (Tessaria)” in Minecraft.");
}

TEST(PlacementBedrockWriteTest, ACarveRemovesTheMarkedStone) {
  BedrockSaves saves;
  PlacementViewModel placement(bench(), "Bench", saves.services());
  saves.show(placement);
  // Up in the air there is nothing to carve.
  placement.setWorldEditMode(WorldEditMode::remove);
  saves.settle(placement);
  EXPECT_EQ(placement.placementValidationMessage(), "There are no blocks to carve out here.");
  EXPECT_FALSE(placement.canSetInWorld());

  placement.movePlacement({0, -7, 0});  // down into the stone at y 63
  saves.settle(placement);
  EXPECT_EQ(placement.placementValidationMessage(), std::nullopt);
  EXPECT_EQ(placement.carveCount(), 2);
  EXPECT_TRUE(placement.javaCarveTargets().empty());
  ASSERT_TRUE(placement.preparedBedrockEdit());
  ASSERT_TRUE(placement.canSetInWorld());
  placement.setInWorld(saves.world.id, false);
  ASSERT_TRUE(saves.queue->runUntil([&] { return !placement.isWritingWorld(); }));
  EXPECT_EQ(placement.errorMessage(), std::nullopt);
  ASSERT_EQ(placement.worldList().worlds().size(), 2u);
  const auto history = saves.store.undoHistory(placement.worldList().worlds().back());
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].blockCount, 2);
}

TEST(PlacementBedrockWriteTest, AWiderAreaKeepsTheCopyAndAnotherWorldDropsIt) {
  BedrockSaves saves;
  PlacementViewModel placement(bench(), "Bench", saves.services());
  saves.show(placement);
  const fs::path held = placement.session().snapshot()->bedrockEnvironment->previewDirectory->url();
  placement.movePlacement({2, 0, 0});
  placement.expandPreviewArea(PreviewAreaDirection::negativeZ);
  saves.settle(placement);
  EXPECT_EQ(placement.session().snapshot()->bedrockEnvironment->previewDirectory->url(), held);
  EXPECT_EQ(placement.pose().offset(), (V3i{2, 0, 0}));
  // Choosing the world shown already keeps its copy and its placement; reloading it from scratch
  // copies the database again.
  placement.chooseWorld(saves.world.id);
  EXPECT_FALSE(placement.session().isRefiningPreview());
  EXPECT_EQ(placement.pose().offset(), (V3i{2, 0, 0}));
  placement.selectWorld(saves.world, true);
  saves.settle(placement);
  EXPECT_NE(placement.session().snapshot()->bedrockEnvironment->previewDirectory->url(), held);

  // A world whose database cannot be read shows the error and holds no copy.
  MinecraftWorldDescriptor broken = TestingSupport::bedrockWorld("broken", "Broken", saves.saves / "Broken");
  fs::create_directories(broken.folderURL / "db");
  writeLevelDat(broken.levelDataURL, 50);
  placement.setWorlds({saves.world, broken});
  placement.chooseWorld("broken");
  ASSERT_TRUE(saves.queue->runUntil([&] { return !placement.session().isRefiningPreview(); }));
  EXPECT_TRUE(placement.errorMessage());
  EXPECT_EQ(placement.session().bedrockCopyWorldID(), std::nullopt);
  EXPECT_FALSE(placement.canSetInWorld());

  // A view model given no Bedrock store says so instead of showing a preview.
  PlacementViewModel::Services services = saves.services();
  services.bedrockStore = nullptr;
  PlacementViewModel storeless(bench(), "Bench", services);
  storeless.setWorlds({saves.world});
  storeless.chooseWorld(saves.world.id);
  ASSERT_TRUE(saves.queue->runUntil([&] { return !storeless.session().isRefiningPreview(); }));
  EXPECT_EQ(storeless.errorMessage(), "Bedrock worlds cannot be opened in this window.");
  EXPECT_FALSE(storeless.session().snapshot());
}

// Databases that cannot even be copied to be read (made by Debian's LevelDB, then spoiled): its
// CURRENT file gone, a table or CURRENT swapped for a pipe. Each is the one line of a damaged
// database, with what happened and what the user can do.
TEST(PlacementBedrockWriteTest, DatabasesThatCannotBeCopiedSayWhatToDo) {
  BedrockSaves saves;
  const auto firstTable = [](const fs::path& db) {
    for (const auto& entry : fs::directory_iterator(db)) {
      if (entry.path().extension() == ".ldb") return entry.path();
    }
    return fs::path();
  };
  const auto pipeFor = [](const fs::path& file) {
    ASSERT_FALSE(file.empty());
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  };
  const std::string then =
      " If Minecraft still opens the world, play it once and close it, then choose Reload Worlds; otherwise "
      "restore a backup of the world.";
  const std::string notRegular = "A file of the world database is not a regular file.";
  const struct {
    const char* label;
    std::function<void(const fs::path&)> spoil;
    std::string reason;
  } cases[] = {
      {"no CURRENT", [](const fs::path& db) { fs::remove(db / "CURRENT"); },
       "The Bedrock LevelDB is missing its CURRENT file."},
      {"a table that is a pipe", [&](const fs::path& db) { pipeFor(firstTable(db)); }, notRegular},
      {"CURRENT that is a pipe", [&](const fs::path& db) { pipeFor(db / "CURRENT"); }, notRegular},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string id = "spoiled-" + std::to_string(n++);
    MinecraftWorldDescriptor spoiled = TestingSupport::bedrockWorld(id, "Spoiled", saves.saves / id);
    fs::create_directories(spoiled.folderURL);
    writeLevelDat(spoiled.levelDataURL, 50);
    writeGameDatabase(spoiled.folderURL, {0, 0, 0}, {}, "minecraft:stone");
    c.spoil(spoiled.folderURL / "db");
    PlacementViewModel placement(bench(), "Bench", saves.services());
    placement.setWorlds({spoiled});
    placement.chooseWorld(id);
    ASSERT_TRUE(saves.queue->runUntil([&] { return !placement.session().isRefiningPreview(); }));
    EXPECT_EQ(placement.errorMessage(),
              "This world cannot be shown or edited: Tessaria could not read its database. " + c.reason + then);
    EXPECT_FALSE(placement.session().snapshot());
  }
  // In German as well.
  MinecraftWorldDescriptor spoiled = TestingSupport::bedrockWorld("spoiled-de", "Spoiled", saves.saves / "de");
  fs::create_directories(spoiled.folderURL);
  writeLevelDat(spoiled.levelDataURL, 50);
  writeGameDatabase(spoiled.folderURL, {0, 0, 0}, {}, "minecraft:stone");
  fs::remove(spoiled.folderURL / "db" / "CURRENT");
  PlacementViewModel::Services german = saves.services();
  german.languageCode = "de";
  PlacementViewModel placement(bench(), "Bench", german);
  placement.setWorlds({spoiled});
  placement.chooseWorld(spoiled.id);
  ASSERT_TRUE(saves.queue->runUntil([&] { return !placement.session().isRefiningPreview(); }));
  EXPECT_EQ(placement.errorMessage(),
            "Diese Welt kann nicht angezeigt oder bearbeitet werden: Tessaria konnte ihre Datenbank nicht lesen. "
            "Bedrock-LevelDB ohne CURRENT-Datei. Wenn Minecraft die Welt noch öffnet, spiele sie einmal und schließe "
            "sie, und wähle dann „Welten neu laden“; sonst stelle eine Sicherung der Welt wieder her.");
}

// What the load already knows refuses a placement in the check, before any plan and before it
// asks the user to move the model: a world of a game version the edits do not support, and a
// column whose sound sub-chunk is of a version or a state type this program does not read, which
// is said to be of a newer format rather than unreadable.
TEST(PlacementBedrockWriteTest, RefusalsKnownWhenTheWorldLoadsComeFromTheCheck) {
  BedrockSaves saves;
  int n = 0;
  const auto worldWith = [&](std::int32_t patch, const std::function<void(std::map<std::string, std::string>&)>& spoil) {
    const std::string id = "loaded-" + std::to_string(n++);
    MinecraftWorldDescriptor world = TestingSupport::bedrockWorld(id, "Loaded", saves.saves / id);
    fs::create_directories(world.folderURL);
    writeLevelDat(world.levelDataURL, patch);
    std::map<std::string, std::string> entries = testWorld();
    if (spoil) spoil(entries);
    TestingSupport::writeDatabase(world.folderURL / "db", entries);
    std::ofstream(world.folderURL / "db" / "LOCK") << "";
    return world;
  };
  const auto checked = [&](const MinecraftWorldDescriptor& world, std::string code, V3i move) {
    PlacementViewModel::Services services = saves.services();
    services.languageCode = std::move(code);
    services.convertModel = [](const BlockGrid& grid, const ModelTarget&) { return grid; };
    auto placement = std::make_unique<PlacementViewModel>(bench(), "Bench", services);
    placement->setWorlds({world});
    placement->chooseWorld(world.id);
    saves.settle(*placement);
    if (move != V3i{}) {
      placement->movePlacement(move);
      saves.settle(*placement);
    }
    EXPECT_FALSE(placement->preparedBedrockEdit());
    EXPECT_FALSE(placement->canSetInWorld());
    return placement->placementValidationMessage();
  };

  // A game version past the supported ones, the model moved off the loaded area.
  EXPECT_EQ(checked(worldWith(70, nullptr), "en", {400, 0, 0}),
            "This operation supports Bedrock world versions 1.26.50 through 1.26.63.");
  const std::string section = bedrockSubChunkKey(0, 0, overworld, 4);
  const std::string newer =
      "Chunk 0, 0 was saved in a newer format than this version of Tessaria reads. It appears gray in the preview "
      "and cannot be edited; move the model elsewhere.";
  EXPECT_EQ(checked(worldWith(50, [&](auto& entries) { entries[section][0] = 10; }), "en", {}), newer);
  Layer water{{state("minecraft:air"), state("minecraft:water", compoundOf({{"liquid_depth", JavaNBT::ofFloat(0)}}))},
              std::vector<std::uint32_t>(4096, 0)};
  water.indices[cell(6, 65, 6)] = 1;
  EXPECT_EQ(checked(worldWith(50, [&](auto& entries) { entries[section] = subChunk(4, {water}); }), "en", {}), newer);
  EXPECT_EQ(checked(worldWith(50, [&](auto& entries) { entries[section][0] = 10; }), "de", {}),
            "Chunk 0, 0 wurde in einem neueren Format gespeichert, als diese Tessaria-Version lesen kann. Er erscheint "
            "in der Vorschau grau und kann nicht bearbeitet werden; verschiebe das Modell an eine andere Stelle.");
  // A record cut short stays unreadable.
  EXPECT_EQ(checked(worldWith(50, [&](auto& entries) { entries[section].resize(10); }), "en", {}),
            "Could not read chunk 0, 0.");
}

}  // namespace
}  // namespace Tessaria
