// The job script resource, composed with a real request, run under Node.js against a stand-in of
// the game's script module (testdata/): blocks, signs and chests placed, receipts written, undo
// templates captured, and a changed cell stopping the job.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/resources.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/live_terrain.hpp"
#include "worlds/bedrock/jobs/edit_payload.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"

namespace Tessaria {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using TestingSupport::readText;
using TestingSupport::writeText;

const fs::path testData = fs::path(TESSARIA_SOURCE_DIR) / "src/worlds/bedrock/jobs/testdata";

// std::system returns a wait status, not an exit code, so the code has to be unpacked. A command
// ended by a signal gives -1, which no normal exit can produce.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder that runs main.js as an ES module with the stand-in as "@minecraft/server".
struct ScriptFolder {
  // Must stay above `main`: members are initialised in the order of their declaration, and `main`
  // is built from this folder's path.
  TestingSupport::ScratchFolder scratch{"bedrock-job-script"};
  fs::path main = scratch.path() / "main.js";

  explicit ScriptFolder(const std::string& script) {
    writeText(scratch.path() / "package.json", R"({"type": "module"})");
    const fs::path module = scratch.path() / "node_modules/@minecraft/server";
    writeText(module / "package.json", R"({"name": "@minecraft/server", "type": "module", "main": "index.js"})");
    // copy_file creates no folders, so this relies on the module folder already made for the
    // package.json above.
    fs::copy_file(testData / "minecraft_server_stub.js", module / "index.js");
    fs::copy_file(testData / "job_script_driver.mjs", scratch.path() / "driver.mjs");
    writeText(main, script);
  }

  // Takes the scenario by value, so adding "main" leaves the caller's copy unchanged and a test
  // can alter and run it again. Scenario and result travel through files in the scratch folder.
  json runScenario(json scenario) {
    scenario["main"] = main.string();
    writeText(scratch.path() / "scenario.json", scenario.dump());
    const fs::path result = scratch.path() / "result.json";
    // A second run in the same folder must not read the first run's result if the driver fails
    // before writing its own.
    fs::remove(result);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // has to return one.
    EXPECT_EQ(run("node '" + (scratch.path() / "driver.mjs").string() + "' '" +
                  (scratch.path() / "scenario.json").string() + "' '" + result.string() + "'"),
              0);
    return json::parse(readText(result));
  }
};

json position(const V3i& p) { return {{"x", p.x}, {"y", p.y}, {"z", p.z}}; }

// Runs one job twice: first in a world that matches the plan, where one cell loads late, then in a
// world where one planned cell has changed.
TEST(BedrockJobScript, PlacesAChecksAndReportsTheJob) {
  const auto resource = findResource(BedrockJobScript::resourceName, BedrockJobScript::resourceExtension,
                                     {"Core/Scripts"});
  ASSERT_TRUE(resource);
  const std::string live = *bedrockLiveTerrainTypes().begin();
  const char* chest = "minecraft:chest[minecraft:cardinal_direction=north]";
  const char* sign = "minecraft:standing_sign[ground_sign_direction=0]";

  // Each cell gives a position, the block expected there before the edit and the block wanted
  // after it. The sign at x=3 is the same in both, so it is checked but is not part of the
  // structure to be placed.
  std::vector<BedrockUndoCell> cells = {
      TestingSupport::undoCell({0, 64, 0}, "minecraft:air", "minecraft:stone"),
      TestingSupport::undoCell({1, 64, 0}, "minecraft:air", sign),
      TestingSupport::undoCell({2, 64, 0}, "minecraft:air", chest),
      TestingSupport::undoCell({3, 64, 0}, sign, sign),
      TestingSupport::undoCell({4, 64, 0}, "minecraft:air", "minecraft:stone")};
  cells[2].chestHalf = BedrockChestHalf::single;
  cells[3].expectedSign = BedrockSign{};
  // The text is awkward on purpose: "</script>" and the line separator U+2028 must survive the way
  // from the request through the script source to the comparison with the sign in the world.
  cells[3].expectedSign->front.text = "Kept </script>\u2028";
  // The plan says air here while the world will hold a live terrain block. The job must still
  // finish, so such a cell is captured into undo part 0 and does not count as a conflict.
  cells[4].liveTerrainPart = 0;
  const BedrockCapturedEdit edit =
      buildEditPayload(cells, {0, 64, 0}, "w", std::nullopt, "minecraft:overworld", 50);
  const std::string script = BedrockJobScript::scriptText(readText(*resource), edit.request);
  ASSERT_TRUE(script.ends_with(");\n"));

  ScriptFolder folder(script);
  // Checks the syntax without running the script, so a badly composed source shows up apart from a
  // fault in the job's behaviour.
  EXPECT_EQ(run("node --check '" + folder.main.string() + "'"), 0);

  const std::string dimension = "minecraft:overworld";
  // Carries the same text as the expected sign of cell 3; any difference would end the job as a
  // conflict.
  const json keptSign = {{"type", "minecraft:standing_sign"},
                         {"states", {{"ground_sign_direction", 0}}},
                         {"sign", {{"Front", cells[3].expectedSign->front.text}, {"Back", ""}}}};
  // What the edit's structure sets, as the game would place it.
  json structure = json::array({
      {{"dx", 0}, {"dy", 0}, {"dz", 0}, {"block", {{"type", "minecraft:stone"}}}},
      {{"dx", 1}, {"dy", 0}, {"dz", 0},
       {"block", {{"type", "minecraft:standing_sign"}, {"sign", {{"Front", "New"}, {"Back", ""}}}}}},
      {{"dx", 2}, {"dy", 0}, {"dz", 0}, {"block", {{"type", "minecraft:chest"}, {"items", json::array()}}}},
      {{"dx", 4}, {"dy", 0}, {"dz", 0}, {"block", {{"type", "minecraft:stone"}}}}});
  // The cells in the result follow this order. The kept sign at x=3 is left out, so index 3 would
  // be the cell at x=4.
  const json report = json::array({position({0, 64, 0}), position({1, 64, 0}), position({2, 64, 0}),
                                   position({4, 64, 0})});
  const auto air = json{{"type", "minecraft:air"}};
  // The cell at x=4 is missing here because it arrives through "lateBlocks", which makes the job
  // wait once.
  const json before = json::array({{{"p", position({0, 64, 0})}, {"cell", air}},
                                   {{"p", position({1, 64, 0})}, {"cell", air}},
                                   {{"p", position({2, 64, 0})}, {"cell", air}},
                                   {{"p", position({3, 64, 0})}, {"cell", keptSign}}});
  const json scenario = {{"dimension", dimension},
                         {"blocks", before},
                         // The live-terrain cell loads after the first attempt.
                         {"lateBlocks", json::array({{{"p", position({4, 64, 0})},
                                                      {"cell", {{"type", live}}}}})},
                         {"structures", {{"tessaria_capture:edit_" + edit.id, structure}}},
                         {"report", report}};

  const json applied = folder.runScenario(scenario);
  EXPECT_EQ(applied["receipts"].back(), edit.id + "|done");
  // The receipt of the attempt that found x=4 not loaded. It is searched for and not expected at a
  // fixed index, since other receipts may stand around it.
  EXPECT_NE(std::find(applied["receipts"].begin(), applied["receipts"].end(), edit.id + "|loading"),
            applied["receipts"].end());
  // Comparing the whole list also shows that the waiting attempt placed nothing: the structure
  // appears exactly once.
  EXPECT_EQ(applied["placed"], json::array({"tessaria_capture:edit_" + edit.id}));
  EXPECT_EQ(applied["cells"][0]["type"], "minecraft:stone");
  EXPECT_EQ(applied["cells"][1]["sign"]["Front"], "New");
  EXPECT_EQ(applied["cells"][2]["type"], "minecraft:chest");
  // The live terrain was saved before the edit replaced it.
  const json& undo = applied["captured"]["tessaria_capture:undo_" + edit.id];
  ASSERT_TRUE(undo.is_array());
  // The structure puts stone at x=4, so finding the live block in the undo template proves that
  // the capture came before the placement.
  EXPECT_NE(std::find_if(undo.begin(), undo.end(), [&](const json& c) { return c["type"] == live; }),
            undo.end());

  // A cell that changed since the planning stops the job before anything is placed.
  json changed = scenario;
  // The plan expects air at x=0. This is the one difference from the run that ended in "done", so
  // the conflict can have no other cause.
  changed["blocks"][0]["cell"] = {{"type", "minecraft:dirt"}};
  const json stopped = folder.runScenario(changed);
  EXPECT_EQ(stopped["receipts"].back(), edit.id + "|conflict");
  EXPECT_TRUE(stopped["placed"].empty());
  EXPECT_EQ(stopped["cells"][0]["type"], "minecraft:dirt");
}

// The cell of one block in the stand-in world.
json blockCell(const std::string& type, json states = json::object()) {
  return {{"type", type}, {"states", std::move(states)}};
}

// Each case is a small world with one edit and the last receipt it must end in. A new block that
// could not stand as planned gives "conflict"; an edit that would disturb something beside it
// gives "protectedTerrain".
TEST(BedrockJobScript, StopsBeforeDisturbingChestsFramesPistonsAndCampfires) {
  const auto resource = findResource(BedrockJobScript::resourceName, BedrockJobScript::resourceExtension,
                                     {"Core/Scripts"});
  ASSERT_TRUE(resource);
  const std::string scriptResource = readText(*resource);
  const V3i p{0, 64, 0};
  const char* air = "minecraft:air";
  const auto cellTo = [&](const char* before, const char* after) { return TestingSupport::undoCell(p, before, after); };

  BedrockUndoCell chest = cellTo(air, "minecraft:chest[minecraft:cardinal_direction=north]");
  // A single chest has to stay single, so a chest next to it that it would join stops the job.
  chest.chestHalf = BedrockChestHalf::single;
  BedrockUndoCell frame =
      cellTo(air, "minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_frame_photo_bit=false]");
  frame.frame = BedrockFrame{};
  const BedrockUndoCell dug = cellTo("minecraft:stone", air);
  BedrockUndoCell signalFire =
      cellTo(air, "minecraft:campfire[extinguished=false,minecraft:cardinal_direction=north]");
  // The signal depends on the hay block directly below the fire, at y=63; the two signal fire
  // cases differ in that block alone.
  signalFire.campfireSignal = true;
  BedrockUndoCell sticky = cellTo("minecraft:sticky_piston[facing_direction=1]", air);
  // With facing_direction=1 the piston points up: base at y=64, arm at y=65, and a block at y=66
  // is the one it would pull when it retracts.
  sticky.pistonExtended = true;
  BedrockUndoCell arm = TestingSupport::undoCell({0, 65, 0}, "minecraft:sticky_piston_arm_collision[facing_direction=1]", air);
  arm.pistonExtended = true;
  // These match the planned "before" blocks of `sticky` and `arm`, so the piston cases get past
  // the comparison and reach the check for a pulled block.
  const json stickyBase = blockCell("minecraft:sticky_piston", {{"facing_direction", 1}});
  const json stickyArm = blockCell("minecraft:sticky_piston_arm_collision", {{"facing_direction", 1}});

  struct Case {
    const char* name;
    std::vector<BedrockUndoCell> cells;
    std::vector<std::pair<V3i, json>> world;  // besides air all around
    std::string word;
  };
  // For the two frames at x=1, facing_direction 5 points east, so the frame hangs on the block to
  // its west, which is the dug cell, and the job stops. Direction 4 points west, so the frame
  // hangs on x=2 and digging at x=0 leaves it alone.
  const std::vector<Case> cases = {
      {"chest alone", {chest}, {}, "done"},
      {"chest beside a chest it would join", {chest}, {{{1, 64, 0}, blockCell("minecraft:chest")}}, "conflict"},
      {"frame on stone", {frame}, {{{0, 64, 1}, blockCell("minecraft:stone")}}, "done"},
      {"frame on nothing", {frame}, {}, "conflict"},
      {"block under a frame hanging on it", {dug}, {{p, blockCell("minecraft:stone")}, {{1, 64, 0}, blockCell("minecraft:frame", {{"facing_direction", 5}})}},
       "protectedTerrain"},
      {"block beside a frame hanging elsewhere", {dug}, {{p, blockCell("minecraft:stone")}, {{1, 64, 0}, blockCell("minecraft:frame", {{"facing_direction", 4}})}},
       "done"},
      {"signal fire on hay", {signalFire}, {{{0, 63, 0}, blockCell("minecraft:hay_block")}}, "done"},
      {"signal fire without hay", {signalFire}, {{{0, 63, 0}, blockCell("minecraft:dirt")}}, "conflict"},
      {"sticky piston with room", {sticky, arm}, {{p, stickyBase}, {{0, 65, 0}, stickyArm}}, "done"},
      {"sticky piston that would pull a block", {sticky, arm},
       {{p, stickyBase}, {{0, 65, 0}, stickyArm}, {{0, 66, 0}, blockCell("minecraft:stone")}}, "protectedTerrain"},
  };
  for (const Case& c : cases) {
    const BedrockCapturedEdit edit = buildEditPayload(c.cells, p, "w", std::nullopt, "minecraft:overworld", 50);
    ScriptFolder folder(BedrockJobScript::scriptText(scriptResource, edit.request));
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, json> cells;
    // Fills 5 * 6 * 5 = 150 cells with air, which covers the positions the cases use (x from 0 to
    // 1, y from 63 to 66, z from 0 to 1) with a margin around them.
    for (std::int64_t x = -2; x <= 2; ++x) {
      for (std::int64_t y = 62; y <= 67; ++y) {
        for (std::int64_t z = -2; z <= 2; ++z) cells[{x, y, z}] = blockCell(air);
      }
    }
    // Has to follow the fill: the map holds one block per position, and the case's block replaces
    // the air.
    for (const auto& [at, block] : c.world) cells[{at.x, at.y, at.z}] = block;
    json blocks = json::array();
    for (const auto& [at, block] : cells) {
      blocks.push_back({{"p", position({std::get<0>(at), std::get<1>(at), std::get<2>(at)})}, {"cell", block}});
    }
    // The structure is empty and no cells are reported, because these cases look at the receipt
    // and the number of placements alone.
    const json scenario = {{"dimension", "minecraft:overworld"},
                           {"blocks", blocks},
                           {"structures", {{"tessaria_capture:edit_" + edit.id, json::array()}}},
                           {"report", json::array()}};
    const json outcome = folder.runScenario(scenario);
    EXPECT_EQ(outcome["receipts"].back(), edit.id + "|" + c.word) << c.name;
    // A stopped job must not have placed anything, so the refusal has to come before the placement
    // and not be undone after it.
    EXPECT_EQ(outcome["placed"].size(), c.word == "done" ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace Tessaria
