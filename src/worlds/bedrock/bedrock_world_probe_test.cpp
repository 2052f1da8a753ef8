/*
 * Runs the folder scans and the bookmark functions on real folders inside a scratch directory,
 * with the bookmarks in a defaults file beside them. The fixture builds minimal worlds, the tests
 * add decoys, pipes, links or damaged entries, and the results are compared as names, paths and
 * English messages. The last test needs no folders and checks the ordering functions directly.
 */
#include "worlds/bedrock/bedrock_world_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/user_defaults.hpp"
#include "support/named_pipes.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_folder_access.hpp"
#include "worlds/bedrock/world_orderings.hpp"

namespace Tessaria::MinecraftBedrockWorldFolderProbe {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty scratch folder and its own defaults, so bookmarks saved by one test are
// not seen by another. world() writes just enough for isWorldFolder to accept the folder, plus a
// name file.
class BedrockWorldFolders : public ::testing::Test {
 protected:
  // games/com.mojang/minecraftWorlds/<world>/{db/, level.dat, levelname.txt}
  fs::path world(const std::string& folderName, const std::string& levelName) {
    const fs::path folder = worldsFolder() / folderName;
    fs::create_directories(folder / "db");
    std::ofstream(folder / "level.dat") << "x";
    std::ofstream(folder / "levelname.txt") << levelName;
    return folder;
  }
  fs::path worldsFolder() const { return scratch.path() / "games" / "com.mojang" / "minecraftWorlds"; }

  // Must stay before `defaults`, whose file lies inside it: members are initialised in order of
  // declaration and destroyed in reverse.
  TestingSupport::ScratchFolder scratch{"bedrock-worlds"};
  UserDefaults defaults{scratch.path() / "defaults.json"};
};

// Two real worlds stand beside three decoys, each failing one condition: a hidden name, no "db",
// and a "db" that is a file.
TEST_F(BedrockWorldFolders, ChoosingTheGameFoldersFindsTheWorlds) {
  const fs::path castle = world("abc=", "  Castle \n");
  world("def=", " \r\n");
  fs::create_directories(worldsFolder() / ".hidden" / "db");
  std::ofstream(worldsFolder() / ".hidden" / "level.dat") << "x";
  fs::create_directories(worldsFolder() / "nodb");
  std::ofstream(worldsFolder() / "nodb" / "level.dat") << "x";
  fs::create_directories(worldsFolder() / "filedb");
  std::ofstream(worldsFolder() / "filedb" / "db") << "x";
  std::ofstream(worldsFolder() / "filedb" / "level.dat") << "x";

  // The first choice reaches the root as its direct child, the second through games/com.mojang;
  // both must end at the same worlds folder.
  for (const fs::path& chosen : {scratch.path() / "games" / "com.mojang", scratch.path()}) {
    const Result result = scanSelectedFolder(chosen, defaults);
    ASSERT_EQ(result.worlds.size(), 2u) << chosen;
    std::vector<std::string> names;
    for (const auto& w : result.worlds) names.push_back(w.displayName);
    // The scan orders by date, which folders made in quick succession do not settle, so the names
    // are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Castle", "def="})) << "blank names fall back";
    EXPECT_EQ(result.scannedRoots, (std::vector<std::string>{chosen.string(), worldsFolder().string()}));
    EXPECT_EQ(result.messageText("en"), "Folder access saved");
  }
  // Both chosen folders are saved by now and both hold the castle; the longer path is the one
  // given.
  EXPECT_EQ(scopedFolderURL(castle, defaults), scratch.path() / "games" / "com.mojang");

  // "games" lies between the two supported starting points: it has no child minecraftWorlds and no
  // games/com.mojang below it. The message then has two lines.
  const Result games = scanSelectedFolder(scratch.path() / "games", defaults);
  EXPECT_TRUE(games.worlds.empty());
  EXPECT_EQ(games.messageText("en"),
            "Selected: games\nChoose a Minecraft world, the Java saves folder, or the Bedrock "
            "minecraftWorlds folder.");
  EXPECT_EQ(games.scannedRoots, std::vector<std::string>{(scratch.path() / "games").string()});
}

// A named pipe where the scan reads a file (the name, an icon) costs that file only: the world is
// listed under its folder's name without waiting for a writer, and the other worlds as well.
TEST_F(BedrockWorldFolders, NamedPipesInAWorldFolderNeitherStallNorHideTheWorlds) {
  const fs::path piped = world("pipe=", "");
  // world() has already written a regular file here, which must go before a pipe can take its
  // name.
  fs::remove(piped / "levelname.txt");
  ASSERT_TRUE(TestingSupport::makeNamedPipe(piped / "levelname.txt"));
  ASSERT_TRUE(TestingSupport::makeNamedPipe(piped / "world_icon.jpeg"));
  world("tower=", "Tower");
  std::vector<MinecraftWorldDescriptor> found;
  EXPECT_TRUE(TestingSupport::finishesPromptly([&] { found = worlds(worldsFolder()); },
                                                {piped / "levelname.txt", piped / "world_icon.jpeg"}));
  std::vector<std::string> names;
  for (const auto& w : found) {
    names.push_back(w.displayName);
    // The pipe is the only icon candidate in "pipe=", and "tower=" has none, so neither world may
    // report an icon.
    EXPECT_FALSE(w.iconURL) << w.displayName;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Tower", "pipe="}));
}

// Covers a scan without bookmarks, a root without worlds, and one world reached through two
// bookmarks.
TEST_F(BedrockWorldFolders, SavedFoldersAreScannedOnceEach) {
  EXPECT_FALSE(scan(defaults).has_value()) << "nothing saved: no result at all";
  const fs::path castle = world("abc=", "Castle");
  // A folder named minecraftWorlds is its own root even while empty.
  fs::create_directories(scratch.path() / "empty" / "minecraftWorlds");
  const Result empty = scanSelectedFolder(scratch.path() / "empty" / "minecraftWorlds", defaults);
  EXPECT_EQ(empty.messageText("en"), "No Bedrock worlds found.");
  // The chosen folder and its root are the same path here, and scanSelectedFolder lists both
  // without merging them.
  EXPECT_EQ(empty.scannedRoots.size(), 2u);

  ASSERT_TRUE(saveBookmark(castle, false, defaults));  // the world itself
  ASSERT_TRUE(saveBookmark(scratch.path(), false, defaults));  // and a folder above it
  const std::optional<Result> result = scan(defaults);
  ASSERT_TRUE(result.has_value());
  // Both bookmarks lead to the same folder path and therefore the same id, so the map in scan
  // keeps one entry.
  ASSERT_EQ(result->worlds.size(), 1u) << "one world reached twice is listed once";
  EXPECT_EQ(result->worlds.front().id, castle.string());
  EXPECT_EQ(result->messageText("en"), "Saved folder access");
}

// A stored entry of the wrong shape must be skipped with one log line, without hiding the good
// entry or being lost at the next save.
TEST_F(BedrockWorldFolders, ADamagedBookmarkCostsOnlyItself) {
  const fs::path castle = world("abc=", "Castle");
  ASSERT_TRUE(saveBookmark(worldsFolder(), false, defaults));
  nlohmann::json stored = *defaults.value(savedFolderBookmarksKey);
  stored["/broken"] = "not a bookmark";
  defaults.set(savedFolderBookmarksKey, stored);
  std::vector<std::string> logged;
  setLogSink([&](LogLevel, std::string_view message) { logged.emplace_back(message); });
  const auto bookmarks = savedBookmarks(defaults);
  // The sink refers to the local `logged`, so it is taken out before later calls can log and
  // before the vector is destroyed.
  setLogSink(nullptr);
  EXPECT_EQ(bookmarks.size(), 1u);
  EXPECT_TRUE(bookmarks.contains(standardizedPath(worldsFolder()).string()));
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_EQ(scopedFolderURL(castle, defaults), worldsFolder());

  // A later save keeps the good entry and leaves the damaged one as it was.
  ASSERT_TRUE(saveBookmark(scratch.path(), false, defaults));
  const nlohmann::json after = *defaults.value(savedFolderBookmarksKey);
  // The three entries are the worlds folder, the damaged one and the scratch folder just saved.
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(after["/broken"], "not a bookmark");
}

// The single selected bookmark has a defaults key of its own. savedBookmarks must list it under
// "legacy", and saving other folders must not drop it.
TEST_F(BedrockWorldFolders, TheSelectedBookmarkJoinsAsLegacyUntilSaved) {
  world("abc=", "Castle");
  const FolderBookmark selected = *makeFolderBookmark(worldsFolder());
  defaults.set(selectedFolderBookmarkKey, {{"path", selected.path.string()},
                                           {"device", selected.device},
                                           {"inode", selected.inode}});
  auto bookmarks = savedBookmarks(defaults);
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_TRUE(bookmarks.contains("legacy"));
  ASSERT_TRUE(saveBookmark(scratch.path(), false, defaults));
  // Saving the same folder again must replace its entry: "legacy" plus one path makes two, not
  // three.
  ASSERT_TRUE(saveBookmark(scratch.path(), false, defaults));
  bookmarks = savedBookmarks(defaults);
  EXPECT_EQ(bookmarks.size(), 2u) << "legacy and the folder saved twice";
  EXPECT_TRUE(bookmarks.contains("legacy"));
}

// "/A/BC" begins with the text "/A/B" but is not below it, so a plain prefix comparison would
// choose the wrong bookmark here.
TEST_F(BedrockWorldFolders, BookmarksMatchByWholePathComponents) {
  const fs::path a = scratch.path() / "A";
  const fs::path b = a / "B";
  fs::create_directories(b / "world");
  fs::create_directories(a / "BC" / "world");
  ASSERT_TRUE(saveBookmark(a, false, defaults));
  ASSERT_TRUE(saveBookmark(b, false, defaults));
  EXPECT_EQ(scopedFolderURL(b / "world", defaults), b) << "the longer bookmark first";
  EXPECT_EQ(scopedFolderURL(b, defaults), b);
  EXPECT_EQ(scopedFolderURL(a / "BC" / "world", defaults), a) << "/A/B does not hold /A/BC";
  const fs::path elsewhere = scratch.path() / "elsewhere";
  // Without a bookmark that holds it, the folder comes back unchanged.
  EXPECT_EQ(scopedFolderURL(elsewhere, defaults), elsewhere);
  EXPECT_FALSE(containsFolder("/A/B", "/A/BC/world"));
  // A folder holds itself, and a trailing slash makes no difference.
  EXPECT_TRUE(containsFolder("/A/B", "/A/B/"));
}

// The drafts of first-use markers that killed first jobs left in the backups beside the worlds go
// with the scan, of the worlds root or of one world, and nothing else there: not the user's files
// of like names, not a draft that a link of the backup's name leads to.
TEST_F(BedrockWorldFolders, AScanRemovesTheDraftsOfKilledFirstJobs) {
  const fs::path castle = world("abc=", "Castle");
  const fs::path backups = worldsFolder() / "Tessaria Backups";
  const std::string draft = ".first-job-0F0E0D0C-0000-4000-8000-0000000000CC";
  // The draft's name already starts with a dot, so this one starts with two: "..first-job-".
  const std::string killedWrite = "." + draft + ".tmp-0123456789abcdef";
  // Near misses of the names to be removed: without the leading dot, with words in place of the
  // id, and with "notes" after ".tmp-".
  const std::vector<std::string> users{"first-job", "first-job-notes.txt", ".first-job-notes",
                                       "." + draft + ".tmp-notes"};
  const fs::path outside = scratch.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / draft) << "";
  fs::create_directories(backups);
  // The link stands where a backup folder would, and its target holds a draft of the right name;
  // following it would delete a file outside the backups.
  fs::create_symlink(outside, backups / "linked");
  const auto names = [](const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Passing the castle itself makes worlds() look beside it, in its parent, so both rounds must
  // clean the same backups. The drafts are written anew each round because the first one removes
  // them.
  for (const fs::path& root : {worldsFolder(), castle}) {
    for (const char* backup : {"one", "two"}) {
      fs::create_directories(backups / backup);
      for (const std::string& name : users) std::ofstream(backups / backup / name) << "mine";
      for (const std::string& name : {draft, killedWrite}) std::ofstream(backups / backup / name) << "";
    }
    // "Tessaria Backups" is also a child of the worlds folder, but without a "db" it is not
    // counted as a world.
    EXPECT_EQ(worlds(root).size(), 1u) << root;
    std::vector<std::string> kept = users;
    std::sort(kept.begin(), kept.end());
    for (const char* backup : {"one", "two"}) {
      EXPECT_EQ(names(backups / backup), kept) << root << " " << backup;
    }
    EXPECT_TRUE(fs::exists(outside / draft)) << root;
  }
}

// Checks the comparison functions alone, with ids and dates chosen so that each rule decides the
// result by itself.
TEST(WorldOrderings, DatesIdsAndKeys) {
  const auto at = [](int seconds) {
    return std::optional<WorldTime>(WorldTime(std::chrono::seconds(seconds)));
  };
  const auto described = [](std::string id, std::optional<WorldTime> time) {
    MinecraftWorldDescriptor world;
    world.id = std::move(id);
    world.lastModified = time;
    return world;
  };
  const MinecraftWorldDescriptor first = described("/w/b", at(3));
  const MinecraftWorldDescriptor second = described("/w/a", at(3));
  const MinecraftWorldDescriptor undated = described("/w/0", std::nullopt);
  EXPECT_TRUE(probeWorldPrecedes(second, first)) << "equal dates: by id";
  // A world must not precede itself, since std::stable_sort requires a strict ordering.
  EXPECT_FALSE(probeWorldPrecedes(first, first));
  // The id "/w/0" would sort before "/w/b", so this shows that having a date outweighs the id.
  EXPECT_TRUE(probeWorldPrecedes(first, undated));
  // Canonically equal ids are the same id, however the accent is written.
  const MinecraftWorldDescriptor composed = described("/w/\u00e9", at(3));
  const MinecraftWorldDescriptor decomposed = described("/w/e\u0301", at(3));
  EXPECT_FALSE(probeWorldPrecedes(composed, decomposed));
  EXPECT_FALSE(probeWorldPrecedes(decomposed, composed));

  EXPECT_TRUE(bookmarkKeyPrecedes("/Users/someone/games", "legacy"));
  // The letter e with its combining accent is one, t is two and the composed letter is three.
  EXPECT_EQ(graphemeCount("e\u0301t\u00e9"), 3u);
  std::vector<std::pair<std::int64_t, BlockID>> column = {
      {1, BlockID("minecraft:stone")}, {3, BlockID("minecraft:dirt")}, {1, BlockID("minecraft:sand")}};
  std::stable_sort(column.begin(), column.end(), columnEntryPrecedes);
  // Larger numbers come first, so the column becomes dirt, stone, sand.
  EXPECT_EQ(column[0].first, 3);
  EXPECT_EQ(column[1].second, BlockID("minecraft:stone")) << "equal numbers keep their order";
}

}  // namespace
}  // namespace Tessaria::MinecraftBedrockWorldFolderProbe
