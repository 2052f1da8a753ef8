#include "worlds/bedrock/undo/undo_requests.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using TestingSupport::errorText;
using namespace TestingSupport;

const V3i placed{10, 60, 10};  // the glass of the test edit, in the stone of section 3

// The test world in a folder, with a "LOCK" file and a saved chunk (0, 0), and the store with
// safety copies that send every job into the chosen world and count the copies asked for.
struct UndoWorld {
  TestingSupport::ScratchFolder scratch{"bedrock-undo-request"};
  MinecraftWorldDescriptor world = TestingSupport::bedrockWorld("world-1", "World", scratch.path());
  MinecraftBedrockWorldStore store;
  std::optional<fs::path> marker;  // the first-use marker of every target while set
  int copies = 0;
  std::vector<std::string> packsAtCopy;  // the registration when the last copy was made

  UndoWorld() {
    writeLevelDat(world.levelDataURL, 50);
    gameLeft({}, "minecraft:stone");
    BedrockEditServices services;
    services.prepareTarget = [this](const MinecraftWorldDescriptor& chosen, const std::function<void()>&) {
      return BedrockEditTarget{chosen, marker};
    };
    services.createCopy = [this](const fs::path& folder, const std::string&, JavaWorldSessionLock&, BedrockLevelDB&) {
      ++copies;
      packsAtCopy = registeredPacks();
      return folder;
    };
    store.setEditServices(std::move(services));
  }

  // The database as the game leaves it: receipts of jobs, and `block` at the edit's cell.
  void gameLeft(const std::map<std::string, std::string>& words, const char* block) {
    writeGameDatabase(world.folderURL, placed, words, block);
  }

  // Plans glass at the edit's cell from a fresh preview and writes its job.
  BedrockCapturedEdit submitGlass() {
    const BedrockPreviewCopy copy = store.makePreviewCopy(world);
    const BedrockAreaEnvironment snapshot = store.readArea(copy, 4, {}, {}, false).environment;
    BlockGrid grid;
    grid.setBlock({placed.x - 8, placed.y - 70, placed.z - 8}, BlockID("minecraft:glass"));
    const BedrockCapturedEdit edit = store.capturePlacement(grid, snapshot);
    store.submitEdit(edit, snapshot, false);
    return edit;
  }

  MinecraftBedrockWorldStore::SettingsUndoEntry latest() {
    const auto entries = store.undoHistory(world);
    EXPECT_FALSE(entries.empty());
    return entries.empty() ? MinecraftBedrockWorldStore::SettingsUndoEntry{} : entries.front();
  }

  std::optional<std::string> journalValue(const std::string& key) {
    return TestingSupport::journalValue(world.folderURL, key);
  }

  std::vector<std::string> registeredPacks() { return TestingSupport::registeredPacks(world.folderURL); }
};

TEST(BedrockUndoRequest, WithdrawsAJobTheGameHasNotRun) {
  UndoWorld world;
  const BedrockCapturedEdit edit = world.submitGlass();
  const auto entry = world.latest();
  EXPECT_TRUE(entry.isLatest);
  EXPECT_TRUE(entry.discardsJob);

  // A world last opened by a game version the writer does not know is refused even for a
  // withdrawal, and keeps its job.
  writeLevelDat(world.world.levelDataURL, 40);
  EXPECT_NE(errorText([&] { world.store.requestUndo(entry, true); }), "");
  EXPECT_EQ(world.registeredPacks(), std::vector<std::string>{edit.id});
  writeLevelDat(world.world.levelDataURL, 50);

  const auto [outcome, target] = world.store.requestUndo(entry, true);
  EXPECT_EQ(outcome, BedrockUndoOutcome::cancelled);
  EXPECT_EQ(target, world.world);
  EXPECT_EQ(world.copies, 0);
  EXPECT_TRUE(world.registeredPacks().empty());
  EXPECT_FALSE(fs::exists(world.world.folderURL / "behavior_packs" / ("tessaria_world_" + edit.id)));
  // The world's first edit had no parent: the head goes with it.
  EXPECT_FALSE(world.journalValue(std::string(BedrockJobKeys::headKey)));
  EXPECT_FALSE(world.journalValue(undoRecordKey(edit.id)));
  EXPECT_FALSE(world.journalValue(packRecordKey(edit.id)));
  EXPECT_TRUE(world.store.undoHistory(world.world).empty());

  // Only the newest edit is undone; an older entry is refused before any folder is touched.
  auto older = entry;
  older.isLatest = false;
  older.world.folderURL = world.scratch.path() / "missing";
  EXPECT_EQ(errorText([&] { world.store.requestUndo(older, false); }),
            "The world has a newer build job. Reopen the preview.");
}

TEST(BedrockUndoRequest, UndoesADoneEditByAJobUnlessTheWorldChanged) {
  UndoWorld world;
  const BedrockCapturedEdit edit = world.submitGlass();
  // The player replaced the glass: the undo would overwrite a newer change.
  world.gameLeft({{edit.id, "done"}}, "minecraft:dirt");
  const auto entry = world.latest();
  EXPECT_FALSE(entry.discardsJob);
  world.marker = world.scratch.path() / "first-job";
  EXPECT_EQ(errorText([&] { world.store.requestUndo(entry, true); }),
            "The world changed at 10, 60, 10. Undo was cancelled.");
  EXPECT_EQ(world.registeredPacks(), std::vector<std::string>{edit.id});
  EXPECT_EQ(world.copies, 0);
  EXPECT_FALSE(fs::exists(*world.marker));

  // The copy is made before the undo job goes into the world; the marker once it is there.
  world.gameLeft({{edit.id, "done"}}, "minecraft:glass");
  EXPECT_EQ(world.store.requestUndo(world.latest(), true).first, BedrockUndoOutcome::queued);
  EXPECT_EQ(world.copies, 1);
  EXPECT_EQ(world.packsAtCopy, std::vector<std::string>{edit.id});
  EXPECT_TRUE(fs::exists(*world.marker));
  fs::remove(*world.marker);
  const BedrockUndoRecord record = BedrockUndoRecord::decode(*world.journalValue(undoRecordKey(edit.id)));
  ASSERT_TRUE(record.inverseID);
  EXPECT_EQ(record.inverseParts, 1);
  EXPECT_EQ(world.registeredPacks(), std::vector<std::string>{*record.inverseID});
  EXPECT_EQ(world.journalValue(std::string(BedrockJobKeys::headKey)), edit.id);

  // Asked again while the undo job waits, the undo job is withdrawn and the edit can be undone
  // again; an entry naming the withdrawn undo job no longer matches.
  const auto waiting = world.latest();
  EXPECT_TRUE(waiting.discardsJob);
  EXPECT_EQ(waiting.inverseID, record.inverseID);
  EXPECT_EQ(world.store.requestUndo(waiting, false).first, BedrockUndoOutcome::cancelled);
  EXPECT_TRUE(world.registeredPacks().empty());
  EXPECT_FALSE(fs::exists(*world.marker));
  const auto again = world.latest();
  EXPECT_FALSE(again.discardsJob);
  EXPECT_FALSE(again.inverseID);
  auto stale = again;
  stale.inverseID = record.inverseID;
  EXPECT_EQ(errorText([&] { world.store.requestUndo(stale, false); }), "The undo job changed. Reload the preview.");
}

TEST(BedrockUndoRequest, CompletesAnInterruptedEditThatChangedNothing) {
  UndoWorld world;
  const BedrockCapturedEdit edit = world.submitGlass();
  world.gameLeft({{edit.id, "uncertain"}}, "minecraft:stone");
  EXPECT_EQ(world.store.requestUndo(world.latest(), true).first, BedrockUndoOutcome::completed);
  EXPECT_EQ(world.copies, 0);
  EXPECT_FALSE(world.journalValue(undoRecordKey(edit.id)));
  EXPECT_FALSE(world.journalValue(std::string(BedrockJobKeys::headKey)));
}

}  // namespace
}  // namespace Tessaria
