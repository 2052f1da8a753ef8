/*
 * Follows the migration flags from the names of debug records to the keys stored for an account.
 * The first test checks the naming rules alone, and the fixture tests run against real libraries
 * in a scratch folder, with the user defaults in a file beside them. Records are queried through
 * the regeneration object, which combines the library's owner and flag store with those defaults.
 * Two accounts over the same folder show that their flags stay apart.
 */
#include "library/artwork_migrations.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "library/debug_records.hpp"
#include "library/artwork_regeneration.hpp"
#include "library/library_test_support.hpp"
#include "platform/files.hpp"
#include "platform/user_defaults.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::sampleContent;
using TestingSupport::ScratchFolder;

// Builds the source name of a debug record from a bare block state, such as
// "lava_cauldron[level=3]".
std::string debugName(std::string_view state) {
  return std::string(DebugRecords::debugPrefix) + std::string(state);
}

TEST(DebugRecords, CandidatesAndDesignVersions) {
  struct Case {
    std::string source;
    bool candidate;
    // None where the row checks only whether the source is a candidate.
    std::optional<std::int64_t> version;
  };
  const Case cases[] = {
      {debugName("item_frame"), true, 1001},
      {debugName("water"), true, 220},
      {debugName("lava_cauldron[level=3]"), true, 219},
      {debugName("small_dripleaf[half=upper]"), true, 231},
      {debugName("mud_bricks"), true, 235},
      {debugName("oak_stairs[facing=east]"), true, std::nullopt},
      {debugName("acacia_leaves"), true, std::nullopt},
      {debugName("white_banner"), true, std::nullopt},
      {debugName("red_wall_banner"), true, std::nullopt},
      {debugName("pinkish_banner"), false, std::nullopt},
      {debugName("cyan_candle_cake"), true, 232},
      {debugName("white_bed"), true, 70},
      {debugName("player_head"), true, std::nullopt},
      {debugName("potted_fern"), true, 186},
      {debugName("copper_golem_statue"), true, std::nullopt},
      {"block-debug-single/other:stone", false, std::nullopt},
      {"castle.stl", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DebugRecords::isDesignRenderCandidate(c.source), c.candidate) << c.source;
    if (c.version) {
      // Cuts "block-debug-single/minecraft:", which is 29 characters long, and then the
      // properties, because the version is looked up by bare block name. Without a bracket, find
      // gives npos and substr keeps the whole rest.
      const std::string_view state = std::string_view(c.source).substr(29);
      EXPECT_EQ(DebugRecords::designRenderVersion(state.substr(0, state.find('['))), *c.version)
          << c.source;
    }
  }
  // A name keeps the version of the first rule that matches it.
  const std::pair<const char*, std::int64_t> firstRule[] = {
      {"tube_coral_fan", 230},   {"brain_coral_wall_fan", 230},
      {"candle_cake", 232},      {"fire_coral", 198},
      {"dead_bush", 57},         {"oak_sapling", 58},
      {"some_new_block", 11},    {"oxidized_copper_chain", 212},
      {"rusty_copper_chain", 30}};
  for (const auto& [name, version] : firstRule) {
    EXPECT_EQ(DebugRecords::designRenderVersion(name), version) << name;
  }
  EXPECT_TRUE(DebugRecords::isWaterDebugRecord(debugName("bubble_column[drag=true]")));
  // The bucket shares the beginning of its name with water but is not a water record.
  EXPECT_FALSE(DebugRecords::isWaterDebugRecord(debugName("water_bucket")));

  SavedModelRecord record = TestingSupport::sampleRecord(1, "/d");
  record.sourceFilename = debugName("water");
  const auto signedOut = DebugRecords::designRenderFlagKey(record, "signed-out");
  ASSERT_TRUE(signedOut);
  // The key joins the design version, the owner and the record id, so a new version or another
  // account gives another key.
  EXPECT_EQ(*signedOut, "Tessaria.design-render-v220.signed-out." + record.id.text());
  EXPECT_NE(DebugRecords::designRenderFlagKey(record, "user-42"), signedOut);
  record.sourceFilename = "castle.stl";
  EXPECT_FALSE(DebugRecords::designRenderFlagKey(record, "user-42"));
}

class ArtworkMigrationTest : public ::testing::Test {
 protected:
  SavedModelLibrary::Options options(const std::string& language = "en") {
    SavedModelLibrary::Options o = TestingSupport::syncOptions(scratch.path());
    // The lambda keeps its own copy of the language, as the parameter is gone once this function
    // has returned.
    o.languageCode = [language] { return language; };
    return o;
  }
  ArtworkRegeneration::Options artworkOptions() { return {.defaults = &defaults}; }

  // Must stay above the defaults: members are initialised in the order of their declaration, and
  // the defaults take their path from this folder.
  ScratchFolder scratch{"library-artwork"};
  UserDefaults defaults{scratch.path() / "defaults.json"};
};

TEST_F(ArtworkMigrationTest, ANewRecordHasNothingDueAndItsFlagsStayOutOfTheSettings) {
  SavedModelLibrary library("42", options());
  NewRecordContent content = sampleContent();
  // Water is a debug record and also on the polished-block list, so all four migrations apply to
  // it. The first account therefore shows that saving flagged every one of them.
  content.sourceFilename = debugName("water");
  const SavedModelRecord saved =
      RecordWriter(library, {.defaults = &defaults}).writeNewRecordNow(content);
  EXPECT_EQ(ArtworkRegeneration(library, artworkOptions()).artworkMigrations(saved),
            ArtworkMigrationKeys{});
  // Flags grow with the account, never in the user's settings file.
  EXPECT_FALSE(fs::exists(defaults.file()));
  EXPECT_TRUE(fs::exists(library.location().accountFolder / "artwork-flags.sqlite"));

  // The same record in another account has flags of its own.
  SavedModelLibrary otherLibrary("43", options());
  // Account 43 has stored nothing, so the record saved by account 42 is due there with all four
  // keys.
  const ArtworkRegeneration other(otherLibrary, artworkOptions());
  const ArtworkMigrationKeys due = other.artworkMigrations(saved);
  EXPECT_EQ(due.chestKey, "Tessaria.chest-render-migration.3.user-43." + saved.id.text());
  EXPECT_EQ(due.contrastKey, "Tessaria.preview-contrast-migration.2.user-43." + saved.id.text());
  EXPECT_EQ(due.polishedBlockKey,
            "Tessaria.polished-block-render-migration.96.user-43." + saved.id.text());
  EXPECT_EQ(due.debugBlockKey, "Tessaria.design-render-v220.user-43." + saved.id.text());
  // Marks what is due at this moment, which leaves nothing for the next query.
  other.markArtworkMigrationsDone(saved);
  EXPECT_EQ(other.artworkMigrations(saved), ArtworkMigrationKeys{});
}

TEST_F(ArtworkMigrationTest, AccountWideFlagsAndPolishedBlockRecords) {
  SavedModelLibrary shown("42", options());
  const ArtworkRegeneration library(shown, artworkOptions());
  // Its source is neither a debug nor a polished-block record, so only the two migrations that
  // apply to every record are due.
  SavedModelRecord record = TestingSupport::sampleRecord(7, shown.location().downloadsFolder);
  ArtworkMigrationKeys due = library.artworkMigrations(record);
  EXPECT_TRUE(due.chestKey && due.contrastKey);
  EXPECT_FALSE(due.polishedBlockKey);
  EXPECT_FALSE(due.debugBlockKey);

  // The keys end at the owner, without a record id, and so speak for the whole account. True ends
  // the chest migration; false is no done flag and leaves the contrast one due.
  defaults.set("Tessaria.chest-render-migration.3.user-42", true);
  defaults.set("Tessaria.preview-contrast-migration.2.user-42", false);
  due = library.artworkMigrations(record);
  EXPECT_FALSE(due.chestKey);
  EXPECT_TRUE(due.contrastKey);

  for (const char* source :
       {"block-test/ladder-all-four-facings", "block-debug-single/minecraft:lava"}) {
    record.sourceFilename = source;
    EXPECT_TRUE(library.artworkMigrations(record).polishedBlockKey) << source;
  }
  // Stone is a debug record as well, but its block is not on the polished-block list.
  record.sourceFilename = "block-debug-single/minecraft:stone";
  EXPECT_FALSE(library.artworkMigrations(record).polishedBlockKey);
}

}  // namespace
}  // namespace Tessaria
