/*
 * Runs writeJob on small databases in scratch folders and checks the pack folder, the registration
 * file and the keys read back through the journal. The first test is one continuous story in which
 * each step builds on the world left by the one before: a job is written, found pending,
 * superseded by a second, and the second is refused when repeated. The other test checks that a
 * refusal leaves no trace.
 */
#include "worlds/bedrock/edit_job.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/job_keys.hpp"
#include "worlds/bedrock/pack_journal.hpp"

namespace tessaria {
namespace {

namespace fs = std::filesystem;
using bedrock_world_testing::readText;
using bedrock_world_testing::writeText;
using json = nlohmann::json;
using bedrock_testing::errorText;

// The journal is read once, at opening, so a job written afterwards is checked through a new
// handle.
std::unique_ptr<BedrockLevelDB> openWithJournal(const fs::path& world) {
  auto db = BedrockLevelDB::open(world / "db");
  db->journal = BedrockPackJournal::read(world);
  return db;
}

// The two cells are neighbours at x 63 and 64, yet they end up in two structures, which gives the
// tests a job with more than one part. Each call yields an edit with an id of its own.
BedrockCapturedEdit twoPartEdit() {
  return buildEditPayload({bedrock_testing::undoCell({63, 64, 0}, "minecraft:air", "minecraft:stone"),
                           bedrock_testing::undoCell({64, 64, 0}, "minecraft:air", "minecraft:stone")},
                          {0, 64, 0}, "w", std::nullopt, "minecraft:overworld", 50);
}

TEST(BedrockEditJob, WritesThePackTheRegistrationAndTheKeys) {
  testing_support::ScratchFolder scratch("bedrock-job");
  const fs::path world = scratch.path();
  bedrock_testing::writeDatabase(world / "db", {});
  // This pack has no pack record in the database, so writeJob must treat it as foreign and keep
  // its entry unchanged and in first place.
  const std::string other = R"({"pack_id":"11111111-2222-3333-4444-555555555555","version":[2,0,0]})";
  std::ofstream(world / "world_behavior_packs.json") << "[" << other << "]";

  const BedrockCapturedEdit edit = twoPartEdit();
  {
    // The block ends this handle before the database is opened again below, as LevelDB allows one
    // open handle at a time.
    auto db = openWithJournal(world);
    writeJob(edit, world, *db, std::nullopt, "minecraft:overworld");
  }
  const fs::path pack = world / "behavior_packs" / ("tessaria_world_" + edit.id);
  EXPECT_TRUE(fs::exists(pack / "manifest.json"));
  EXPECT_TRUE(fs::exists(pack / "scripts/main.js"));
  EXPECT_TRUE(fs::exists(pack / "structures/tessaria_capture" / ("edit_" + edit.id + ".mcstructure")));
  // The first part carries the bare id and later parts add their index, so part 1 ends in "_1".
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
  // With the right id the first check passes, and the "pending" state is what refuses.
  EXPECT_EQ(errorText([&] { checkNewerOrPendingJob(*db, edit.id); }),
            "A build job is pending. Open the world in Minecraft or undo the job.");

  // A second job supersedes the first: its entry goes, the new one stands last.
  const BedrockCapturedEdit second = twoPartEdit();
  // The expected head equals the stored one, so nothing is discarded and the first edit stays in
  // the chain as the parent.
  writeJob(second, world, *db, edit.id, "minecraft:overworld");
  const json after = json::parse(readText(world / "world_behavior_packs.json"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1]["pack_id"], second.id);
  EXPECT_FALSE(fs::exists(pack));
  // Repeating the same edit fails because its pack folder already exists.
  EXPECT_EQ(errorText([&] { writeJob(second, world, *openWithJournal(world), second.id, "minecraft:overworld"); }),
            bedrock_testing::invalidText);
}

TEST(BedrockEditJob, RefusesLinksAndLeavesNothingOnFailure) {
  testing_support::ScratchFolder scratch("bedrock-job-link");
  const fs::path world = scratch.path();
  bedrock_testing::writeDatabase(world / "db", {});
  fs::create_directories(scratch.path() / "elsewhere");
  // The link leads to an existing folder, so writing through it would succeed; only the link check
  // can stop the job.
  fs::create_directory_symlink(scratch.path() / "elsewhere", world / "behavior_packs");
  auto db = openWithJournal(world);
  EXPECT_EQ(errorText([&] { writeJob(twoPartEdit(), world, *db, std::nullopt, "minecraft:overworld"); }),
            bedrock_testing::invalidText);
  // An empty folder shows that not even a staging folder was created through the link.
  EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
  EXPECT_FALSE(fs::exists(world / "world_behavior_packs.json"));
}

}  // namespace
}  // namespace tessaria
