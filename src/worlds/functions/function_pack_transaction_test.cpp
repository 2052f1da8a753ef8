/*
 * Runs real installs in a scratch world and compares snapshots of the pack folder taken before and
 * after. The fixture seeds an existing pack file by file and calls installPack with constant
 * metadata; the tests then check the resulting contents, the refusals and that no staging folder
 * is left. One test forks installers and kills them after growing delays to probe the final
 * exchange. The last group covers function names that collide with parts of an earlier install.
 */
#include "worlds/functions/function_pack_transaction.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "nbt/java_nbt.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
namespace tx = JavaFunctionPackTransaction;
using McFunctionExporter::ExportedFile;
using TestingSupport::ScratchFolder;

constexpr std::string_view functionDir = "data/tessaria/function";

ExportedFile file(std::string name, std::string contents) {
  // installPack reads only the name and the contents, so the two trailing values have no effect on
  // these tests.
  return ExportedFile{std::move(name), std::move(contents), 1, 1};
}

// Every regular file below the folder, by relative path, with its contents; links by target.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> items;
  // A missing folder gives an empty map. Empty folders leave no trace in a snapshot either, so a
  // test that cares about one has to check it separately.
  if (!fs::exists(folder)) return items;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    // Not fs::relative, which resolves links.
    const std::string relative = it->path().lexically_relative(folder).string();
    // Links are tested first because is_regular_file follows them and would record a link to a
    // file as that file's contents.
    if (it->is_symlink()) {
      items[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      items[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return items;
}

// Matches by prefix, since the rest of the name is random for each install.
bool hasStagingFolder(const fs::path& datapacks) {
  for (const auto& entry : fs::directory_iterator(datapacks)) {
    if (entry.path().filename().string().starts_with(tx::stagingPrefix)) return true;
  }
  return false;
}

// Shared world for the tests; googletest builds a new instance for each one. The paths derive from
// one another, so `folder`, `datapacks` and `pack` must stay declared in this order.
class FunctionPackTransactionTest : public ::testing::Test {
 protected:
  ScratchFolder folder{"function-pack"};
  fs::path datapacks = folder.path() / "world" / "datapacks";
  fs::path pack = datapacks / "Tessaria Functions";

  std::int64_t install(bool deleteExisting, std::string_view name,
                       const std::vector<ExportedFile>& files,
                       const std::vector<McFunctionExporter::PackFile>& tags = {}) {
    // The metadata is the constant "{}", so a seeded "pack.mcmeta" holding "old" shows whether an
    // install reached the live pack.
    return tx::installPack(pack, "{}", tags, deleteExisting, functionDir, name, files);
  }
  void seed(const std::string& relative, std::string_view contents) {
    // The pack path is turned into one relative to the scratch folder, with `relative` appended
    // below it.
    folder.write(fs::relative(pack, folder.path()) / relative, contents);
  }
};

TEST_F(FunctionPackTransactionTest, AWorldWithoutThePackGetsANewOne) {
  for (const bool deleteExisting : {false, true}) {
    // Clears the result of the previous round, so that the deleting install also starts without a
    // pack. It then finds an empty function folder and reports 0.
    fs::remove_all(folder.path() / "world");
    EXPECT_EQ(install(deleteExisting, "house", {file("house.mcfunction", "say hi\n")}), 0);
    EXPECT_EQ(snapshot(pack), (std::map<std::string, std::string>{
                                  {"pack.mcmeta", "{}"},
                                  {"data/tessaria/function/house.mcfunction", "say hi\n"}}));
    EXPECT_FALSE(hasStagingFolder(datapacks));
  }
}

TEST_F(FunctionPackTransactionTest, DeletingRemovesOnlyTopLevelRegularFunctionFiles) {
  seed("data/tessaria/function/castle.mcfunction", "a");
  seed("data/tessaria/function/OLD.MCFUNCTION", "b");
  seed("data/tessaria/function/notes.txt", "c");
  seed("data/tessaria/function/sub/x.mcfunction", "d");
  seed("data/tessaria/function/.hidden.mcfunction", "e");
  // The target is relative to the link's own folder, and the name has the right extension, so only
  // the link's kind keeps it from being removed.
  fs::create_symlink("notes.txt", pack / functionDir / "link.mcfunction");

  // The two are castle.mcfunction and OLD.MCFUNCTION. house.mcfunction is written after the
  // removal and is not counted.
  EXPECT_EQ(install(true, "house", {file("house.mcfunction", "new")}), 2);
  const auto after = snapshot(pack);
  EXPECT_FALSE(after.contains("data/tessaria/function/castle.mcfunction"));
  EXPECT_FALSE(after.contains("data/tessaria/function/OLD.MCFUNCTION"));
  for (const char* kept : {"notes.txt", "sub/x.mcfunction", ".hidden.mcfunction", "link.mcfunction",
                           "house.mcfunction"}) {
    EXPECT_TRUE(after.contains(std::string(functionDir) + "/" + kept)) << kept;
  }
}

TEST_F(FunctionPackTransactionTest, KeepingEarlierFunctionsReplacesOnlyTheSameNames) {
  seed("data/tessaria/function/tower.mcfunction", "tower");
  seed("data/tessaria/function/house.part.001.mcfunction", "old 1");
  seed("data/tessaria/function/house.part.003.mcfunction", "old 3");
  seed("data/tessaria/tags/block/frame_support.json", "old tag");

  // Part 003 has no counterpart in the new files and still stays: without deletion, only equal
  // names are overwritten. "house" contains no "_part_", so the freeing of a legacy name returns
  // at once.
  EXPECT_EQ(install(false, "house", {file("house.part.001.mcfunction", "new 1")}), 0);
  const auto after = snapshot(pack);
  EXPECT_EQ(after.at("data/tessaria/function/tower.mcfunction"), "tower");
  EXPECT_EQ(after.at("data/tessaria/function/house.part.001.mcfunction"), "new 1");
  EXPECT_EQ(after.at("data/tessaria/function/house.part.003.mcfunction"), "old 3");
  EXPECT_EQ(after.at("data/tessaria/tags/block/frame_support.json"), "old tag");
}

TEST_F(FunctionPackTransactionTest, RefusesPathsThatLeaveTheirFolder) {
  for (const char* path : {"", "/a", "a/", "a//b", "a/../b", "./a", "a/."}) {
    EXPECT_THROW(tx::pathComponents(path), tx::InvalidNameError) << path;
  }
  // The explicit length is needed, as a view built from the bare literal would end before the NUL.
  EXPECT_THROW(tx::pathComponents(std::string_view("a\0b", 3)), tx::InvalidNameError);
  EXPECT_EQ(tx::pathComponents("data/tessaria/function"),
            (std::vector<std::string>{"data", "tessaria", "function"}));
}

TEST_F(FunctionPackTransactionTest, NeverWritesThroughALinkOrIntoAFolder) {
  const fs::path outside = folder.path() / "outside";
  fs::create_directories(outside);
  seed("pack.mcmeta", "old");
  // The copy keeps "data" as a link, so the first folder check of house.mcfunction refuses it. By
  // then the staged pack.mcmeta is already "{}", while the live one must still read "old".
  fs::create_directory_symlink(outside, pack / "data");
  const auto before = snapshot(pack);
  EXPECT_THROW(install(false, "house", {file("house.mcfunction", "x")}), tx::InvalidNameError);
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(snapshot(pack), before);
  EXPECT_FALSE(hasStagingFolder(datapacks));

  // The pack folder itself a file.
  fs::remove_all(pack);
  folder.write(fs::relative(pack, folder.path()), "a file");
  // Refused by the kind check on the pack path, before a staging folder is created.
  EXPECT_THROW(install(false, "house", {file("house.mcfunction", "x")}), tx::InvalidNameError);
  EXPECT_FALSE(hasStagingFolder(datapacks));
}

TEST_F(FunctionPackTransactionTest, AFailureMidwayLeavesTheLivePackAsItWas) {
  seed("pack.mcmeta", "old");
  seed("data/tessaria/function/a.mcfunction", "old a");
  // The third of five files exists as a folder and cannot be written.
  fs::create_directories(pack / functionDir / "c.mcfunction");
  const auto before = snapshot(pack);
  EXPECT_THROW(install(false, "x",
                       {file("a.mcfunction", "1"), file("b.mcfunction", "2"),
                        file("c.mcfunction", "3"), file("d.mcfunction", "4"),
                        file("e.mcfunction", "5")}),
               tx::InvalidNameError);
  EXPECT_EQ(snapshot(pack), before);
  // Checked on its own because a snapshot omits empty folders.
  EXPECT_TRUE(fs::is_directory(pack / functionDir / "c.mcfunction"));
  EXPECT_FALSE(hasStagingFolder(datapacks));
}

// A process killed at any moment of an install leaves the complete old pack or the complete new
// one in place; at most a staging folder stays behind. The installer is killed after ever longer
// delays; the last round waits for it instead, so that a machine too busy to finish an install in
// the earlier rounds still sees one end (with the new pack in place).
TEST_F(FunctionPackTransactionTest, AKilledInstallLeavesTheOldPackOrTheNewOne) {
  std::vector<ExportedFile> oldFiles;
  std::vector<ExportedFile> newFiles;
  // Many files make the install take longer, which gives the early kills a chance to land before
  // the exchange.
  for (int i = 0; i < 300; ++i) {
    oldFiles.push_back(file("f" + std::to_string(i) + ".mcfunction", "old"));
    newFiles.push_back(file("f" + std::to_string(i) + ".mcfunction", "new"));
  }
  install(false, "f", oldFiles);
  const auto oldPack = snapshot(pack);
  std::map<std::string, std::string> newPack = oldPack;
  // Both packs hold the same paths and the same metadata; only the function contents differ, so a
  // mixture would equal neither map.
  for (auto& [path, contents] : newPack) {
    if (path != "pack.mcmeta") contents = "new";
  }
  constexpr int lastDelayMicroseconds = 4'000'000;
  bool sawNew = false;
  // Delays double from 500 µs: the 13th round kills after 2,048,000 µs, and the 14th, at 4,096,000
  // µs, passes the limit and waits. Staging folders left by killed rounds do not disturb later
  // ones, which use new names.
  for (int delayMicroseconds = 500; !sawNew; delayMicroseconds *= 2) {
    const bool waitsForTheEnd = delayMicroseconds >= lastDelayMicroseconds;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on both routes. Returning would carry on with the test in
    // a second process, and a normal exit would run exit handlers and flush output buffers copied
    // from the parent.
    if (child == 0) {
      try {
        install(false, "f", newFiles);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    if (!waitsForTheEnd) {
      std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
      // A child that has already ended stays unreaped until waitpid: the signal reaches no other.
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // True also in a killing round if the child finished before the signal. Such an exit has to be
    // a success, and the new pack has to be in place.
    const bool ended = WIFEXITED(status);
    ASSERT_TRUE(ended || !waitsForTheEnd) << "the installer died of signal " << WTERMSIG(status);
    ASSERT_TRUE(!ended || WEXITSTATUS(status) == 0) << "the install failed";
    const auto now = snapshot(pack);
    // A kill between the exchange and the clean-up counts as the new pack, since the snapshot
    // looks only inside the pack folder.
    ASSERT_TRUE(now == oldPack || now == newPack) << "after " << delayMicroseconds << " µs";
    sawNew = now == newPack;
    // An install that ended by itself has put the new pack in place.
    ASSERT_TRUE(sawNew || !ended) << "after " << delayMicroseconds << " µs";
  }
}

// Adds nothing to the fixture; it gives the tests on part names a suite of their own.
class LegacyPartNameTest : public FunctionPackTransactionTest {};

TEST_F(LegacyPartNameTest, OurEntryFileHandsThePartNameOver) {
  seed("data/tessaria/function/house.mcfunction",
       "# Tessaria\n# Run with: /function tessaria:house\nfunction tessaria:house_part_001\n");
  seed("data/tessaria/function/house_part_001.mcfunction", "old part");
  // "house_part_001" splits into "house" and "001". The entry file carries both header lines and
  // calls that name, so the old part moves to house.part.001 before the new function takes the
  // freed name. The entry's final newline must survive the rewrite.
  install(false, "house_part_001", {file("house_part_001.mcfunction", "new function")});
  const auto after = snapshot(pack);
  EXPECT_EQ(after.at("data/tessaria/function/house.part.001.mcfunction"), "old part");
  EXPECT_EQ(after.at("data/tessaria/function/house.mcfunction"),
            "# Tessaria\n# Run with: /function tessaria:house\nfunction tessaria:house.part.001\n");
  EXPECT_EQ(after.at("data/tessaria/function/house_part_001.mcfunction"), "new function");
}

TEST_F(LegacyPartNameTest, AForeignEntryFileRefusesTheName) {
  // The first line is not the expected header, so the call in the second line leads to a refusal
  // before the part is moved.
  seed("data/tessaria/function/house.mcfunction", "# mine\nfunction tessaria:house_part_001\n");
  const auto before = snapshot(pack);
  try {
    install(false, "house_part_001", {file("house_part_001.mcfunction", "x")});
    FAIL() << "installed";
  } catch (const MinecraftNBTError& error) {
    EXPECT_EQ(error.errorDescription("de"),
              "Die vorhandene Funktion house verwendet house_part_001. Bitte wähle einen anderen "
              "Modellnamen.");
    EXPECT_EQ(error.errorDescription("en"),
              "The existing function house uses house_part_001. Choose a different model name.");
  }
  EXPECT_EQ(snapshot(pack), before);
}

TEST_F(LegacyPartNameTest, OnlyThreeOrMoreDigitsCountAsAPartName) {
  // The entry lacks the header and calls all three names, so a name wrongly taken for a part would
  // be refused. "01" is too short, "0a1" contains a letter and the last suffix is empty.
  const std::string entry = "# other\nfunction tessaria:house_part_01\nfunction tessaria:"
                            "house_part_0a1\nfunction tessaria:house_part_\n";
  seed("data/tessaria/function/house.mcfunction", entry);
  for (const char* name : {"house_part_01", "house_part_0a1", "house_part_"}) {
    EXPECT_NO_THROW(install(false, name, {file(std::string(name) + ".mcfunction", "x")})) << name;
    EXPECT_EQ(snapshot(pack).at("data/tessaria/function/house.mcfunction"), entry);
  }
  // The counterpart: four digits do count, and the same kind of foreign entry now causes the
  // refusal.
  seed("data/tessaria/function/house.mcfunction", "# other\nfunction tessaria:house_part_0001\n");
  EXPECT_THROW(install(false, "house_part_0001", {file("house_part_0001.mcfunction", "x")}),
               MinecraftNBTError);
}

}  // namespace
}  // namespace Tessaria
