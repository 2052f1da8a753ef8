/*
 * Checks the folder of one job's behavior pack on a real file system: what goes into it, which
 * paths count as its own, and when it may be taken away again. The tests build a complete pack
 * with writeJobPack, change the disk or the registration, call one function and compare what is
 * left. The shared job id ties the pieces together, since the folder name, the structure names,
 * job-id.txt, the header uuid and the registered pack_id all carry it. Deletion is all or nothing:
 * one foreign entry keeps the whole folder.
 */
#include "worlds/bedrock/packs/pack_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::readText;
using TestingSupport::writeText;
using json = nlohmann::json;

const std::string jobID = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Collects the files below `folder` as relative paths. A set is used because the order of
// directory iteration is unspecified; directories are skipped, so an empty one does not show up in
// a comparison.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) paths.insert(fs::relative(entry.path(), folder).string());
  }
  return paths;
}

// A job pack as the job writer leaves it: manifest, script, id and three structures.
fs::path writeJobPack(const fs::path& packs) {
  BedrockCapturedEdit edit;
  edit.id = jobID;
  // The pieces join to {"id":"<jobID>"}, the text that the manifest test looks for again inside
  // the script's last call.
  edit.request = R"({"id":")" + jobID + R"("})";
  const fs::path folder = packs / ("tessaria_world_" + jobID);
  // Only the parent is created here; making the pack folder itself is left to writePackManifest.
  fs::create_directories(packs);
  writePackManifest(edit, folder);
  // The suffixes give edit_<id>, edit_<id>_1 and edit_<id>_2. The content is a single letter
  // because these tests look at the names alone.
  for (const char* part : {"", "_1", "_2"}) {
    writeText(folder / "structures/tessaria_capture" / ("edit_" + jobID + part + ".mcstructure"), "x");
  }
  return folder;
}

TEST(BedrockPackFolder, WritesTheManifestScriptAndID) {
  TestingSupport::ScratchFolder scratch("bedrock-pack");
  const fs::path folder = writeJobPack(scratch.path() / "behavior_packs");
  // Comparing whole sets fails on an extra file as well as on an absent one.
  EXPECT_EQ(tree(folder), (std::set<std::string>{
                              "manifest.json", "job-id.txt", "scripts/main.js",
                              "structures/tessaria_capture/edit_" + jobID + ".mcstructure",
                              "structures/tessaria_capture/edit_" + jobID + "_1.mcstructure",
                              "structures/tessaria_capture/edit_" + jobID + "_2.mcstructure"}));
  // The id stands there without a line feed; the deletion test below shows that one added byte is
  // enough for the folder to be left alone.
  EXPECT_EQ(readText(folder / "job-id.txt"), jobID);
  const std::string script = readText(folder / "scripts/main.js");
  // Only the end of the script is pinned: the request is inserted as it is, and the line feed in
  // front makes the call start a line of its own.
  EXPECT_TRUE(script.ends_with("\nscheduleEdit({\"id\":\"" + jobID + "\"});\n"));
  const json manifest = json::parse(readText(folder / "manifest.json"));
  EXPECT_EQ(manifest["format_version"], 2);
  EXPECT_EQ(manifest["header"]["uuid"], jobID);
  EXPECT_EQ(manifest["header"]["name"], "Tessaria Build");
  EXPECT_EQ(manifest["header"]["min_engine_version"], json::array({1, 26, 10}));
  ASSERT_EQ(manifest["modules"].size(), 2u);
  EXPECT_EQ(manifest["modules"][0]["type"], "script");
  EXPECT_EQ(manifest["modules"][0]["entry"], "scripts/main.js");
  EXPECT_EQ(manifest["modules"][1]["type"], "data");
  // The module ids are compared only with each other, which leaves open how they are derived.
  EXPECT_NE(manifest["modules"][0]["uuid"], manifest["modules"][1]["uuid"]);
  EXPECT_EQ(manifest["dependencies"],
            json::parse(R"([{"module_name":"@minecraft/server","version":"2.6.0"}])"));
}

TEST(BedrockPackFolder, WritesNothingThroughALink) {
  TestingSupport::ScratchFolder scratch("bedrock-pack-link");
  const fs::path packs = scratch.path() / "behavior_packs";
  const fs::path elsewhere = scratch.path() / "elsewhere";
  fs::create_directories(packs / ("tessaria_world_" + jobID));
  fs::create_directories(elsewhere);
  // "scripts" leads out of the pack, so writing scripts/main.js through it would put the file into
  // `elsewhere`. The test wants an Error and an empty target; it does not look at what the pack
  // folder itself holds by then.
  fs::create_directory_symlink(elsewhere, packs / ("tessaria_world_" + jobID) / "scripts");
  BedrockCapturedEdit edit;
  edit.id = jobID;
  edit.request = "{}";
  EXPECT_THROW(writePackManifest(edit, packs / ("tessaria_world_" + jobID)), Error);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Each case changes a freshly written pack in one way and then asks for its removal. A folder that
// is refused is left without an exception, since a throw from removePackFolder would fail the
// test.
TEST(BedrockPackFolder, DeletesOnlyItsOwnFolders) {
  struct Case {
    const char* name;
    // The scratch folder is passed too, so that the link case can point at a file outside the
    // pack.
    std::function<void(const fs::path& folder, const fs::path& scratch)> change;
    bool deleted;
  };
  const std::vector<Case> cases = {
      {"as written", [](const fs::path&, const fs::path&) {}, true},
      {"a file of the user", [](const fs::path& f, const fs::path&) { writeText(f / "notes.txt", "mine"); }, false},
      {"a structure named _x",
       [](const fs::path& f, const fs::path&) {
         writeText(f / "structures/tessaria_capture" / ("edit_" + jobID + "_x.mcstructure"), "x");
       },
       false},
      {"an id with a line feed", [](const fs::path& f, const fs::path&) { writeText(f / "job-id.txt", jobID + "\n"); }, false},
      {"a link inside",
       [](const fs::path& f, const fs::path& s) { fs::create_symlink(s / "target.txt", f / "scripts/extra.js"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestingSupport::ScratchFolder scratch("bedrock-pack-remove");
    // Written in every case, so that the last check can show that removal did not reach through
    // the link to the file behind it.
    writeText(scratch.path() / "target.txt", "keep");
    const fs::path packs = scratch.path() / "behavior_packs";
    const fs::path folder = writeJobPack(packs);
    c.change(folder, scratch.path());
    removePackFolder(jobID, packs);
    // symlink_status looks at the entry itself, so even a dangling link left in the folder's place
    // would count as still there.
    EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !c.deleted);
    EXPECT_EQ(readText(scratch.path() / "target.txt"), "keep");
  }

  // A link in place of the folder is left, and what it points to too.
  TestingSupport::ScratchFolder scratch("bedrock-pack-linked");
  // The target is a complete pack that would be deleted if it stood in `packs` itself; being
  // reached through a link is what keeps it.
  const fs::path real = writeJobPack(scratch.path() / "real");
  const fs::path packs = scratch.path() / "behavior_packs";
  fs::create_directories(packs);
  fs::create_directory_symlink(real, packs / ("tessaria_world_" + jobID));
  removePackFolder(jobID, packs);
  EXPECT_TRUE(fs::exists(real / "manifest.json"));
}

// What may follow the id in a structure name is nothing, or an underscore and an integer, which
// may be negative: "_12" and "_-3" pass, while "_", "_ab" and "x" do not.
TEST(BedrockPackFolder, KnowsWhatAJobPackHolds) {
  const std::string stem = "structures/tessaria_capture/edit_" + jobID;
  struct Case {
    std::string path;
    bool known;
  };
  for (const Case& c : std::vector<Case>{{"scripts/main.js", true},
                                         {"manifest.json", true},
                                         {stem + ".mcstructure", true},
                                         {stem + "_12.mcstructure", true},
                                         {stem + "_-3.mcstructure", true},
                                         {stem + "_.mcstructure", false},
                                         {stem + "_ab.mcstructure", false},
                                         {stem + "x.mcstructure", false},
                                         {"structures/tessaria_capture/edit_other.mcstructure", false},
                                         {"scripts/other.js", false}}) {
    EXPECT_EQ(isOwnPackPath(c.path, jobID), c.known) << c.path;
  }
}

TEST(BedrockPackFolder, UnregistersJobsAndKeepsOtherPacks) {
  TestingSupport::ScratchFolder scratch("bedrock-unregister");
  const fs::path folder = writeJobPack(scratch.path() / "behavior_packs");
  const std::string other = R"({"pack_id":"11111111-2222-3333-4444-555555555555","version":[2,0,0]})";
  writeText(scratch.path() / "world_behavior_packs.json",
            "[" + other + R"(,{"pack_id":")" + jobID + R"(","version":[1,0,0]}])");
  unregisterPacks({jobID}, scratch.path(), {}, {});
  // Both sides are parsed, so the rewritten list may differ in spacing but not in its entries or
  // their order.
  EXPECT_EQ(json::parse(readText(scratch.path() / "world_behavior_packs.json")),
            json::parse("[" + other + "]"));
  EXPECT_FALSE(fs::exists(folder));

  // The top level is now an object where a list belongs, which is refused instead of being treated
  // as a list without the job.
  writeText(scratch.path() / "world_behavior_packs.json", R"({"pack_id": 5})");
  EXPECT_EQ(TestingSupport::errorText([&] { unregisterPacks({jobID}, scratch.path(), {}, {}); }),
            TestingSupport::faultText(WorldFault::packRegistration));
}

TEST(BedrockPackFolder, ClearsACopyOfItsJobPacks) {
  TestingSupport::ScratchFolder scratch("bedrock-install");
  const fs::path copy = scratch.path() / "copy";
  writeJobPack(copy / "behavior_packs");
  const std::string other = R"({"pack_id":"11111111-2222-3333-4444-555555555555","version":[2,0,0]})";
  const std::string registration = "[" + other + R"(,{"pack_id":")" + jobID + R"(","version":[1,0,0]}])";
  writeText(copy / "world_behavior_packs.json", registration);
  // The database lies beside the copy and gets no entries, so the install finds no job to add and
  // only clears what the copy brought along.
  TestingSupport::writeDatabase(scratch.path() / "db", {});
  auto db = BedrockLevelDB::open(scratch.path() / "db");
  installBehaviorPack(copy, *db);
  EXPECT_EQ(json::parse(readText(copy / "world_behavior_packs.json")), json::parse("[" + other + "]"));
  EXPECT_FALSE(fs::exists(copy / "behavior_packs" / ("tessaria_world_" + jobID)));

  // Nothing of the program's and no head: the copy is left as it is.
  const std::string untouched = "[ " + other + " ]";
  // The spaces inside the brackets make any rewrite visible: JSON written anew would have the same
  // value but hardly the same bytes.
  writeText(copy / "world_behavior_packs.json", untouched);
  const std::string journal = readText(copy / BedrockPackJournal::fileName);
  installBehaviorPack(copy, *db);
  EXPECT_EQ(readText(copy / "world_behavior_packs.json"), untouched);
  EXPECT_EQ(readText(copy / BedrockPackJournal::fileName), journal);

  // Here the list itself is well formed, but its entry has a number as pack_id; that is refused
  // too.
  writeText(copy / "world_behavior_packs.json", R"([{"pack_id": 5}])");
  EXPECT_EQ(TestingSupport::errorText([&] { installBehaviorPack(copy, *db); }), TestingSupport::faultText(WorldFault::packRegistration));
}

}  // namespace
}  // namespace Tessaria
