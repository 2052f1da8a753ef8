/*
 * Builds Java and Bedrock export packages from small block grids and checks their names, entry
 * order, text and refusals. A grid is either packed directly or first encoded as an archive, and
 * the resulting zip bytes are then read back through the command-line tools unzip and bsdtar or
 * through zipEntryText, so the zip writer is not its own judge. Expected function names and paths
 * follow from a title slug and a fixed pack identifier. Later tests cover damaged archives,
 * cancellation, failing writers and size limits, where the number of writer calls or of returned
 * artifacts shows how far an export got.
 */
#include "export/model_packages.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "export/bedrock_manifest.hpp"
#include "export/block_archive.hpp"
#include "export/export_names.hpp"
#include "export/zip_test_support.hpp"
#include "java/java_state_registry.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;

using TestingSupport::runCommand;
using TestingSupport::zipEntryText;

// Given in upper case on purpose: the tests pass this form in and expect the lower-case form below
// in paths, uuids and function names.
constexpr std::string_view identifier = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
constexpr std::string_view lowerIdentifier = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// The fill bounds are inclusive, so this is 4 x 2 x 3 = 24 stone cells plus one plank cell on top.
// The stone fills its box and the plank stands alone, so the merge yields two commands, few enough
// for a single function body. Cells {0, 2, 0} and {1, 2, 0} stay free, and several tests put their
// special block there.
BlockGrid plainGrid() {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {3, 1, 2}, BlockID("minecraft:stone"));
  grid.setBlock({1, 2, 1}, BlockID("minecraft:oak_planks"));
  return grid;
}

// The source filename matters beyond bookkeeping: where a test passes no title, package names come
// from it, so "Castle.glb" leads to "castleglb.mcpack" and to the manifest name "Castle".
BlockArchiveCodec::Archive archiveOf(const BlockGrid& grid, const std::string& source) {
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = source;
  return BlockArchiveCodec::encodeGrid(grid, metadata, McFunctionExporter::placementCommands(grid))
      .archive;
}

// What an independent reader sees in a package: the entry names in order (bsdtar), after unzip
// has tested every entry's CRC and every JSON file has parsed.
std::vector<std::string> checkedEntryNames(const std::string& zip) {
  const TestingSupport::ScratchFolder scratch("tessaria-package");
  const std::string file = scratch.write("package.zip", zip).string();
  // bsdtar converts entry names to the character set of the locale, so a fixed UTF-8 locale keeps
  // the listing independent of the machine's settings.
  const std::string env = "LC_ALL=C.UTF-8 ";
  const auto [test, testStatus] = runCommand(env + "unzip -tq '" + file + "' 2>&1");
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value. A broken zip therefore still runs through the remaining steps.
  EXPECT_EQ(testStatus, 0) << test;
  // Error output is merged into the listing, so a bsdtar warning turns up as an extra name and
  // also fails the caller's comparison.
  const auto [listing, status] = runCommand(env + "bsdtar -tf '" + file + "' 2>&1");
  EXPECT_EQ(status, 0) << listing;
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    names.push_back(line);
    if (line.ends_with(".json") || line.ends_with(".mcmeta")) {
      // Here error output stays out of the captured text, since a warning mixed into it would make
      // valid JSON fail to parse. The single quotes hold as long as an entry name contains none
      // itself.
      const auto [text, readStatus] = runCommand(env + "bsdtar -xOf '" + file + "' '" + line + "'");
      EXPECT_EQ(readStatus, 0);
      EXPECT_TRUE(nlohmann::json::accept(text)) << line << ": " << text;
    }
  }
  return names;
}

TEST(ModelPackagesTest, EveryPackageHoldsItsEntriesInOrder) {
  const BlockGrid grid = plainGrid();
  const auto commands = McFunctionExporter::placementCommands(grid);
  const auto archive = archiveOf(grid, "Castle.glb");
  const std::string models = "data/tessaria/function/models/" + std::string(lowerIdentifier);

  // The slug drops the dot and turns the space into a hyphen, so "Castle 2.glb" becomes
  // "castle-2glb".
  const NamedPackage datapack = makeJavaDatapack(grid, commands, "Castle 2.glb", identifier);
  const NamedPackage functions = makeJavaFunctionZip(grid, commands, "castle-2glb");
  // The empty title makes the package fall back on the archive's source filename.
  const NamedPackage mcpack = makeMcPack(archive, "", std::string(identifier));
  // No identifier is passed, so the pack gets a new identity on each call and its function name
  // cannot be written down in advance. The case below takes that name from the package itself, and
  // the prefix check after the loop is what pins its shape.
  const NamedPackage functionZip = makeBedrockFunctionZip(archive, "Tower");
  const auto output = makeBedrockFunctions(grid, "castle", nullptr, {});
  const NamedPackage server = makeBedrockServerPack(output, "castle", "Castle", std::string(identifier));
  // A Bedrock function name is the slug, an underscore and the identifier in lower case without
  // hyphens. The server pack's folder adds "_behavior_pack" to the same name.
  const std::string pf = "castle_3f2504e04f8911d39a0c0305e82c3301";
  const std::string mcpackFunction = "castleglb_3f2504e04f8911d39a0c0305e82c3301";

  // The package is held by reference, so the packages above must outlive the case list.
  struct Case {
    const NamedPackage& package;
    std::string filename;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {datapack,
       "castle-2glb-java-datapack.zip",
       {"pack.mcmeta", models + "/parts/part_001.mcfunction", models + "/build.mcfunction",
        "README.txt"}},
      {functions, "castle-2glb.zip", {"castle-2glb.mcfunction"}},
      {mcpack,
       "castleglb.mcpack",
       {"functions/" + mcpackFunction + ".mcfunction", "manifest.json", "README.txt"}},
      {functionZip, "tower.zip", {checkedEntryNames(functionZip.bytes).front(), "manifest.json", "README.txt"}},
      {server,
       "castle-bedrock-server.zip",
       {pf + "_behavior_pack/manifest.json", pf + "_behavior_pack/functions/" + pf + ".mcfunction",
        "world_behavior_packs.json", "README.txt"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.filename);
    EXPECT_EQ(test.package.filename, test.filename);
    EXPECT_EQ(checkedEntryNames(test.package.bytes), test.names);
  }
  EXPECT_TRUE(checkedEntryNames(functionZip.bytes).front().starts_with("functions/tower_"));

  // Two commands fit one part, so the build file calls that part directly, with no marker and no
  // schedule. The text is compared whole, so any additional line fails.
  EXPECT_EQ(zipEntryText(datapack.bytes, models + "/build.mcfunction"),
            "# Tessaria Java datapack\n# Place yourself at the desired model origin, then run the "
            "function below.\nfunction tessaria:models/" +
                std::string(lowerIdentifier) + "/parts/part_001\n");
  EXPECT_TRUE(zipEntryText(datapack.bytes, "README.txt")
                  .ends_with("execute:\n\n/function tessaria:models/" + std::string(lowerIdentifier) +
                             "/build"));
  EXPECT_EQ(nlohmann::json::parse(zipEntryText(datapack.bytes, "pack.mcmeta"))["pack"]["description"],
            "Tessaria Java datapack: Castle 2.glb");
  // Compared as text rather than as parsed JSON, which also fixes the layout and the order of the
  // keys.
  EXPECT_EQ(zipEntryText(server.bytes, "world_behavior_packs.json"),
            "[\n  {\n    \"pack_id\": \"" + std::string(lowerIdentifier) +
                "\",\n    \"version\": [1, 0, 0]\n  }\n]");
  EXPECT_EQ(zipEntryText(server.bytes, "README.txt"),
            serverReadme(pf + "_behavior_pack", pf, lowerIdentifier));
  // The leading spaces and the line break belong to the search, so a longer function name that
  // merely starts the same way does not match.
  EXPECT_TRUE(zipEntryText(mcpack.bytes, "README.txt").find("   /function " + mcpackFunction + "\n") !=
              std::string::npos);
  const nlohmann::json manifest = nlohmann::json::parse(zipEntryText(mcpack.bytes, "manifest.json"));
  EXPECT_EQ(manifest["header"]["name"], "Castle");
  EXPECT_EQ(manifest["header"]["description"], "Exported from Tessaria.");
  // Bedrock needs different uuids for a pack's header and its module. The module's is the header's
  // with the first digit changed, here 3 to a, so it stays the same when the pack is rebuilt with
  // the same identifier.
  EXPECT_EQ(manifest["modules"][0]["uuid"], "af2504e0-4f89-11d3-9a0c-0305e82c3301");
  EXPECT_EQ(nlohmann::json::parse(zipEntryText(server.bytes, pf + "_behavior_pack/manifest.json"))
                ["header"]["description"],
            "Tessaria Bedrock server behavior pack.");
}

TEST(ModelPackagesTest, LongBuildsCarryTheirTickFilesInBothBedrockLayouts) {
  // A checkerboard merges into no boxes: one line per cell, past the single-body limit.
  BlockGrid grid;
  // Equal blocks touch only diagonally: stone at (0, 0) has dirt at (1, 0) and (0, 1), so no run
  // or neighbouring row can join it. The 100 x 100 cells therefore give 10,000 commands.
  for (std::int64_t x = 0; x < 100; ++x) {
    for (std::int64_t z = 0; z < 100; ++z) {
      grid.setBlock({x, 0, z}, BlockID((x + z) % 2 == 0 ? "minecraft:stone" : "minecraft:dirt"));
    }
  }
  const auto archive = archiveOf(grid, "Board");
  const auto output = makeBedrockFunctions(grid, "board", nullptr, {});
  // Guards the premise of the test: with a single body there would be no tick file to look for,
  // and the checks below would mean nothing.
  ASSERT_GT(output.bodies.size(), 1U);
  const std::vector<std::string> pack = checkedEntryNames(makeMcPack(archive).bytes);
  const std::vector<std::string> server =
      checkedEntryNames(makeBedrockServerPack(output, "board", "Board").bytes);
  for (const auto* names : {&pack, &server}) {
    // Matching by suffix serves both layouts, since the mcpack keeps functions/ at its root while
    // the server pack nests it in the behavior pack folder.
    const auto has = [&](std::string_view suffix) {
      return std::any_of(names->begin(), names->end(),
                         [&](const std::string& name) { return name.ends_with(suffix); });
    };
    EXPECT_TRUE(has("functions/tick.json"));
    EXPECT_GT(std::count_if(names->begin(), names->end(),
                            [](const std::string& name) { return name.ends_with(".mcfunction"); }),
              2);
  }
  // README.txt closes both packages, so the entry before it is the last one that belongs to the
  // pack's structure.
  EXPECT_EQ(pack.end()[-2], "manifest.json");
  EXPECT_EQ(server.end()[-2], "world_behavior_packs.json");
}

// The commands one function call runs, its own and those of the functions it calls at once
// (scheduled ones run in later ticks); comments are no commands.
std::size_t commandsOfCall(const std::string& zip, const std::string& folder, const std::string& file) {
  const std::string text = zipEntryText(zip, folder + "/" + file);
  std::size_t commands = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // On a last line without a line break, find returns npos; substr then clamps the oversized
    // length to the rest of the text, and start moves to the end so that the loop stops.
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (line.empty() || line.starts_with('#')) continue;
    ++commands;
    // Both "function x" and "execute ... run function x" run within the current call and are
    // followed. A "schedule function x" line matches neither pattern, so it counts as one command
    // and its target is left out.
    if (!line.starts_with("function ") && line.find(" run function ") == std::string::npos) continue;
    // The last two path segments locate the called file: "function
    // tessaria:models/cube/parts/part_001" gives the name "part_001" and the subfolder "parts",
    // hence "parts/part_001.mcfunction" under the same folder.
    const std::string name = line.substr(line.rfind('/') + 1);
    const std::string sub = line.substr(0, line.rfind('/'));
    // The call line itself was counted above and the callee's commands are added to it. The
    // recursion relies on functions not calling each other in a circle.
    commands += commandsOfCall(zip, folder, sub.substr(sub.rfind('/') + 1) + "/" + name + ".mcfunction");
  }
  return commands;
}

TEST(ModelPackagesTest, LargeJavaDatapacksRunOnePartATickUnderTheCommandChainLimit) {
  // A 64-cell cube of alternating blocks merges into nothing: 262,144 commands in five parts.
  BlockGrid grid;
  // 262,144 is exactly 4 x 65,536, so parts that must stay strictly below 65,536 commands need a
  // fifth.
  for (std::int64_t x = 0; x < 64; ++x) {
    for (std::int64_t y = 0; y < 64; ++y) {
      for (std::int64_t z = 0; z < 64; ++z) {
        grid.setBlock({x, y, z}, BlockID((x + y + z) % 2 == 0 ? "minecraft:stone" : "minecraft:dirt"));
      }
    }
  }
  const auto commands = McFunctionExporter::placementCommands(grid);
  const NamedPackage datapack = makeJavaDatapack(grid, commands, "Cube", "cube");
  const std::string folder = "data/tessaria/function/models/cube";
  const std::string fn = "tessaria:models/cube";
  const std::string tag = "tessaria.build.cube";
  const std::string now = "@e[type=minecraft:marker,tag=" + tag + "+now]";

  const std::string build = zipEntryText(datapack.bytes, folder + "/build.mcfunction");
  // A scheduled function does not keep the position of the player who started the build, so a
  // marker summoned at the origin holds it. The "+2" tag names the step that is to pick the marker
  // up next.
  EXPECT_NE(build.find("summon minecraft:marker ~ ~ ~ {Tags:[\"" + tag + "\",\"" + tag + "+2\"]}\n"
                       "function " + fn + "/parts/part_001\nschedule function " + fn + "/steps/step_002 1t append\n"),
            std::string::npos)
      << build;
  std::size_t total = commandsOfCall(datapack.bytes, folder, "build.mcfunction");
  EXPECT_LT(total, 65536U);
  std::size_t parts = 1;
  for (;; ++parts) {
    // Step files are numbered from 2, because the build runs part 1 itself. The prefix pads to
    // three digits: "00" for 2 to 9 and "0" from 10 on.
    const std::string step = "steps/step_" + std::string(parts + 1 < 10 ? "00" : "0") +
                             std::to_string(parts + 1) + ".mcfunction";
    const std::string text = zipEntryText(datapack.bytes, folder + "/" + step);
    // Running as the marker and at its position places each later part relative to the original
    // origin.
    EXPECT_NE(text.find("execute as " + now + " at @s run function " + fn + "/parts/part_"), std::string::npos)
        << text;
    const std::size_t call = commandsOfCall(datapack.bytes, folder, step);
    EXPECT_LT(call, 65536U) << step;
    total += call;
    // Removing the marker is the sign of the last step. Any other step must schedule a successor,
    // and the ASSERT below ends the loop if it does not.
    if (text.find("kill " + now + "\n") != std::string::npos) break;
    ASSERT_NE(text.find("schedule function " + fn + "/steps/step_"), std::string::npos) << text;
  }
  // The break skips the loop's own increment. With step_005 as the last step, parts is 4 at that
  // point and becomes 5 here.
  ++parts;
  // With five parts the total below comes to 262,144 + 3 + 7 x 3 + 5 = 262,173, so a part that is
  // missing or run twice changes the sum.
  EXPECT_EQ(parts, 5U);
  // Every part ran once; the extra commands are the marker's, its tags and the schedules: three in
  // the build, seven in every step but the last, five in the last.
  EXPECT_EQ(total, commands.size() + 3 + 7 * (parts - 2) + 5);
  EXPECT_NE(zipEntryText(datapack.bytes, "README.txt").find("one part each game tick"), std::string::npos);
}

TEST(ModelPackagesTest, NamesFollowTheTitle) {
  const BlockGrid grid = plainGrid();
  const auto commands = McFunctionExporter::placementCommands(grid);
  const std::string longName(70, 'x');
  struct Case {
    std::string title;
    std::string datapack;
    std::string bedrockNamespace;
  };
  // A title without usable characters falls back to "modell". Java filenames keep letters such as
  // ü and the full length, while the Bedrock name is reduced to ASCII and cut to 64 characters.
  const std::vector<Case> cases{
      {"!!!", "modell-java-datapack.zip", "modell"},
      {"Grüne Brücke 2", "grüne-brücke-2-java-datapack.zip", "grune-brucke-2"},
      {"Castle 2.glb", "castle-2glb-java-datapack.zip", "castle-2glb"},
      {longName, longName + "-java-datapack.zip", std::string(64, 'x')},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    EXPECT_EQ(makeJavaDatapack(grid, commands, test.title, "id").filename, test.datapack);
    EXPECT_EQ(makeBedrockFunctions(grid, fileSlug(test.title), &commands, {}).name,
              test.bedrockNamespace);
  }
  const auto output = makeBedrockFunctions(grid, longName, &commands, {});
  EXPECT_EQ(checkedEntryNames(makeBedrockServerPack(output, "x", "X", std::string(identifier)).bytes)
                .back(),
            "README.txt");
  // The 64-character name is cut again to make room for the identifier: 31 + 1 + 32 = 64.
  EXPECT_EQ(packFunctionName(output.name, lowerIdentifier),
            std::string(31, 'x') + "_3f2504e04f8911d39a0c0305e82c3301");
}

TEST(ModelPackagesTest, FrameSupportTagsFollowThePackMetadataOnlyWithFrames) {
  BlockGrid grid = plainGrid();
  // The frame lies on the stone at {0, 1, 0}. The opposite case, a grid without frames, is covered
  // by the exact entry list of the first test, where the parts directly follow pack.mcmeta.
  grid.setBlock({0, 2, 0}, BlockID("minecraft:item_frame[facing=up]"));
  const auto names = checkedEntryNames(
      makeJavaDatapack(grid, McFunctionExporter::placementCommands(grid), "f", "m").bytes);
  ASSERT_GE(names.size(), 3U);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"pack.mcmeta", "data/tessaria/tags/block/frame_support.json",
                                      "data/tessaria/tags/block/frame_support_wall.json"}));
}

TEST(ModelPackagesTest, PackIdentityFollowsTheGivenHeader) {
  const auto archive = archiveOf(plainGrid(), "Castle.glb");
  const auto manifestOf = [](const NamedPackage& package) {
    return zipEntryText(package.bytes, "manifest.json");
  };
  const NamedPackage first = makeMcPack(archive, "", std::string(identifier));
  const NamedPackage second = makeMcPack(archive, "", std::string(identifier));
  EXPECT_EQ(manifestOf(first), manifestOf(second));
  EXPECT_EQ(zipEntryText(first.bytes, "README.txt"), zipEntryText(second.bytes, "README.txt"));
  // Without a header even the same archive gives two different manifests, so the identity is not
  // derived from the content.
  EXPECT_NE(manifestOf(makeBedrockFunctionZip(archive)), manifestOf(makeBedrockFunctionZip(archive)));
  EXPECT_NE(manifestOf(makeMcPack(archive)), manifestOf(makeBedrockFunctionZip(archive)));
}

TEST(ModelPackagesTest, BlockEntityWithoutABlockIsRefused) {
  BlockGrid grid = plainGrid();
  // {9, 9, 9} lies outside the filled cells, so this data has no block to belong to.
  grid.blockEntities.insertOrAssign({9, 9, 9}, MinecraftBlockEntityData{5023, "x", 0});
  try {
    makeBedrockFunctions(grid, "Castle", nullptr, {});
    FAIL() << "exported";
  } catch (const BedrockFunctionExporter::UnsupportedBlock& error) {
    // The error carries the lower-cased build name here, not the text of a block state.
    EXPECT_EQ(error.raw(), "castle");
    EXPECT_EQ(BedrockFunctionExporter::failureKey(error), "worldError.export.entity");
  }
  EXPECT_NO_THROW(makeBedrockFunctions(plainGrid(), "Castle", nullptr, {}));
}

TEST(ModelPackagesTest, UnsafeEntryNamesAreRefusedBeforeWriting) {
  // The rule works on whole path segments: "..data" passes while a segment equal to ".." does not,
  // and "dir/" fails because its last segment is empty. The escapes cover DEL, the control
  // character U+0085 in its two-byte UTF-8 form, and a byte that is not valid UTF-8.
  const std::vector<std::pair<std::string, bool>> cases{
      {"a/b.txt", true},     {"grüne/brücke.json", true}, {"..data", true},
      {"", false},           {"/etc/passwd", false},      {"../up", false},
      {"a/../b", false},     {"a/..", false},             {"a//b", false},
      {"a/./b", false},      {"a\\b", false},             {"tab\there", false},
      {"line\nbreak", false}, {"del\x7F", false},         {"c1\xC2\x85", false},
      {"bad\xFF", false},    {"dir/", false},
  };
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(isSafeEntryName(name), safe) << name;
    if (!safe) {
      try {
        // The bad name comes second, behind an acceptable one, so a check of the first entry alone
        // would not be enough.
        packageArchive({{"ok.txt", "1"}, {name, "2"}});
        ADD_FAILURE() << name;
      } catch (const Error& error) {
        EXPECT_EQ(error.key(), "export.zip.entryName");
      }
    }
  }
}

TEST(ModelPackagesTest, EveryFormatOfASavedModel) {
  const auto archive = archiveOf(plainGrid(), "Castle.glb");
  // A list rather than a map, because the order of the writes is part of the check. "castle.zip"
  // also occurs twice, told apart by its folder.
  std::vector<std::pair<std::string, std::string>> written;
  std::map<std::string, std::string> bytes;
  const bool bedrock = exportAllFormats(
      archive, identifier, "Castle", [&](const std::string& folder, const std::string& name,
                                        const std::string& data) {
        written.emplace_back(folder, name);
        bytes[folder] = data;
        checkedEntryNames(data);
      });
  EXPECT_TRUE(bedrock);
  EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{
                         {"Java-Datapack", "castle-java-datapack.zip"},
                         {"Java-MCFunction", "castle.zip"},
                         {"Bedrock-MCPack", "castle.mcpack"},
                         {"Bedrock-MCFunction", "castle.zip"},
                         {"Bedrock-Server", "castle-bedrock-server.zip"}}));
  // Both Bedrock formats are the same package under two filenames, with one identity taken from
  // the identifier.
  EXPECT_EQ(bytes["Bedrock-MCPack"], bytes["Bedrock-MCFunction"]);

  // A writer that fails stops the export at once.
  int calls = 0;
  EXPECT_THROW(exportAllFormats(archive, identifier, "Castle",
                                [&](const std::string&, const std::string&, const std::string&) {
                                  ++calls;
                                  throw Error("disk.full");
                                }),
               Error);
  EXPECT_EQ(calls, 1);
}

TEST(ModelPackagesTest, ModelsWithoutABedrockFormKeepTheirJavaPackages) {
  BlockGrid grid = plainGrid();
  grid.setBlock({0, 2, 0}, BlockID("minecraft:moving_piston[facing=north,type=normal]"));
  const auto archive = archiveOf(grid, "Lab.glb");
  std::vector<std::string> folders;
  // The result tells whether the Bedrock formats were written. A block without a Bedrock form
  // makes it false but does not throw, and both Java formats are still handed to the writer.
  EXPECT_FALSE(exportAllFormats(archive, identifier, "Lab",
                                [&](const std::string& folder, const std::string&,
                                    const std::string& data) {
                                  folders.push_back(folder);
                                  checkedEntryNames(data);
                                }));
  EXPECT_EQ(folders, (std::vector<std::string>{"Java-Datapack", "Java-MCFunction"}));
  const auto artifacts = makeAllPackages(archive, nullptr, identifier);
  // One artifact here against two folders above, because this list has no entry for the plain Java
  // function zip. The ASSERT also guards the index below.
  ASSERT_EQ(artifacts.size(), 1U);
  EXPECT_EQ(artifacts[0].filename, "labglb-java-datapack.zip");
}

TEST(ModelPackagesTest, TestBlocksArePlacedAsConcreteInBedrock) {
  BlockGrid grid = plainGrid();
  grid.setBlock({0, 2, 0}, BlockID("minecraft:test_block[mode=accept]"));
  grid.setBlock({1, 2, 0}, BlockID("minecraft:test_instance_block"));
  const auto build = makeBedrockFunctions(grid, "lab", nullptr, {});
  // The bodies are joined first, so the checks do not depend on how the commands are split among
  // files.
  std::string text;
  for (const auto& body : build.bodies) text += body.bytes;
  EXPECT_NE(text.find("minecraft:green_concrete"), std::string::npos) << text;
  EXPECT_NE(text.find("minecraft:purple_concrete"), std::string::npos) << text;
  // The build is named "lab" so that its own name cannot put "test_" into the text.
  EXPECT_EQ(text.find("test_"), std::string::npos) << text;
  EXPECT_TRUE(exportAllFormats(archiveOf(grid, "Lab.glb"), identifier, "Lab",
                               [](const std::string&, const std::string&, const std::string&) {}));
}

TEST(ModelPackagesTest, DamagedArchivesFailBeforeAnythingIsWritten) {
  BlockArchiveCodec::Archive badIndex = archiveOf(plainGrid(), "a");
  // The grid has two distinct states, so 99 points past the end of the archive's list of blocks.
  badIndex.boxes.back().blockIndex = 99;
  BlockArchiveCodec::Archive huge = archiveOf(plainGrid(), "a");
  // Its volume is 30,000,000 cubed, about 2.7 x 10^22, more than 64 bits can count, so a plain
  // product of the three sides would overflow.
  huge.boxes.push_back({{0, 0, 0}, {29'999'999, 29'999'999, 29'999'999}, 0});
  BlockArchiveCodec::Archive outside = archiveOf(plainGrid(), "a");
  // One cell thick, so the volume is modest; what makes it invalid is the x coordinate of
  // 30,000,001.
  outside.boxes.push_back({{0, 0, 0}, {30'000'001, 0, 0}, 0});
  for (const auto* archive : {&badIndex, &huge, &outside}) {
    int calls = 0;
    EXPECT_THROW(exportAllFormats(*archive, identifier, "x",
                                  [&](const std::string&, const std::string&, const std::string&) {
                                    ++calls;
                                  }),
                 BlockArchiveCodec::ArchiveError);
    // Zero calls show that the archive is checked before the first package goes out, so a damaged
    // model leaves no partial export.
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(makeAllPackages(*archive, nullptr, identifier), BlockArchiveCodec::ArchiveError);
    EXPECT_THROW(makeMcPack(*archive), BlockArchiveCodec::ArchiveError);
  }
}

TEST(ModelPackagesTest, CancellationEndsBothExports) {
  const BlockGrid grid = plainGrid();
  const auto archive = archiveOf(grid, "a");
  std::stop_source stop;
  stop.request_stop();
  // The archive is built before this scope opens, since the stop is already requested and
  // everything that polls for cancellation from here to the end of the test is meant to end early.
  const CancellationScope scope(stop.get_token());
  int calls = 0;
  EXPECT_THROW(exportAllFormats(archive, identifier, "x",
                                [&](const std::string&, const std::string&, const std::string&) {
                                  ++calls;
                                }),
               CancellationError);
  EXPECT_EQ(calls, 0);
  EXPECT_THROW(makeAllPackages(archive, &grid, identifier), CancellationError);
}

TEST(ModelPackagesTest, MarketplacePackages) {
  const BlockGrid grid = plainGrid();
  const auto archive = archiveOf(grid, "Castle.glb");
  const auto all = makeAllPackages(archive, nullptr, identifier);
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[0].kind, MarketplaceArtifactKind::javaDatapack);
  EXPECT_EQ(all[0].filename, "castleglb-java-datapack.zip");
  EXPECT_EQ(all[0].targetVersion, "Java 26.3 (data pack 121.0)");
  EXPECT_EQ(all[1].kind, MarketplaceArtifactKind::bedrockMcPack);
  EXPECT_EQ(all[1].filename, "castleglb.mcpack");
  EXPECT_EQ(all[2].kind, MarketplaceArtifactKind::bedrockServerPack);
  EXPECT_EQ(all[2].filename, "castleglb-bedrock-server.zip");
  for (const auto& artifact : all) {
    EXPECT_EQ(artifact.generatorVersion, "tessaria-packages-v3-bedrock-states");
    if (artifact.kind != MarketplaceArtifactKind::javaDatapack) {
      EXPECT_EQ(artifact.targetVersion, "Bedrock 1.26.50+");
    }
  }
  // The display name drops the extension that the filename slug keeps as "castleglb".
  EXPECT_EQ(nlohmann::json::parse(zipEntryText(all[1].data, "manifest.json"))["header"]["name"],
            "Castle");
  // The same model rebuilt keeps its pack identity.
  const auto again = makeAllPackages(archive, &grid, identifier, "Castle.glb");
  // This run passes the grid and the title explicitly, whereas the first left both to be taken
  // from the archive; the two ways must lead to the same manifest.
  ASSERT_EQ(again.size(), 3U);
  EXPECT_EQ(zipEntryText(again[1].data, "manifest.json"), zipEntryText(all[1].data, "manifest.json"));
  EXPECT_EQ(checkedEntryNames(again[2].data), checkedEntryNames(all[2].data));

  // The limit holds for packages of exactly its size and refuses one byte more.
  const std::uint64_t largest = std::max(all[1].data.size(), all[2].data.size());
  // The limit equals the larger Bedrock package. One byte less leaves one artifact, so the two
  // Bedrock packages are dropped together even if only one of them is too big.
  EXPECT_EQ(makeAllPackages(archive, &grid, identifier, {}, largest).size(), 3U);
  EXPECT_EQ(makeAllPackages(archive, &grid, identifier, {}, largest - 1).size(), 1U);
}

TEST(ModelPackagesTest, StructureBlocksAreEstimatedAgainstTheLimit) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  ASSERT_NE(registry, nullptr);
  BlockGrid grid;
  // 10 x 1 x 10 barrels merge into a single box, yet the estimate counts each cell: 100 x 73 =
  // 7,300 bytes. A limit of 7,299 therefore already leaves the Java package alone.
  grid.fill({0, 0, 0}, {9, 0, 9}, BlockID(registry->normalizedState("minecraft:barrel")));
  const auto archive = archiveOf(grid, "Barrels");
  // 100 cells at 29 + 32 + "empty_barrel" (12) bytes each.
  EXPECT_EQ(makeAllPackages(archive, &grid, identifier, {}, 100 * 73 - 1).size(), 1U);
  const auto all = makeAllPackages(archive, &grid, identifier, {}, marketplacePackageLimit);
  ASSERT_EQ(all.size(), 3U);
  for (const auto& name : checkedEntryNames(all[1].data)) {
    // Structure names contain "empty_", as in the 12-character "empty_barrel" that the estimate
    // above includes.
    if (name.starts_with("structures/")) {
      EXPECT_NE(name.find("empty_"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace Tessaria
