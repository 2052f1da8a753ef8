// Stamps and checked copies of database folders, and the preview copy of a world.
#include "worlds/bedrock/database_copy.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::faultText;
using TestingSupport::ScratchFolder;

// The message the tests expect for the key worldError.bedrock.changedWhileReading.
const std::string changedText =
    "Minecraft changed the world while it was being read. Close the world and reload the preview.";

// directory_iterator gives no fixed order, so the names are sorted. Plain string order is also the
// order of a DatabaseStamps map, which lets the two be compared directly.
std::vector<std::string> names(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Four of the six names count as database files; "LOCK" and "LOG" do not. The contents are plain
// text, which is enough because stamping and copying never open the files as a database.
void fill(const ScratchFolder& scratch, const std::string& folder) {
  for (const char* name : {"CURRENT", "MANIFEST-000001", "000005.ldb", "000006.log", "LOCK", "LOG"}) {
    scratch.write(folder + "/" + name, std::string("bytes of ") + name);
  }
}

TEST(BedrockDatabaseCopy, StampsAndCopiesOnlyTheDatabaseFiles) {
  ScratchFolder scratch("bedrock-copy");
  fill(scratch, "db");
  const DatabaseStamps stamps = BedrockDatabaseCopy::databaseStamps(scratch.path() / "db");
  std::vector<std::string> stamped;
  for (const auto& [name, stamp] : stamps) stamped.push_back(name);
  // Digits sort before capital letters, so the numbered files come ahead of "CURRENT".
  EXPECT_EQ(stamped, (std::vector<std::string>{"000005.ldb", "000006.log", "CURRENT", "MANIFEST-000001"}));
  // "bytes of " has 9 characters and "CURRENT" has 7, which makes 16.
  EXPECT_EQ(stamps.at("CURRENT").size, 16);
  BedrockDatabaseCopy::copyDatabase(scratch.path() / "db", scratch.path() / "copy");
  EXPECT_EQ(names(scratch.path() / "copy"), stamped);
  // The target must be new.
  EXPECT_NE(errorText([&] {
              BedrockDatabaseCopy::copyDatabase(scratch.path() / "db", scratch.path() / "copy");
            }),
            "");
}

// Each case spoils a fresh folder in one way. All of them fail while the stamps are taken, before
// copyDatabase creates its target, which is why no "copy" folder may exist afterwards.
TEST(BedrockDatabaseCopy, RefusesFoldersItCannotCopySafely) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> spoil;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no CURRENT",
       [](const ScratchFolder& s) { std::filesystem::remove(s.path() / "db" / "CURRENT"); },
       "The Bedrock LevelDB is missing its CURRENT file."},
      {"a table that is a link",
       [](const ScratchFolder& s) {
         std::filesystem::remove(s.path() / "db" / "000005.ldb");
         // The link leads to "LOG", an existing regular file, so a check that followed links would
         // accept it.
         std::filesystem::create_symlink(s.path() / "db" / "LOG", s.path() / "db" / "000005.ldb");
       },
       faultText(WorldFault::databaseFile)},
      {"a folder named like a log",
       [](const ScratchFolder& s) { std::filesystem::create_directory(s.path() / "db" / "000007.log"); },
       faultText(WorldFault::databaseFile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("bedrock-copy-bad");
    fill(scratch, "db");
    c.spoil(scratch);
    EXPECT_EQ(errorText([&] {
                BedrockDatabaseCopy::copyDatabase(scratch.path() / "db", scratch.path() / "copy");
              }),
              c.text);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "copy"));
  }
}

// The change is made after the stamps are taken and before the copy starts. Handing those older
// stamps to copyDatabase gives the same result as a change in the middle of the copy, without
// depending on timing.
TEST(BedrockDatabaseCopy, AChangeDuringTheCopyFailsIt) {
  for (const bool addLog : {false, true}) {
    ScratchFolder scratch("bedrock-copy-grow");
    fill(scratch, "db");
    const DatabaseStamps before = BedrockDatabaseCopy::databaseStamps(scratch.path() / "db");
    if (addLog) {
      // This file is not in the earlier stamps, so it is not copied; it shows up only as an extra
      // name in the final comparison.
      scratch.write("db/000009.log", "new");
    } else {
      // Appending makes the file 4 bytes longer, from 19 to 23, so the stamps differ by size even
      // if the modification time were the same.
      std::ofstream(scratch.path() / "db" / "000006.log", std::ios::app) << "more";
    }
    EXPECT_EQ(errorText([&] {
                BedrockDatabaseCopy::copyDatabase(scratch.path() / "db", scratch.path() / "copy",
                                                  before);
              }),
              changedText);
  }
}

// Collects the names in the system's temporary folder that look like an uppercase UUID. Comparing
// two such sets shows whether a failed preview copy left a folder there.
std::set<std::string> uuidFolders() {
  static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, uuid)) found.insert(name);
  }
  return found;
}

TEST(BedrockPreviewCopy, CopiesLevelDataDatabaseAndJournalAndCleansUpAfterAFailure) {
  ScratchFolder scratch("bedrock-preview");
  const MinecraftWorldDescriptor world = TestingSupport::bedrockWorld("w", "World", scratch.path());
  scratch.write("level.dat", "level data");
  TestingSupport::writeDatabase(scratch.path() / "db", {{"k", "v"}});
  std::filesystem::path folder;
  {
    // The block limits the life of the copy. When it ends, the last owner of the temporary folder
    // goes, and the check after it expects the folder to be gone.
    const BedrockPreviewCopy copy = makePreviewCopy(world);
    folder = copy.directory->url();
    EXPECT_FALSE(copy.legacyJobID);
    EXPECT_EQ(copy.journal, BedrockJournalOverlay{});
    EXPECT_TRUE(std::filesystem::exists(folder / "level.dat"));
    // The handle is a temporary that ends with this statement, so the database is no longer open
    // when the folder is removed.
    EXPECT_EQ(BedrockLevelDB::open(folder / "db")->get("k"), "v");
  }
  EXPECT_FALSE(std::filesystem::exists(folder));

  scratch.write("behavior_packs/tessaria_build/job-id.txt", "4d7c1e2a-0b3f-4c5d-8e9f-0a1b2c3d4e5f");
  EXPECT_EQ(makePreviewCopy(world).legacyJobID, "4d7c1e2a-0b3f-4c5d-8e9f-0a1b2c3d4e5f");

  const std::set<std::string> before = uuidFolders();
  // Without "CURRENT" the failure comes after the temporary folder was made and level.dat copied
  // into it, so there is something to clean up.
  std::filesystem::remove(scratch.path() / "db" / "CURRENT");
  EXPECT_EQ(errorText([&] { makePreviewCopy(world); }),
            "The Bedrock LevelDB is missing its CURRENT file.");
  EXPECT_EQ(uuidFolders(), before);
}

}  // namespace
}  // namespace Tessaria
