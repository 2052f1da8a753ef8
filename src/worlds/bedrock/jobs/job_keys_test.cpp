// Job keys, the head, job states from receipts, and the older build pack's receipts.
#include "worlds/bedrock/jobs/job_keys.hpp"

#include <gtest/gtest.h>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::faultText;
using TestingSupport::ScratchFolder;

// Two different ids: the cases set one against the other to show that a receipt counts for its own
// job alone.
const std::string job = "0f8e2a44-5c1b-4d7e-9a36-b2c4e6f80a13";
const std::string other = "7a1c9e3b-2d4f-4b6a-8c0e-1f3a5b7d9e2c";

// Each pair is a pack id and the receipt text stored under it, written as "<job id>|<state word>".
// Giving the two halves different ids builds a receipt that belongs to another job or another
// pack.
std::string receipts(const std::vector<std::pair<std::string, std::string>>& packs) {
  return TestingSupport::dynamicProperties(packs);
}

// The pack record comes first, then an edit and an undo template for each part. Part 0 carries no
// suffix and later parts add "_1", "_2", so 3 parts give 1 + 2 * 3 = 7 keys.
TEST(BedrockJobKeys, ListsThePackRecordAndTheTemplatesOfEveryPart) {
  EXPECT_EQ(BedrockJobs::jobKeys(job, 3),
            (std::vector<std::string>{
                "tessaria:world_edit_pack/" + job,
                "structuretemplate_tessaria_capture:edit_" + job,
                "structuretemplate_tessaria_capture:undo_" + job,
                "structuretemplate_tessaria_capture:edit_" + job + "_1",
                "structuretemplate_tessaria_capture:undo_" + job + "_1",
                "structuretemplate_tessaria_capture:edit_" + job + "_2",
                "structuretemplate_tessaria_capture:undo_" + job + "_2",
            }));
  EXPECT_EQ(BedrockJobs::jobKeys(job, 1).size(), 3u);
  // Text that is no UUID is refused, the empty string included, and so are part counts of 0 and
  // 1,000,001.
  for (const auto& [id, count, fault] : std::vector<std::tuple<std::string, std::int64_t, WorldFault>>{
           {"abc", 1, WorldFault::recordID},
           {"", 1, WorldFault::recordID},
           {job, 0, WorldFault::editCount},
           {job, 1'000'001, WorldFault::editCount}}) {
    EXPECT_EQ(errorText([&, id = id, count = count] { BedrockJobs::jobKeys(id, count); }),
              TestingSupport::faultText(fault))
        << id << count;
  }
}

TEST(BedrockJobKeys, ReadsTheHeadAsStored) {
  ScratchFolder scratch("bedrock-head");
  const auto db = TestingSupport::openDatabase(scratch.path() / "db", {});
  EXPECT_FALSE(BedrockJobs::headEditID(*db));
  // Upper case shows that the stored text comes back unchanged; a reader that lowered it would
  // fail the comparison below.
  std::string upper = job;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  db->journal.values["tessaria:world_edit_head_v1"] = upper;
  EXPECT_EQ(BedrockJobs::headEditID(*db), upper);
  // The whole value has to be a UUID: a valid id with a newline after it is refused, not trimmed,
  // and so is a lone byte that is not valid UTF-8.
  for (const std::string& bad : {std::string("not a uuid"), job + "\n", std::string("\xff", 1)}) {
    db->journal.values["tessaria:world_edit_head_v1"] = bad;
    EXPECT_EQ(errorText([&] { BedrockJobs::headEditID(*db); }), faultText(WorldFault::recordID));
  }
}

TEST(BedrockJobKeys, JobStatesComeFromTheJobsOwnReceipt) {
  struct Case {
    const char* name;
    bool packRecord;
    std::optional<std::string> dynamicProperties;
    std::optional<std::string> expected;
  };
  // The pack record decides whether there is a job at all: without it even a "done" receipt gives
  // no state. With the record, a job stays "pending" until a receipt matches in both pack id and
  // job id.
  const std::vector<Case> cases = {
      {"no pack record, even with a receipt", false, receipts({{job, job + "|done"}}), std::nullopt},
      {"no receipts at all", true, std::nullopt, "pending"},
      {"a receipt of another job", true, receipts({{job, other + "|done"}}), "pending"},
      {"another pack's receipt", true, receipts({{other, job + "|done"}}), "pending"},
      {"done", true, receipts({{job, job + "|done"}}), "done"},
      {"protected terrain is a state like the others", true,
       receipts({{job, job + "|protectedTerrain"}}), "protectedTerrain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("bedrock-job-state");
    std::map<std::string, std::string> entries;
    // No entry is written for an empty optional, so that case meets a missing key and not an empty
    // value.
    if (c.dynamicProperties) entries["DynamicProperties"] = *c.dynamicProperties;
    const auto db = TestingSupport::openDatabase(scratch.path() / "db", entries);
    if (c.packRecord) db->journal.values[packRecordKey(job)] = "\x01";
    EXPECT_EQ(BedrockJobs::jobState(job, *db), c.expected);
  }
}

TEST(BedrockJobKeys, AWordTheScriptNeverWritesIsReportedAsUnknown) {
  ScratchFolder scratch("bedrock-job-unknown");
  const auto db = TestingSupport::openDatabase(
      scratch.path() / "db", {{"DynamicProperties", receipts({{job, job + "|teleported"}})}});
  db->journal.values[packRecordKey(job)] = "\x01";
  EXPECT_EQ(errorText([&] { BedrockJobs::jobState(job, *db); }),
            "Minecraft reported the job state \"teleported\", which this version of Tessaria does "
            "not know. Update Tessaria to read it.");
  for (const std::string_view word : BedrockJobState::scriptWords()) {
    EXPECT_TRUE(BedrockJobState::isScriptWord(word));
  }
}

TEST(BedrockJobKeys, ReadsTheOlderBuildPacksReceipt) {
  const std::string legacy(BedrockJobKeys::legacyBuildPackID);
  struct Case {
    const char* name;
    std::optional<std::string> id;
    std::optional<std::string> dynamicProperties;
    std::optional<std::string> expected;
  };
  // No pack record is written here, yet a usable id without a matching receipt still reads as
  // "pending"; without a UUID the result is empty. When both compounds name the job, its own comes
  // first: "conflict" under the older pack's id loses to "started".
  const std::vector<Case> cases = {
      {"no id", std::nullopt, receipts({{job, job + "|done"}}), std::nullopt},
      {"an id that is no UUID", "", receipts({{job, job + "|done"}}), std::nullopt},
      {"no record", job, std::nullopt, "pending"},
      {"another job's receipt", job, receipts({{legacy, other + "|done"}}), "pending"},
      {"under the build pack's id", job, receipts({{legacy, job + "|protectedTerrain"}}),
       "protectedTerrain"},
      {"the job's own compound wins", job,
       receipts({{legacy, job + "|conflict"}, {job, job + "|started"}}), "started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("bedrock-receipt");
    std::map<std::string, std::string> entries;
    if (c.dynamicProperties) entries["DynamicProperties"] = *c.dynamicProperties;
    const auto db = TestingSupport::openDatabase(scratch.path() / "db", entries);
    EXPECT_EQ(BedrockJobs::readReceipt(c.id, *db), c.expected);
  }
  // installBehaviorPack refuses a registration entry without a UUID before it compares the entry
  // with this id, so a constant in another form could never match there.
  EXPECT_TRUE(isUUIDText(legacy));
}

// The request goes in as a bare object literal, not as a quoted string, so the script needs no
// JSON parsing step.
TEST(BedrockJobScript, HandsTheRequestToScheduleEdit) {
  EXPECT_EQ(BedrockJobScript::scriptText("function scheduleEdit(r) {}", "{\"id\":\"x\"}"),
            "function scheduleEdit(r) {}\nscheduleEdit({\"id\":\"x\"});\n");
}

}  // namespace
}  // namespace Tessaria
