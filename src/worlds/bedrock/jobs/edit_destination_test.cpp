#include "worlds/bedrock/jobs/edit_destination.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/common/session_lock.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::errorText;
using namespace TestingSupport;

const V3i placed{10, 60, 10};  // the glass of the test edits, in the stone of section 3

// Every path below `folder`, relative, with the size of each file.
std::map<std::string, std::uintmax_t> tree(const fs::path& folder) {
  std::map<std::string, std::uintmax_t> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    paths[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return paths;
}

// A Bedrock world "World" alone in a saves folder, and a store whose jobs go through the world
// code's safety copies.
struct SavesFolder {
  TestingSupport::ScratchFolder scratch{"bedrock-safety-copies"};
  fs::path saves = scratch.path() / "saves";
  MinecraftWorldDescriptor world = TestingSupport::bedrockWorld("world-1", "World", saves / "World");
  MinecraftBedrockWorldStore store;

  SavesFolder() {
    fs::create_directories(world.folderURL);
    writeLevelDat(world.levelDataURL, 50);
    writeGameDatabase(world.folderURL, placed, {}, "minecraft:stone");
  }

  // Plans glass at the edit's cell from a fresh preview of `chosen` and submits it.
  std::pair<BedrockCapturedEdit, BedrockEditTarget> submitGlass(const MinecraftWorldDescriptor& chosen,
                                                                bool keepCopy = false) {
    const BedrockPreviewCopy copy = store.makePreviewCopy(chosen);
    const BedrockAreaEnvironment snapshot = store.readArea(copy, 4, {}, {}, false).environment;
    BlockGrid grid;
    grid.setBlock({placed.x - 8, placed.y - 70, placed.z - 8}, BlockID("minecraft:glass"));
    const BedrockCapturedEdit edit = store.capturePlacement(grid, snapshot);
    const BedrockEditTarget target = store.submitEdit(edit, snapshot, keepCopy);
    return {edit, target};
  }

  fs::path backupFolder() const {
    const fs::directory_iterator backups(saves / "Tessaria Backups");
    return backups->path();
  }

  std::set<std::string> savesEntries() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(saves)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST(BedrockSafetyCopies, TheFirstJobGoesIntoAVerifiedPlayCopyAndLaterJobsIntoTheWorld) {
  SavesFolder saves;
  const fs::path original = saves.world.folderURL;
  const auto before = tree(original);
  const auto [first, target] = saves.submitGlass(saves.world);

  // The backup holds the world as it was, its manifest names the play copy and its label.
  const fs::path backup = saves.backupFolder();
  const nlohmann::json manifest = nlohmann::json::parse(readText(backup / "manifest.json"));
  EXPECT_EQ(manifest["label"], "World (Tessaria)");
  EXPECT_EQ(tree(backup / "world"), before);
  EXPECT_EQ(manifest["files"].size(), before.size());

  const fs::path play = saves.saves / ("Tessaria-" + manifest["id"].get<std::string>());
  EXPECT_EQ(target.world.folderURL, play);
  EXPECT_EQ(target.world.displayName, "World (Tessaria)");
  EXPECT_EQ(target.world.levelDataURL, play / "level.dat");
  EXPECT_EQ(target.firstUseMarker, backup / "first-job");
  EXPECT_TRUE(fs::exists(backup / "first-job"));
  EXPECT_EQ(readText(play / "levelname.txt"), "World (Tessaria)");
  EXPECT_EQ(readText(play / ".tessaria-play-copy"), fs::path(backup).filename().string());

  // The job is in the play copy; the chosen world is untouched.
  EXPECT_TRUE(fs::exists(play / "behavior_packs" / ("tessaria_world_" + first.id) / "scripts/main.js"));
  EXPECT_EQ(registeredPacks(play), std::vector<std::string>{first.id});
  EXPECT_EQ(journalValue(play, std::string(BedrockJobKeys::headKey)), first.id);
  EXPECT_EQ(tree(original), before);
  const std::set<std::string> entries = saves.savesEntries();
  EXPECT_EQ(entries, (std::set<std::string>{"World", "Tessaria Backups", play.filename().string()}));

  // The next job of the chosen world goes into the world itself, with no marker and no copy.
  const auto [second, next] = saves.submitGlass(saves.world);
  EXPECT_EQ(next.world, saves.world);
  EXPECT_FALSE(next.firstUseMarker);
  EXPECT_EQ(registeredPacks(original), std::vector<std::string>{second.id});
  EXPECT_EQ(registeredPacks(play), std::vector<std::string>{first.id});
  EXPECT_EQ(saves.savesEntries(), entries);
  EXPECT_EQ(tree(backup / "world"), before);
}

TEST(BedrockSafetyCopies, ANewPlayCopyWaitsForTheWorldsPendingJob) {
  SavesFolder saves;
  const auto [first, target] = saves.submitGlass(saves.world);
  const auto [second, next] = saves.submitGlass(saves.world);  // waits in the chosen world
  fs::remove_all(target.world.folderURL);
  const fs::path firstJob = *target.firstUseMarker;
  const std::set<std::string> entries = saves.savesEntries();

  // Without its play copy the world would get a new one, but not while a job waits in it.
  EXPECT_EQ(errorText([&] { saves.submitGlass(saves.world); }),
            "A build job is pending. Open the world in Minecraft or undo the job.");
  EXPECT_EQ(saves.savesEntries(), entries);
  EXPECT_TRUE(fs::exists(firstJob));
  EXPECT_EQ(registeredPacks(saves.world.folderURL), std::vector<std::string>{second.id});
}

TEST(BedrockSafetyCopies, ABackupThatDoesNotVerifyStopsTheJobBeforeAnythingIsWritten) {
  SavesFolder saves;
  const auto [first, target] = saves.submitGlass(saves.world);
  std::ofstream(saves.backupFolder() / "world" / "level.dat", std::ios::app) << "x";
  const auto world = tree(saves.world.folderURL);
  const auto play = tree(target.world.folderURL);
  const std::set<std::string> entries = saves.savesEntries();

  for (const MinecraftWorldDescriptor& chosen : {saves.world, target.world}) {
    const std::string text = errorText([&] { saves.submitGlass(chosen); });
    EXPECT_NE(text.find("The backup could not be verified. No new job was queued."), std::string::npos) << text;
  }
  EXPECT_EQ(tree(saves.world.folderURL), world);
  EXPECT_EQ(tree(target.world.folderURL), play);
  EXPECT_EQ(saves.savesEntries(), entries);
}

TEST(BedrockSafetyCopies, ANamedCopyBeforeAnUndoHoldsNoJobOfTheProgram) {
  SavesFolder saves;
  const auto [edit, target] = saves.submitGlass(saves.world);
  const fs::path play = target.world.folderURL;
  writeGameDatabase(play, placed, {{edit.id, "done"}}, "minecraft:glass");
  const std::vector<MinecraftBedrockWorldStore::SettingsUndoEntry> history = saves.store.undoHistory(target.world);
  ASSERT_EQ(history.size(), 1u);

  const auto [outcome, undone] = saves.store.requestUndo(history.front(), true);
  EXPECT_EQ(outcome, BedrockUndoOutcome::queued);
  EXPECT_EQ(undone, target.world);
  std::vector<fs::path> copies;
  for (const fs::directory_entry& entry : fs::directory_iterator(saves.saves)) {
    if (entry.path().filename().string().starts_with("Tessaria-Backup-")) copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  const fs::path copy = copies.front();

  // The copy has the world's blocks and the game's receipts, but neither the job's pack nor its
  // registration nor the edit history.
  EXPECT_TRUE(registeredPacks(copy).empty());
  EXPECT_FALSE(fs::exists(copy / "behavior_packs" / ("tessaria_world_" + edit.id)));
  EXPECT_FALSE(journalValue(copy, std::string(BedrockJobKeys::headKey)));
  EXPECT_TRUE(saves.store.undoHistory(TestingSupport::bedrockWorld("copy", "Copy", copy)).empty());
  EXPECT_EQ(readText(copy / ".tessaria-backup-origin"), "World (Tessaria)");
  EXPECT_TRUE(readText(copy / "levelname.txt").starts_with("World (Tessaria) (Backup ")) << readText(copy / "levelname.txt");
  EXPECT_EQ(readText(copy / ".tessaria-play-copy"), readText(play / ".tessaria-play-copy"));

  // The undo job went into the play copy itself.
  const std::vector<std::string> packs = registeredPacks(play);
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_NE(packs.front(), edit.id);
  EXPECT_EQ(journalValue(play, std::string(BedrockJobKeys::headKey)), edit.id);
}

TEST(BedrockSafetyCopies, ACopyThatCannotBeClearedIsNotMade) {
  SavesFolder saves;
  const fs::path world = saves.world.folderURL;
  writeText(world / "world_behavior_packs.json", R"([{"pack_id":5,"version":[1,0,0]}])");
  const std::set<std::string> entries = saves.savesEntries();
  JavaWorldSessionLock lock(world / "db" / "LOCK");
  auto db = BedrockLevelDB::open(world / "db");
  db->journal = BedrockPackJournal::read(world);
  EXPECT_EQ(errorText([&] { MinecraftWorldEditDestination::createBedrockCopy(world, "World", lock, *db, "en"); }),
            TestingSupport::faultText(WorldFault::packRegistration));
  db->close();
  EXPECT_EQ(saves.savesEntries(), entries);
}

}  // namespace
}  // namespace Tessaria
