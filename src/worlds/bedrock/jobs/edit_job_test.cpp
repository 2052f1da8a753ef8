#include "worlds/bedrock/jobs/edit_job.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::readText;
using TestingSupport::writeText;
using json = nlohmann::json;
using TestingSupport::errorText;

std::unique_ptr<BedrockLevelDB> openWithJournal(const fs::path& world) {
  auto db = BedrockLevelDB::open(world / "db");
  db->journal = BedrockPackJournal::read(world);
  return db;
}

BedrockCapturedEdit twoPartEdit() {
  return buildEditPayload({TestingSupport::undoCell({63, 64, 0}, "minecraft:air", "minecraft:stone"),
                           TestingSupport::undoCell({64, 64, 0}, "minecraft:air", "minecraft:stone")},
                          {0, 64, 0}, "w", std::nullopt, "minecraft:overworld", 50);
}

TEST(BedrockEditJob, WritesThePackTheRegistrationAndTheKeys) {
  TestingSupport::ScratchFolder scratch("bedrock-job");
  const fs::path world = scratch.path();
  TestingSupport::writeDatabase(world / "db", {});
  const std::string other = R"({"pack_id":"11111111-2222-3333-4444-555555555555","version":[2,0,0]})";
  std::ofstream(world / "world_behavior_packs.json") << "[" << other << "]";

  const BedrockCapturedEdit edit = twoPartEdit();
  {
    auto db = openWithJournal(world);
    writeJob(edit, world, *db, std::nullopt, "minecraft:overworld");
  }
  const fs::path pack = world / "behavior_packs" / ("tessaria_world_" + edit.id);
  EXPECT_TRUE(fs::exists(pack / "manifest.json"));
  EXPECT_TRUE(fs::exists(pack / "scripts/main.js"));
  EXPECT_TRUE(fs::exists(pack / "structures/tessaria_capture" / ("edit_" + edit.id + ".mcstructure")));
  EXPECT_TRUE(fs::exists(pack / "structures/tessaria_capture" / ("edit_" + edit.id + "_1.mcstructure")));
  // Only the pack folder is left in "behavior_packs": no staging folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(world / "behavior_packs"), fs::directory_iterator()), 1);
  const json registration = json::parse(readText(world / "world_behavior_packs.json"));
  ASSERT_EQ(registration.size(), 2u);
  EXPECT_EQ(registration[0], json::parse(other));
  EXPECT_EQ(registration[1], json::parse(R"({"pack_id":")" + edit.id + R"(","version":[1,0,0]})"));

  auto db = openWithJournal(world);
  EXPECT_EQ(db->get(std::string(BedrockJobKeys::headKey)), edit.id);
  EXPECT_EQ(db->get(packRecordKey(edit.id)), std::string(1, '\x01'));
  const BedrockUndoRecord record = BedrockUndo::loadRecord(edit.id, *db);
  EXPECT_EQ(record.templateCount, 2);
  EXPECT_EQ(record.blockCount, 2);
  EXPECT_FALSE(record.parent);
  EXPECT_EQ(BedrockJobs::jobState(edit.id, *db), "pending");

  // The preview that planned this edit saw no edit: the world now has a newer one.
  EXPECT_EQ(errorText([&] { checkNewerOrPendingJob(*db, std::nullopt); }),
            "The world has a newer build job. Reopen the preview.");
  EXPECT_EQ(errorText([&] { checkNewerOrPendingJob(*db, edit.id); }),
            "A build job is pending. Open the world in Minecraft or undo the job.");

  // A second job supersedes the first: its entry goes, the new one stands last.
  const BedrockCapturedEdit second = twoPartEdit();
  writeJob(second, world, *db, edit.id, "minecraft:overworld");
  const json after = json::parse(readText(world / "world_behavior_packs.json"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1]["pack_id"], second.id);
  EXPECT_FALSE(fs::exists(pack));
  EXPECT_EQ(errorText([&] { writeJob(second, world, *openWithJournal(world), second.id, "minecraft:overworld"); }),
            TestingSupport::faultText(WorldFault::packExists));
}

TEST(BedrockEditJob, RefusesLinksAndLeavesNothingOnFailure) {
  TestingSupport::ScratchFolder scratch("bedrock-job-link");
  const fs::path world = scratch.path();
  TestingSupport::writeDatabase(world / "db", {});
  fs::create_directories(scratch.path() / "elsewhere");
  fs::create_directory_symlink(scratch.path() / "elsewhere", world / "behavior_packs");
  auto db = openWithJournal(world);
  EXPECT_EQ(errorText([&] { writeJob(twoPartEdit(), world, *db, std::nullopt, "minecraft:overworld"); }),
            TestingSupport::faultText(WorldFault::symbolicLink));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
  EXPECT_FALSE(fs::exists(world / "world_behavior_packs.json"));
}

}  // namespace
}  // namespace Tessaria

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.hpp"
#include "support/killed_edits.hpp"
#include "support/scoped_environment.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_files.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/bedrock/jobs/edit_destination.hpp"

namespace Tessaria {
namespace {

// A world folder holding the test world's database, a "LOCK" file and a "level.dat" of 1.26.50.
MinecraftWorldDescriptor testWorldFolder(const fs::path& folder) {
  using namespace TestingSupport;
  TestingSupport::writeDatabase(folder / "db", testWorld());
  std::ofstream(folder / "db" / "LOCK") << "";
  writeLevelDat(folder / "level.dat", 50);
  return TestingSupport::bedrockWorld("world-1", "World", folder);
}

// Safety copies that send every job into the chosen world. While `marker` is set they stand for
// a first job: the pending-job check runs (before anything would be copied) and the target
// carries the marker. Copies are counted, with what the world held when each was made.
struct ChosenWorldDestination {
  std::optional<fs::path> marker;
  std::vector<bool> copiesSawThePack;
  std::optional<std::string> copiedEditID;

  BedrockEditServices services() {
    BedrockEditServices services;
    services.prepareTarget = [this](const MinecraftWorldDescriptor& world, const std::function<void()>& check) {
      if (marker) check();
      return BedrockEditTarget{world, marker};
    };
    services.createCopy = [this](const fs::path& folder, const std::string&, JavaWorldSessionLock& lock,
                                 BedrockLevelDB&) {
      EXPECT_TRUE(lock.isHeld());
      copiesSawThePack.push_back(copiedEditID &&
                                 fs::exists(folder / "behavior_packs" / ("tessaria_world_" + *copiedEditID)));
      return folder.parent_path() / "copy";
    };
    return services;
  }
};

TEST(BedrockSubmitEdit, WritesOnceAndRefusesAStalePreview) {
  TestingSupport::ScratchFolder scratch("bedrock-submit");
  const MinecraftWorldDescriptor world = testWorldFolder(scratch.path());
  const BedrockPreviewCopy copy = makePreviewCopy(world);
  const BedrockAreaEnvironment snapshot = readBedrockArea(copy, 4, {}, {}, false).environment;
  BlockGrid grid;
  grid.setBlock({2, 0, 2}, BlockID("minecraft:glass"));  // into the air beside the door
  const BedrockCapturedEdit edit = captureEdit(grid, snapshot, BedrockWorldEditMode::place);

  EXPECT_NO_THROW(refusePendingJob(world));
  ChosenWorldDestination destination;
  destination.marker = scratch.path() / "first-job";
  destination.copiedEditID = edit.id;
  const BedrockEditTarget target = submitEdit(edit, snapshot, true, destination.services());
  EXPECT_EQ(target.world, world);
  EXPECT_TRUE(fs::exists(scratch.path() / "first-job"));
  // The copy keeps the world as it was before the job.
  EXPECT_EQ(destination.copiesSawThePack, std::vector<bool>{false});
  EXPECT_EQ(errorText([&] { refusePendingJob(world); }),
            "A build job is pending. Open the world in Minecraft or undo the job.");
  EXPECT_TRUE(fs::exists(world.folderURL / "behavior_packs" / ("tessaria_world_" + edit.id) / "scripts/main.js"));
  const json registration = json::parse(readText(world.folderURL / "world_behavior_packs.json"));
  EXPECT_EQ(registration.back()["pack_id"], edit.id);
  auto db = openWithJournal(world.folderURL);
  EXPECT_EQ(db->get(std::string(BedrockJobKeys::headKey)), edit.id);

  // A first job of a world whose job still waits stops before anything is copied; a later
  // job from the same preview finds the newer job.
  fs::remove(scratch.path() / "first-job");
  EXPECT_EQ(errorText([&] { submitEdit(edit, snapshot, true, destination.services()); }),
            "A build job is pending. Open the world in Minecraft or undo the job.");
  destination.marker.reset();
  EXPECT_EQ(errorText([&] { submitEdit(edit, snapshot, true, destination.services()); }),
            "The world has a newer build job. Reopen the preview.");
  EXPECT_FALSE(fs::exists(scratch.path() / "first-job"));
  EXPECT_EQ(destination.copiesSawThePack.size(), 1u);
}

// A first job that the world refuses is refused before its backup and play copy are made: the
// worlds folder stays as it was.
TEST(BedrockSubmitEdit, AFirstJobTheWorldRefusesCopiesNothing) {
  TestingSupport::ScratchFolder scratch("bedrock-submit-first");
  const fs::path worlds = scratch.path() / "minecraftWorlds";
  const MinecraftWorldDescriptor world = testWorldFolder(worlds / "World");
  const BedrockPreviewCopy copy = makePreviewCopy(world);
  const BedrockAreaEnvironment snapshot = readBedrockArea(copy, 4, {}, {}, false).environment;
  BlockGrid grid;
  grid.setBlock({2, 0, 2}, BlockID("minecraft:glass"));
  BedrockCapturedEdit edit = captureEdit(grid, snapshot, BedrockWorldEditMode::place);
  // The game that wrote the world is not the one the preview read.
  edit.engine += 1;
  const auto before = TestingSupport::folderContents(worlds);
  EXPECT_EQ(errorText([&] { submitEdit(edit, snapshot, true, defaultBedrockEditServices(nullptr)); }),
            "Minecraft changed the world while it was being read. Close the world and reload the preview.");
  EXPECT_EQ(TestingSupport::folderContents(worlds), before);
  edit.engine -= 1;
  // An edit of another preview, or one whose count does not match its blocks, is no job of
  // this world: refused before anything is copied.
  for (const auto& [spoil, fault] :
       std::vector<std::pair<std::function<void(BedrockCapturedEdit&)>, WorldFault>>{
           {[](BedrockCapturedEdit& e) { e.worldID += "x"; }, WorldFault::editTarget},
           {[](BedrockCapturedEdit& e) { e.id = "not-a-job"; }, WorldFault::editTarget},
           {[](BedrockCapturedEdit& e) { e.count += 1; }, WorldFault::editCount}}) {
    BedrockCapturedEdit spoiled = edit;
    spoil(spoiled);
    EXPECT_EQ(errorText([&] { submitEdit(spoiled, snapshot, true, defaultBedrockEditServices(nullptr)); }),
              TestingSupport::faultText(fault));
    EXPECT_EQ(TestingSupport::folderContents(worlds), before);
  }
  // The same job as read goes into the play copy.
  const BedrockEditTarget target = submitEdit(edit, snapshot, false, defaultBedrockEditServices(nullptr));
  EXPECT_NE(target.world.folderURL, world.folderURL);
  EXPECT_TRUE(fs::exists(target.world.folderURL / "behavior_packs" / ("tessaria_world_" + edit.id)));
  EXPECT_FALSE(fs::exists(world.folderURL / "behavior_packs"));
}

// A first job killed once the journal held it, before its first-use marker was named: the job
// stands in the play copy, and the next edit, from a preview read afresh of the chosen world,
// names the marker and goes where later jobs go, into the chosen world.
TEST(BedrockSubmitEdit, AFirstJobKilledBeforeItsMarkerBlocksNoLaterEdit) {
  TestingSupport::ScratchFolder scratch("bedrock-submit-first-killed");
  const TestingSupport::ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const fs::path worlds = scratch.path() / "minecraftWorlds";
  const MinecraftWorldDescriptor world = testWorldFolder(worlds / "World");
  const auto edit = [&](const BlockID& block) {
    const BedrockPreviewCopy copy = makePreviewCopy(world);
    const BedrockAreaEnvironment snapshot = readBedrockArea(copy, 4, {}, {}, false).environment;
    BlockGrid grid;
    grid.setBlock({2, 0, 2}, block);
    return submitEdit(captureEdit(grid, snapshot, BedrockWorldEditMode::place), snapshot, false,
                      defaultBedrockEditServices(nullptr));
  };
  EXPECT_EQ(TestingSupport::runKilledAtEditStep("bedrockJob.journaled", [&] { edit(BlockID("minecraft:glass")); }),
            "killed");
  fs::path playCopy;
  for (const auto& entry : fs::directory_iterator(worlds)) {
    if (entry.path().filename().string().starts_with("Tessaria-")) playCopy = entry.path();
  }
  ASSERT_FALSE(playCopy.empty());
  const std::optional<std::string> killed = openWithJournal(playCopy)->get(std::string(BedrockJobKeys::headKey));
  ASSERT_TRUE(killed);

  BedrockEditTarget target;
  ASSERT_NO_THROW(target = edit(BlockID("minecraft:stone")));
  EXPECT_EQ(target.world.folderURL, world.folderURL);
  EXPECT_TRUE(fs::exists(worlds / "Tessaria Backups" / worldFolderIdentity(world.folderURL) / "first-job"));
  // The killed job stays the play copy's own; the chosen world has the later one.
  EXPECT_EQ(openWithJournal(playCopy)->get(std::string(BedrockJobKeys::headKey)), killed);
  const json registration = json::parse(readText(world.folderURL / "world_behavior_packs.json"));
  EXPECT_EQ(registration.size(), 1U);
}

// Our temporary folders below `root`: packs staged in a world, safety copies being made, and
// copies of a database named by their id alone.
std::vector<fs::path> ourTemporaryFolders(const fs::path& root) {
  const auto named = [](const std::string& name, std::string_view prefix) {
    return name.size() == prefix.size() + 36 && name.starts_with(prefix) && name[prefix.size() + 8] == '-';
  };
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    if (named(name, ".tessaria-") || named(name, ".tessaria-play-") || named(name, ".tessaria-checkpoint-") ||
        named(name, ".stage-") || named(name, "")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// A job killed at any of its writes (the file size limit ends the process there, as a kill
// would) leaves the world whole; what it left of ours, the pack it was staging inside the world
// and its copies of the database in the temporary folder, goes with the next edit.
TEST(BedrockSubmitEdit, WhatAKilledJobLeftGoesWithTheNextEdit) {
  TestingSupport::ScratchFolder scratch("bedrock-submit-killed");
  const TestingSupport::ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const TestingSupport::ScopedEnvironment temporary("TMPDIR", (scratch.path() / "tmp").string());
  fs::create_directories(scratch.path() / "tmp");
  BlockGrid grid;
  grid.setBlock({2, 0, 2}, BlockID("minecraft:glass"));
  const auto submit = [&](const MinecraftWorldDescriptor& world) {
    const BedrockPreviewCopy copy = makePreviewCopy(world);
    const BedrockAreaEnvironment snapshot = readBedrockArea(copy, 4, {}, {}, false).environment;
    const BedrockCapturedEdit edit = captureEdit(grid, snapshot, BedrockWorldEditMode::place);
    return submitEdit(edit, snapshot, true, defaultBedrockEditServices(nullptr));
  };

  bool leftAStagedPack = false;
  bool leftADatabaseCopy = false;
  int run = 0;
  for (const rlim_t limit : {0, 1, 64, 256, 1024, 4096, 8192, 16384, 32768, 65536, 131072, 262144}) {
    const fs::path worlds = scratch.path() / ("worlds-" + std::to_string(run++));
    const MinecraftWorldDescriptor world = testWorldFolder(worlds / "World");
    const std::string answer = TestingSupport::answerOfChild([&] {
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_CORE, &none);
      const rlimit size{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
      ::signal(SIGXFSZ, SIG_DFL);
      submit(world);
      return std::string("written");
    });
    if (answer == "written") continue;
    ASSERT_EQ(answer, "child failed") << limit;
    for (const fs::path& left : ourTemporaryFolders(worlds)) {
      leftAStagedPack |= left.parent_path().filename() == "behavior_packs";
    }
    leftADatabaseCopy |= !fs::is_empty(scratch.path() / "tmp");
  }
  // The limits reached both leftovers.
  EXPECT_TRUE(leftAStagedPack);
  EXPECT_TRUE(leftADatabaseCopy);

  // The next edit settles them, in every world, and is written itself.
  const MinecraftWorldDescriptor next = testWorldFolder(scratch.path() / "worlds-next" / "World");
  const BedrockEditTarget target = submit(next);
  EXPECT_TRUE(fs::exists(target.world.folderURL / "world_behavior_packs.json"));
  EXPECT_EQ(ourTemporaryFolders(scratch.path() / "tmp"), std::vector<fs::path>{});
  for (int i = 0; i < run; ++i) {
    EXPECT_EQ(ourTemporaryFolders(scratch.path() / ("worlds-" + std::to_string(i))), std::vector<fs::path>{}) << i;
  }
  // The journal keeps at most the empty draft of a run killed as it wrote its first entry,
  // until it has stood for a minute.
  for (const auto& entry : fs::directory_iterator(unfinishedCopiesJournal())) {
    const bool emptyDraft =
        entry.path().filename().string().starts_with(".") && fs::file_size(entry.path()) == 0;
    EXPECT_TRUE(emptyDraft) << entry.path();
  }
}

TEST(BedrockSubmitEdit, WaitsForTheGameToCloseTheWorld) {
  TestingSupport::ScratchFolder scratch("bedrock-submit-lock");
  const MinecraftWorldDescriptor world = testWorldFolder(scratch.path());
  const BedrockPreviewCopy copy = makePreviewCopy(world);
  const BedrockAreaEnvironment snapshot = readBedrockArea(copy, 4, {}, {}, false).environment;
  BlockGrid grid;
  grid.setBlock({2, 0, 2}, BlockID("minecraft:glass"));  // into the air beside the door
  const BedrockCapturedEdit edit = captureEdit(grid, snapshot, BedrockWorldEditMode::place);

  // Another process (standing in for the game) holds a lock on "db/LOCK".
  const TestingSupport::LockHeldElsewhere game(world.folderURL / "db" / "LOCK");
  ASSERT_TRUE(game.held());
  ChosenWorldDestination destination;
  const std::string text = errorText([&] { submitEdit(edit, snapshot, false, destination.services()); });
  EXPECT_NE(text.find("The world is open in Minecraft or another editor."), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(world.folderURL / "behavior_packs"));
}

// A job killed once its pack stood in place but before the journal registered it, and an undo
// killed once the journal held it but before the pack it superseded was removed: the next job of
// the world removes both packs, which nothing registers, and leaves the user's packs alone.
TEST(BedrockEditJob, PacksThatKilledJobsLeftGoWithTheNextJob) {
  TestingSupport::ScratchFolder scratch("bedrock-job-killed");
  const TestingSupport::ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const fs::path world = scratch.path() / "World";
  const fs::path packs = world / "behavior_packs";
  TestingSupport::writeDatabase(world / "db", {});
  // The user's packs: one of another maker, registered; one named as a job's that holds a file
  // of the user's; one of another name that nothing registers.
  const std::string other = R"({"pack_id":"11111111-2222-3333-4444-555555555555","version":[2,0,0]})";
  writeText(world / "world_behavior_packs.json", "[" + other + "]");
  writeText(packs / "their_pack" / "manifest.json", "{}");
  const std::string users = "0f0e0d0c-0000-4000-8000-0000000000aa";
  writeText(packs / ("tessaria_world_" + users) / "job-id.txt", users);
  writeText(packs / ("tessaria_world_" + users) / "notes.txt", "mine");
  const auto pack = [&](const BedrockCapturedEdit& edit) { return packs / ("tessaria_world_" + edit.id); };

  const BedrockCapturedEdit killed = twoPartEdit();
  EXPECT_EQ(TestingSupport::runKilledAtEditStep("bedrockJob.packInPlace", [&] {
              writeJob(killed, world, *openWithJournal(world), std::nullopt, "minecraft:overworld");
            }),
            "killed");
  ASSERT_TRUE(fs::exists(pack(killed) / "job-id.txt"));
  const BedrockCapturedEdit placed = twoPartEdit();
  writeJob(placed, world, *openWithJournal(world), std::nullopt, "minecraft:overworld");
  EXPECT_FALSE(fs::exists(pack(killed)));

  const BedrockCapturedEdit undo = twoPartEdit();
  EXPECT_EQ(TestingSupport::runKilledAtEditStep("bedrockJob.journaled", [&] {
              auto db = openWithJournal(world);
              writeJob(undo, world, *db, placed.id, "minecraft:overworld",
                       std::pair{placed.id, BedrockUndo::loadRecord(placed.id, *db)});
            }),
            "killed");
  ASSERT_TRUE(fs::exists(pack(placed) / "job-id.txt"));
  EXPECT_EQ(json::parse(readText(world / "world_behavior_packs.json")).back()["pack_id"], undo.id);
  // Writes of the journal and the registration killed inside their atomic replacement, and the
  // user's files of like names.
  const std::vector<std::string> temporaries{"..tessaria-journal.plist.tmp-0123456789abcdef",
                                             ".world_behavior_packs.json.tmp-fedcba9876543210"};
  const std::vector<std::string> decoys{".world_behavior_packs.json.tmp-notes", ".notes.json.tmp-0123456789abcdef",
                                        "world_behavior_packs.json.tmp-0123456789abcdef"};
  for (const std::string& name : temporaries) writeText(world / name, "[");
  for (const std::string& name : decoys) writeText(world / name, "mine");
  const BedrockCapturedEdit next = twoPartEdit();
  writeJob(next, world, *openWithJournal(world), placed.id, "minecraft:overworld");
  for (const std::string& name : temporaries) EXPECT_FALSE(fs::exists(world / name)) << name;
  for (const std::string& name : decoys) EXPECT_EQ(readText(world / name), "mine") << name;

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(packs)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected{"their_pack", "tessaria_world_" + users, "tessaria_world_" + next.id};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(readText(packs / ("tessaria_world_" + users) / "notes.txt"), "mine");
  const json registration = json::parse(readText(world / "world_behavior_packs.json"));
  ASSERT_EQ(registration.size(), 2U);
  EXPECT_EQ(registration[0], json::parse(other));
}

// A job killed once its pack stood in place, and writes of the journal and the registration
// killed inside their atomic replacement: the scan that lists the world settles them, under the
// world's lock, and leaves the user's packs and files; while the game has the world open, the
// scan touches nothing.
TEST(BedrockEditJob, AScanSettlesWhatKilledJobsLeft) {
  TestingSupport::ScratchFolder scratch("bedrock-scan-killed");
  const TestingSupport::ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const fs::path root = scratch.path() / "minecraftWorlds";
  const fs::path world = testWorldFolder(root / "World").folderURL;
  const fs::path packs = world / "behavior_packs";
  writeText(packs / "their_pack" / "manifest.json", "{}");
  const std::string users = "0f0e0d0c-0000-4000-8000-0000000000aa";
  writeText(packs / ("tessaria_world_" + users) / "notes.txt", "mine");
  const BedrockCapturedEdit killed = twoPartEdit();
  EXPECT_EQ(TestingSupport::runKilledAtEditStep("bedrockJob.packInPlace", [&] {
              writeJob(killed, world, *openWithJournal(world), std::nullopt, "minecraft:overworld");
            }),
            "killed");
  const std::vector<std::string> temporaries{"..tessaria-journal.plist.tmp-0123456789abcdef",
                                             ".world_behavior_packs.json.tmp-fedcba9876543210"};
  for (const std::string& name : temporaries) writeText(world / name, "[");
  writeText(world / ".notes.json.tmp-0123456789abcdef", "mine");
  const auto before = TestingSupport::folderContents(world);
  {
    const TestingSupport::LockHeldElsewhere game(world / "db" / "LOCK");
    ASSERT_TRUE(game.held());
    EXPECT_EQ(MinecraftBedrockWorldFolderProbe::worlds(root).size(), 1U);
    EXPECT_EQ(TestingSupport::folderContents(world), before);
  }
  EXPECT_EQ(MinecraftBedrockWorldFolderProbe::worlds(root).size(), 1U);
  for (const std::string& name : temporaries) EXPECT_FALSE(fs::exists(world / name)) << name;
  EXPECT_FALSE(fs::exists(packs / ("tessaria_world_" + killed.id)));
  EXPECT_EQ(readText(packs / ("tessaria_world_" + users) / "notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(packs / "their_pack" / "manifest.json"));
  EXPECT_EQ(readText(world / ".notes.json.tmp-0123456789abcdef"), "mine");
}

}  // namespace
}  // namespace Tessaria
