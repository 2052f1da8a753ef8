#include "worlds/common/unfinished_copies.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>

#include "support/child_process.hpp"
#include "support/scoped_environment.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

TEST(UnfinishedCopiesTest, KnowsTheTemporaryCopyFoldersByTheirNames) {
  const std::string id = "0F0E0D0C-0000-4000-8000-00000000000A";
  const struct {
    fs::path folder;
    std::string expected;
  } cases[] = {
      {"/saves/.tessaria-play-" + id, id},
      {"/saves/.tessaria-checkpoint-" + id, id},
      {"/saves/Tessaria Backups/.stage-" + id, id},
      {"/saves/.stage-" + id, ""},
      {"/saves/Tessaria-" + id, ""},
      {"/saves/.tessaria-play-" + std::string("0f0e0d0c-0000-4000-8000-00000000000a"), ""},
      {"/saves/.tessaria-play-" + id + "x", ""},
      {"/saves/World", ""},
      {"/saves/World/behavior_packs/.tessaria-" + id, id},
      {"/saves/World/.tessaria-undo-" + id, id},
      {"/data/Undo/.tessaria-undo-" + id, id},
      {"/saves/World/.tessaria-undo-notes", ""},
      {"/saves/World/.tessaria-" + id, ""},
      {"/saves/World/behavior_packs/tessaria_world_" + id, ""},
      {fs::temp_directory_path() / id, id},
      {fs::temp_directory_path() / "inner" / id, ""},
      {"/saves/" + id, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(temporaryCopyID(c.folder), c.expected) << c.folder;
}

// Entries of the journal that are not what its own operations write settle nothing, and none of
// them stops the settling.
TEST(UnfinishedCopiesTest, HostileEntriesSettleNothingAndNeverBlock) {
  TestingSupport::ScratchFolder scratch("unfinished-copies");
  const fs::path journal = scratch.path() / "journal";
  const fs::path saves = scratch.path() / "saves";
  fs::create_directories(journal);
  const auto folder = [&](const std::string& name) {
    const fs::path path = saves / name;
    fs::create_directories(path);
    scratch.write(fs::relative(path / "level.dat", scratch.path()), "world");
    return path;
  };
  const auto id = [](int n) { return "0F0E0D0C-0000-4000-8000-00000000000" + std::to_string(n); };
  const fs::path oversized = folder(".tessaria-play-" + id(1));
  scratch.write(fs::relative(journal / id(1), scratch.path()),
                oversized.string() + std::string(5000, ' '));
  ASSERT_EQ(::mkfifo((journal / id(2)).c_str(), 0600), 0);
  const fs::path linked = folder(".tessaria-play-" + id(3));
  scratch.write("elsewhere", linked.string());
  fs::create_symlink(scratch.path() / "elsewhere", journal / id(3));
  const fs::path stage = folder(".stage-" + id(4));
  scratch.write(fs::relative(journal / id(4), scratch.path()), stage.string());
  const fs::path relative = folder(".tessaria-play-" + id(5));
  scratch.write(fs::relative(journal / id(5), scratch.path()), ".tessaria-play-" + id(5));
  const fs::path roundabout = folder(".tessaria-play-" + id(6));
  scratch.write(fs::relative(journal / id(6), scratch.path()),
                (saves / ".." / "saves" / (".tessaria-play-" + id(6))).string());
  const fs::path otherID = folder(".tessaria-play-" + id(8));
  scratch.write(fs::relative(journal / id(7), scratch.path()), otherID.string());
  // A folder named by an entry's id alone that holds more than a database copy holds.
  const fs::path bare = folder("0F0E0D0C-0000-4000-8000-00000000000B");
  scratch.write(fs::relative(bare / "notes.txt", scratch.path()), "mine");
  scratch.write(fs::relative(journal / "0F0E0D0C-0000-4000-8000-00000000000B", scratch.path()), bare.string());
  // The one entry an operation of this program would leave.
  const fs::path ours = folder(".tessaria-checkpoint-" + id(9));
  scratch.write(fs::relative(journal / id(9), scratch.path()), ours.string());
  // A draft of an entry whose run was killed before naming it: no folder was made for it.
  scratch.write(fs::relative(journal / ("." + id(0)), scratch.path()), oversized.string());
  // An empty draft may be one whose operation has not locked it yet: it is not touched, unless
  // it has stood for a minute.
  const std::string emptyDraft = ".0F0E0D0C-0000-4000-8000-0000000000AB";
  const std::string oldEmptyDraft = ".0F0E0D0C-0000-4000-8000-0000000000AC";
  scratch.write(fs::relative(journal / emptyDraft, scratch.path()), "");
  scratch.write(fs::relative(journal / oldEmptyDraft, scratch.path()), "");
  fs::last_write_time(journal / oldEmptyDraft,
                      fs::last_write_time(journal / oldEmptyDraft) - std::chrono::minutes(2));

  settleUnfinishedCopies(journal);
  for (const fs::path& kept : {oversized, linked, stage, relative, roundabout, otherID, bare}) {
    EXPECT_TRUE(fs::exists(kept / "level.dat")) << kept;
  }
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_FALSE(fs::exists(journal / id(9)));
  EXPECT_FALSE(fs::exists(journal / "0F0E0D0C-0000-4000-8000-00000000000B"));
  EXPECT_FALSE(fs::exists(journal / ("." + id(0))));
  EXPECT_TRUE(fs::exists(journal / emptyDraft));
  EXPECT_FALSE(fs::exists(journal / oldEmptyDraft));
  EXPECT_TRUE(fs::exists(fs::symlink_status(journal / id(2))));  // the pipe is never opened to read
  EXPECT_TRUE(fs::exists(fs::symlink_status(journal / id(3))));
  // A journal that cannot be listed settles nothing and says nothing.
  settleUnfinishedCopies(scratch.path() / "missing");
}

// Copies of runs that were killed while their folders could not be seen afterwards: a play copy on
// a drive that is away at the next scan, and a database copy in the temporary folder of a run
// whose temporary folder was another. Each entry stays until its copy can be removed; what the
// journal does not name stays for good.
TEST(UnfinishedCopiesTest, EntriesWaitForTheirFoldersToBeSeen) {
  TestingSupport::ScratchFolder scratch("unfinished-copies-away");
  const fs::path journal = scratch.path() / "journal";
  const fs::path drive = scratch.path() / "drive";
  const fs::path oldTemporary = scratch.path() / "tmp-old";
  const TestingSupport::ScopedEnvironment temporary("TMPDIR", (scratch.path() / "tmp-new").string());
  const std::string users = "0F0E0D0C-0000-4000-8000-0000000000AA";
  for (const fs::path& decoy : {drive / "saves" / (".tessaria-play-" + users), drive / "saves" / "World",
                                oldTemporary / users}) {
    scratch.write(fs::relative(decoy / "level.dat", scratch.path()), "mine");
  }
  fs::create_directories(scratch.path() / "tmp-new");
  const fs::path playCopy = drive / "saves" / ".tessaria-play-0F0E0D0C-0000-4000-8000-000000000001";
  const std::string databaseCopyID = "0F0E0D0C-0000-4000-8000-000000000002";
  // Each run is killed with its copy made and partly written.
  const auto killedWhileCopying = [&](const std::function<fs::path()>& folder) {
    return TestingSupport::answerOfChild([&] {
      const JournaledCopyFolder copy(folder(), journal);
      std::ofstream(copy.path() / "level.dat") << "copied";
      ::_exit(0);
      return std::string();
    });
  };
  killedWhileCopying([&] { return playCopy; });
  killedWhileCopying([&] {
    ::setenv("TMPDIR", oldTemporary.c_str(), 1);
    return fs::temp_directory_path() / databaseCopyID;
  });
  ASSERT_TRUE(fs::exists(playCopy / "level.dat"));
  ASSERT_TRUE(fs::exists(oldTemporary / databaseCopyID / "level.dat"));

  fs::rename(drive, scratch.path() / "drive-away");
  settleUnfinishedCopies(journal);
  EXPECT_FALSE(fs::exists(oldTemporary / databaseCopyID));
  std::vector<std::string> waiting;
  for (const auto& entry : fs::directory_iterator(journal)) waiting.push_back(entry.path().filename().string());
  EXPECT_EQ(waiting, std::vector<std::string>{playCopy.filename().string().substr(15)});
  settleUnfinishedCopies(journal);
  fs::rename(scratch.path() / "drive-away", drive);
  settleUnfinishedCopies(journal);
  EXPECT_FALSE(fs::exists(playCopy));
  EXPECT_TRUE(fs::is_empty(journal));
  for (const fs::path& decoy : {drive / "saves" / (".tessaria-play-" + users), drive / "saves" / "World",
                                oldTemporary / users}) {
    EXPECT_EQ(TestingSupport::readWholeFile(decoy / "level.dat"), "mine") << decoy;
  }
}

// Copies of killed runs inside worlds (a Java job's pack staged or moved aside, a Bedrock job's
// staged pack) and a stage beside them: each goes only by a way from the world's folder (or the
// folder it was made in) that holds no link, and only while the world's lock can be taken. A
// folder that a link on the way leads outside, with the user's file in it, stays; so does one in
// a world that another process holds open, until it lets go.
TEST(UnfinishedCopiesTest, FoldersInWorldsGoOnlyByAWayWithoutLinksAndUnderTheWorldsLock) {
  TestingSupport::ScratchFolder scratch("unfinished-copies-worlds");
  const fs::path journal = scratch.path() / "journal";
  const fs::path saves = scratch.path() / "saves";
  const fs::path outside = scratch.path() / "outside";
  const auto id = [](int n) { return "0F0E0D0C-0000-4000-8000-00000000000" + std::to_string(n); };
  const auto javaWorld = [&](const std::string& name) {
    scratch.write("saves/" + name + "/level.dat", "world");
    return scratch.write("saves/" + name + "/session.lock", "");
  };
  const auto bedrockWorld = [&](const std::string& name) {
    scratch.write("saves/" + name + "/level.dat", "world");
    fs::create_directories(saves / name / "behavior_packs");
    return scratch.write("saves/" + name + "/db/LOCK", "");
  };
  javaWorld("Java");
  bedrockWorld("Bedrock");
  const fs::path javaLock = javaWorld("Open Java");
  const fs::path bedrockLock = bedrockWorld("Open Bedrock");
  bedrockWorld("Linked Packs");
  fs::remove(saves / "Linked Packs" / "behavior_packs");
  scratch.write("outside/target.txt", "mine");
  for (const char* folder : {"folder", "packs", "backups", "world"}) fs::create_directories(outside / folder);
  scratch.write("outside/world/session.lock", "");
  fs::create_symlink(outside / "folder", saves / "Java" / "dirlink");
  fs::create_symlink(outside / "packs", saves / "Linked Packs" / "behavior_packs");
  fs::create_symlink(outside / "backups", saves / "Tessaria Backups");
  fs::create_symlink(outside / "world", saves / "Linked World");

  // Each run is killed with its folder made and the user's file (or a link out) in it.
  const auto killedWith = [&](const fs::path& folder) {
    TestingSupport::answerOfChild([&] {
      const JournaledCopyFolder copy(folder, journal);
      std::ofstream(copy.path() / "keep.txt") << "copy";
      fs::create_symlink(outside / "target.txt", copy.path() / "link");
      ::_exit(0);
      return std::string();
    });
    EXPECT_TRUE(fs::exists(folder / "keep.txt")) << folder;
    return folder;
  };
  const fs::path throughLinks[] = {
      killedWith(saves / "Java" / "dirlink" / (".tessaria-undo-" + id(1))),
      killedWith(saves / "Linked Packs" / "behavior_packs" / (".tessaria-" + id(2))),
      killedWith(saves / "Tessaria Backups" / (".stage-" + id(3))),
      killedWith(saves / "Linked World" / (".tessaria-undo-" + id(4))),
  };
  const fs::path inOpenWorlds[] = {
      killedWith(saves / "Open Java" / (".tessaria-undo-" + id(5))),
      killedWith(saves / "Open Bedrock" / "behavior_packs" / (".tessaria-" + id(6))),
  };
  const fs::path ours[] = {
      killedWith(saves / "Java" / (".tessaria-undo-" + id(7))),
      killedWith(saves / "Bedrock" / "behavior_packs" / (".tessaria-" + id(8))),
  };
  {
    const TestingSupport::LockHeldElsewhere java(javaLock);
    const TestingSupport::LockHeldElsewhere bedrock(bedrockLock);
    ASSERT_TRUE(java.held() && bedrock.held());
    settleUnfinishedCopies(journal);
    for (const fs::path& folder : inOpenWorlds) {
      EXPECT_EQ(TestingSupport::readWholeFile(folder / "keep.txt"), "copy") << folder;
    }
  }
  for (const fs::path& folder : ours) EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
  settleUnfinishedCopies(journal);
  for (const fs::path& folder : inOpenWorlds) EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
  for (const fs::path& folder : throughLinks) {
    EXPECT_EQ(TestingSupport::readWholeFile(folder / "keep.txt"), "copy") << folder;
    EXPECT_TRUE(fs::exists(journal / folder.filename().string().substr(folder.filename().string().size() - 36)))
        << folder;
  }
  EXPECT_EQ(TestingSupport::readWholeFile(outside / "target.txt"), "mine");
}

}  // namespace
}  // namespace Tessaria
