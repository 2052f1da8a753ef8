#include "worlds/common/edit_destination.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/scoped_environment.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using namespace MinecraftWorldEditDestination;
using Case = MinecraftWorldError::Case;

std::string levelName(const fs::path& world) {
  const JavaNBTCompound root = readCompressedNBTFile(world / "level.dat");
  return std::string(*root.find("Data")->compoundValue()->stringValue("LevelName"));
}

class EditDestinationTest : public ::testing::Test {
 protected:
  ScratchFolder scratch{"edit-destination"};
  fs::path saves = scratch.path() / "saves";
  fs::path world = saves / "World";
  MinecraftWorldDescriptor descriptor;

  void SetUp() override {
    writeBytes(world / "level.dat", gzipNBT(levelData("World")));
    writeBytes(world / "session.lock", "lock");
    writeBytes(world / "region" / "r.0.0.mca", std::string(5000, 'r'));
    writeBytes(world / ".hidden", "h");
    descriptor.id = world.string();
    descriptor.displayName = "World";
    descriptor.folderURL = world;
    descriptor.levelDataURL = world / "level.dat";
    descriptor.iconURL = world / "icon.png";
  }
  std::vector<std::string> besideTheWorld() const { return sortedEntryNames(saves); }

  fs::path backupFolder() const { return saves / "Tessaria Backups" / worldFolderIdentity(world); }
  void markFirstJob(const Target& target) { writeBytes(*target.firstUseMarker, ""); }
};

TEST_F(EditDestinationTest, FirstJobRunsInAVerifiedPlayCopy) {
  const Target first = prepareTarget(descriptor, {});
  const fs::path backup = backupFolder();
  const auto record = MinecraftWorldEditDestinationRecord::fromJson(
      nlohmann::json::parse(readWholeFile(backup / "manifest.json")));
  EXPECT_EQ(record.label, "World (Tessaria)");
  EXPECT_EQ(record.files, digestWorldFolder(world, std::nullopt, "session.lock", "lock"));
  EXPECT_EQ(record.files.at(".hidden").size(), 64U);
  EXPECT_EQ(record.files.at("region"), "directory");
  const fs::path playCopy = saves / ("Tessaria-" + record.id);
  EXPECT_EQ(first.world.folderURL, playCopy);
  EXPECT_EQ(first.world.displayName, "World (Tessaria)");
  EXPECT_EQ(first.world.iconURL, playCopy / "icon.png");
  EXPECT_EQ(first.firstUseMarker, backup / "first-job");
  EXPECT_EQ(readWholeFile(playCopy / ".tessaria-play-copy"), worldFolderIdentity(world));
  EXPECT_EQ(levelName(playCopy), "World (Tessaria)");
  EXPECT_EQ(readWholeFile(playCopy / "region" / "r.0.0.mca"), std::string(5000, 'r'));
  EXPECT_EQ(levelName(world), "World");

  // Until the first job is queued, the play copy keeps receiving it.
  EXPECT_EQ(prepareTarget(descriptor, {}).firstUseMarker, first.firstUseMarker);
  markFirstJob(first);
  const auto before = besideTheWorld();
  const Target second = prepareTarget(descriptor, {});
  EXPECT_EQ(second.world, descriptor);
  EXPECT_EQ(second.firstUseMarker, std::nullopt);
  EXPECT_EQ(besideTheWorld(), before);

  // A renamed play copy is still found; a deleted one is made anew from the world.
  fs::rename(playCopy, saves / "My Copy");
  EXPECT_EQ(prepareTarget(descriptor, {}).firstUseMarker, std::nullopt);
  fs::remove_all(saves / "My Copy");
  const Target again = prepareTarget(descriptor, {});
  EXPECT_EQ(again.world.folderURL, playCopy);
  EXPECT_EQ(again.firstUseMarker, backup / "first-job");
  EXPECT_FALSE(fs::exists(backup / "first-job"));

  // Selecting the play copy: its backup must verify.
  MinecraftWorldDescriptor copy = again.world;
  EXPECT_EQ(prepareTarget(copy, {}).world, copy);
  writeBytes(backup / "world" / "region" / "r.0.0.mca", "changed");
  EXPECT_EQ(worldFailure([&] { prepareTarget(descriptor, {}); }),
            (WorldFailure{Case::worldWriteFailed, "worldSafety.damaged"}));
  fs::remove_all(backup);
  EXPECT_EQ(worldFailure([&] { prepareTarget(copy, {}); }),
            (WorldFailure{Case::worldWriteFailed, "worldSafety.damaged"}));
  EXPECT_FALSE(fs::exists(backup));
}

TEST_F(EditDestinationTest, RefusesWorldsThatCannotBeCopiedSafely) {
  const auto refusal = [&] { return worldFailure([&] { prepareTarget(descriptor, {}); }); };
  fs::create_symlink("/etc/hostname", world / "region" / "link");
  EXPECT_EQ(refusal(), (WorldFailure{Case::worldWriteFailed, "worldSafety.unsupportedFileAt"}));
  // The check before any copy finds it too, and names it.
  try {
    ensureCopyable(world);
    ADD_FAILURE() << "no refusal";
  } catch (const MinecraftWorldError& error) {
    EXPECT_EQ(error.errorDescription("en"),
              "Could not change the world: “region/link” in the world is no regular file or folder (a symbolic "
              "link stands there), so the world cannot be copied safely.");
  }
  fs::remove(world / "region" / "link");
  EXPECT_NO_THROW(ensureCopyable(world));
  EXPECT_EQ(besideTheWorld(), (std::vector<std::string>{"World"}));

  // A lock file past 4096 bytes is no lock file of the game.
  writeBytes(world / "session.lock", std::string(4097, 'x'));
  EXPECT_EQ(refusal(), malformedFailure(WorldFault::sessionLock));
  writeBytes(world / "session.lock", "");

  // A world the volume beside it cannot hold twice is refused before anything is copied.
  {
    const int fd = ::open((world / "region" / "huge.mca").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 42), 0);
    ::close(fd);
  }
  EXPECT_EQ(refusal(), (WorldFailure{Case::worldWriteFailed, "worldSafety.space"}));
  fs::remove(world / "region" / "huge.mca");
  EXPECT_EQ(besideTheWorld(), (std::vector<std::string>{"World"}));

  fs::remove(world / "level.dat");
  EXPECT_EQ(refusal(), malformedFailure(WorldFault::noLevelData));
  EXPECT_EQ(besideTheWorld(), (std::vector<std::string>{"World"}));

  writeBytes(world / "level.dat", gzipNBT(levelData("World")));
  {
    JavaWorldSessionLock held(world / "session.lock");
    EXPECT_EQ(refusal(), (WorldFailure{Case::worldWriteFailed, "worldError.java.busy"}));
  }
  EXPECT_EQ(besideTheWorld(), (std::vector<std::string>{"World"}));
  EXPECT_NO_THROW(prepareTarget(descriptor, {}));
}

TEST_F(EditDestinationTest, FailedPlayCopyKeepsTheBackup) {
  int calls = 0;
  const auto failSecond = [&] {
    if (++calls == 2) throw MinecraftWorldError::worldWriteFailed("settings.worldUndo.javaPending");
  };
  EXPECT_EQ(worldFailure([&] { prepareTarget(descriptor, failSecond); }),
            (WorldFailure{Case::worldWriteFailed, "settings.worldUndo.javaPending"}));
  EXPECT_EQ(besideTheWorld(), (std::vector<std::string>{"Tessaria Backups", "World"}));
  EXPECT_TRUE(fs::exists(backupFolder() / "manifest.json"));
  // The next preparation verifies the kept backup and makes only the play copy.
  calls = 0;
  const Target target = prepareTarget(descriptor, failSecond);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(target.world.folderURL, world);
}

TEST_F(EditDestinationTest, CheckpointCopiesKeepTheFirstOrigin) {
  fs::path copy;
  {
    JavaWorldSessionLock lock(world / "session.lock");
    copy = createJavaCopy(world, "World", MinecraftWorldDescriptor::Edition::java, lock, "en");
  }
  EXPECT_TRUE(fs::path(copy.filename()).string().starts_with("Tessaria-Backup-"));
  EXPECT_EQ(readWholeFile(copy / ".tessaria-backup-origin"), "World");
  EXPECT_EQ(readWholeFile(copy / ".tessaria-play-copy"), worldFolderIdentity(world));
  EXPECT_EQ(readWholeFile(copy / "session.lock"), "lock");
  EXPECT_TRUE(levelName(copy).starts_with("World (Backup "));
  fs::path second;
  {
    JavaWorldSessionLock lock(copy / "session.lock");
    second = createJavaCopy(copy, "Other", MinecraftWorldDescriptor::Edition::java, lock, "de");
  }
  EXPECT_EQ(readWholeFile(second / ".tessaria-backup-origin"), "World");
  // Named in the language the caller passes.
  EXPECT_TRUE(levelName(second).starts_with("World (Sicherung ")) << levelName(second);
  EXPECT_EQ(readWholeFile(second / ".tessaria-play-copy"), worldFolderIdentity(world));

  // A checkpoint copy carries the world's identity but is never taken for its play copy.
  const Target first = prepareTarget(descriptor, {});
  writeBytes(*first.firstUseMarker, "");
  fs::remove_all(first.world.folderURL);
  EXPECT_EQ(prepareTarget(descriptor, {}).firstUseMarker, first.firstUseMarker);
}

// The key a refused preparation of the world names, with its first text argument when it has one.
std::string refusalText(const MinecraftWorldDescriptor& world) {
  try {
    prepareTarget(world, {});
  } catch (const MinecraftWorldError& error) {
    std::string text = error.messageKey();
    const auto& message = std::get<LocalizedArgument>(error.arguments().front());
    if (!message.arguments.empty()) {
      if (const auto* folder = std::get_if<std::string>(&message.arguments.front()))
        text += " " + *folder;
    }
    return text;
  } catch (const std::exception& error) {
    return std::string("other: ") + error.what();
  }
  return "prepared";
}

TEST_F(EditDestinationTest, AFullDiskIsReportedAsSuchAndLeavesNothingBehind) {
  const auto before = folderContents(saves);
  // The copy's first file past 4 KiB meets the file size limit as it would a full disk.
  const std::string answer = answerOfChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    return refusalText(descriptor);
  });
  EXPECT_EQ(answer, "worldSafety.space");
  EXPECT_EQ(folderContents(saves), before);
}

TEST_F(EditDestinationTest, AFolderThatCannotBeWrittenIsNamed) {
  const auto before = folderContents(saves);
  std::string answer;
  if (::geteuid() != 0) {
    fs::permissions(saves, fs::perms::owner_write, fs::perm_options::remove);
    answer = refusalText(descriptor);
    fs::permissions(saves, fs::perms::owner_write, fs::perm_options::add);
  } else {
    // Permissions do not stop root: the world is handed to another user, who may write the world
    // but not the saves folder root keeps.
    constexpr uid_t nobody = 65534;
    fs::permissions(scratch.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(world)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chown(world.c_str(), nobody, nobody), 0);
    answer = answerOfChild([&] {
      if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) return std::string("no other user");
      return refusalText(descriptor);
    });
    if (answer == "no other user") GTEST_SKIP() << "running as root without a way to drop it";
  }
  EXPECT_EQ(answer, "worldSafety.readOnly " + saves.string());
  EXPECT_EQ(folderContents(saves), before);
}

// The application support folder of this test alone, so that no other test's edits settle its
// journal while it looks.
struct OwnSupportFolder {
  explicit OwnSupportFolder(const fs::path& folder) : data("XDG_DATA_HOME", folder.string()) {}
  TestingSupport::ScopedEnvironment data;
};

TEST_F(EditDestinationTest, CopiesLeftByAKilledRunAreSettledAndNothingElse) {
  const OwnSupportFolder support(scratch.path() / "data");
  const fs::path backups = saves / "Tessaria Backups";
  const std::vector<fs::path> left{backups / ".stage-0F0E0D0C-0000-4000-8000-00000000000A",
                                   saves / ".tessaria-play-0F0E0D0C-0000-4000-8000-00000000000B",
                                   saves / ".tessaria-checkpoint-0F0E0D0C-0000-4000-8000-00000000000C"};
  fs::create_directories(backups);
  // A run killed while its copies were being made: each entered in the journal, made, filled.
  ASSERT_EQ(answerOfChild([&] {
              for (const fs::path& folder : left) {
                auto* copy = new JournaledCopyFolder(folder, unfinishedCopiesJournal());
                writeBytes(copy->path() / "level.dat", "copied");
              }
              ::kill(::getpid(), SIGKILL);
              return std::string("alive");
            }),
            "child failed");
  for (const fs::path& folder : left) ASSERT_TRUE(fs::exists(folder / "level.dat")) << folder;
  // Folders of the same names the journal does not list, and a copy still being made, stay.
  const fs::path unlisted = saves / ".tessaria-play-0F0E0D0C-0000-4000-8000-00000000000D";
  writeBytes(unlisted / "level.dat", "not ours");
  writeBytes(saves / "Tessaria-Backup-0F0E0D0C-0000-4000-8000-00000000000E" / "level.dat", "kept");
  const JournaledCopyFolder running(saves / ".tessaria-play-0F0E0D0C-0000-4000-8000-00000000000F",
                                    unfinishedCopiesJournal());
  // An entry that names a folder of another name settles nothing but itself.
  writeBytes(unfinishedCopiesJournal() / "0F0E0D0C-0000-4000-8000-000000000010", world.string());

  // The next edit settles them.
  prepareTarget(descriptor, {});
  for (const fs::path& folder : left) EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_TRUE(fs::exists(unlisted / "level.dat"));
  EXPECT_TRUE(fs::exists(saves / "Tessaria-Backup-0F0E0D0C-0000-4000-8000-00000000000E"));
  EXPECT_TRUE(fs::is_directory(running.path()));
  EXPECT_TRUE(fs::exists(world / "level.dat"));
  EXPECT_FALSE(fs::exists(unfinishedCopiesJournal() / "0F0E0D0C-0000-4000-8000-000000000010"));
  // What the edit made itself is in place and none of its own temporary folders is left.
  for (const auto& name : besideTheWorld()) {
    EXPECT_TRUE(name == "World" || name == "Tessaria Backups" || name.starts_with("Tessaria-") ||
                name == unlisted.filename() || name == running.path().filename())
        << name;
  }
}

// The journal of unfinished copies lives in the application support folder, not beside the world:
// when it cannot be written, that folder is named, not the saves folder, which can be.
TEST_F(EditDestinationTest, AJournalThatCannotBeWrittenIsNamed) {
  const fs::path data = scratch.path() / "data";
  const OwnSupportFolder support(data);
  const std::string journal = unfinishedCopiesJournal().string();
  const auto before = folderContents(saves);

  // The support folder's place taken by a file: nothing can be made below it, for root neither.
  writeBytes(data / "tessaria", "not a folder");
  EXPECT_EQ(refusalText(descriptor), "worldSafety.readOnly " + journal);
  EXPECT_EQ(folderContents(saves), before);
  fs::remove(data / "tessaria");

  // A support folder without write permission.
  fs::create_directories(data / "tessaria");
  std::string answer;
  if (::geteuid() != 0) {
    fs::permissions(data / "tessaria", fs::perms::owner_write, fs::perm_options::remove);
    answer = refusalText(descriptor);
    fs::permissions(data / "tessaria", fs::perms::owner_write, fs::perm_options::add);
  } else {
    // Permissions do not stop root: the world and its saves folder are handed to another user,
    // who may write them but not the support folder root keeps.
    constexpr uid_t nobody = 65534;
    fs::permissions(scratch.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    ASSERT_EQ(::chown(saves.c_str(), nobody, nobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(saves)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    }
    answer = answerOfChild([&] {
      if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) return std::string("no other user");
      return refusalText(descriptor);
    });
    if (answer == "no other user") GTEST_SKIP() << "running as root without a way to drop it";
  }
  EXPECT_EQ(answer, "worldSafety.readOnly " + journal);
  EXPECT_EQ(folderContents(saves), before);
}

// The first preparation killed at many points while it copies: the next one leaves beside the
// world only whole copies and none of the killed runs' temporary folders.
TEST_F(EditDestinationTest, KilledPreparationsLeaveOnlyWholeCopiesAfterTheNext) {
  writeBytes(world / "region" / "r.1.0.mca", std::string(std::size_t{4} << 20, 'q'));
  const auto started = std::chrono::steady_clock::now();
  prepareTarget(descriptor, {});
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - started)
                         .count();
  for (int point = 1; point <= 12; ++point) {
    SCOPED_TRACE(point);
    for (const std::string& name : besideTheWorld()) {
      if (name != "World") fs::remove_all(saves / name);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        prepareTarget(descriptor, {});
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(whole * point / 12));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const Target target = prepareTarget(descriptor, {});
    for (const std::string& name : besideTheWorld()) {
      EXPECT_TRUE(name == "World" || name == "Tessaria Backups" ||
                  name == target.world.folderURL.filename())
          << name;
    }
    EXPECT_EQ(sortedEntryNames(saves / "Tessaria Backups"),
              (std::vector<std::string>{worldFolderIdentity(world)}));
  }
}

TEST(WorldIdentityTest, UsableIdentities) {
  const struct {
    std::string identity;
    bool usable;
  } cases[] = {
      {"abc-123", true},
      {std::string(149, 'a'), true},
      {std::string(150, 'a'), false},
      {"", false},
      {"a/b", false},
      {"a..b", false},
      {"weiß-Ä", true},
      {"a b", false},
      {"\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isUsableWorldIdentity(c.identity), c.usable) << c.identity;
}

}  // namespace
}  // namespace Tessaria
