#include "worlds/functions/function_installer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cell_map.hpp"
#include "importers/mesh/minecraft_function_block_importer.hpp"
#include "localization/localizer.hpp"
#include "nbt/java_nbt.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
namespace installer = MinecraftFunctionInstaller;
using McFunctionExporter::ExportedFile;
using TestingSupport::compoundOf;
using TestingSupport::gzipNBT;
using TestingSupport::ScratchFolder;

// Reads in binary mode so that gzip data comes back byte for byte. A file that cannot be opened
// gives an empty string, which FunctionRuns::call treats as a missing function.
std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The message key an NBT refusal carries, or the world error's key; empty when nothing threw.
std::string refusalKey(const std::function<void()>& action) {
  try {
    action();
  } catch (const MinecraftNBTError& error) {
    // An NBT error that isn't an "unsupported" one is folded into the single word "malformed", so
    // a test need not depend on its wording. Exceptions of other types pass through and fail the
    // test that called.
    return error.isUnsupported() ? error.message() : "malformed";
  } catch (const MinecraftWorldError& error) {
    return error.messageKey();
  }
  return {};
}

TEST(FunctionNameTest, FoldsKeepsAndDropsCharacters) {
  // Two spaces give two hyphens because runs are not collapsed, while a tab is dropped instead of
  // becoming a hyphen. Titles that lose every character, such as "!!!" or "日本", end at the
  // fallback name, as the empty title does.
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"Château 2", "chateau-2"},
      {"!!!", "modell"},
      {"My  House", "my--house"},
      {"Mein  Haus!", "mein--haus"},
      {"_-Tower-_", "tower"},
      {"Ｆｕｌｌ１", "full1"},
      {"Tab\there", "tabhere"},
      {"日本", "modell"},
      {"", "modell"},
  };
  for (const auto& c : cases) EXPECT_EQ(installer::functionName(c.title), c.name) << c.title;

  // A long title stays within the byte limit, so every file name it makes fits 255 bytes.
  const std::string name = installer::functionName(std::string(300, 'a'));
  // 300 letters are cut to the 200 that maxFunctionNameBytes allows.
  EXPECT_EQ(name, std::string(installer::maxFunctionNameBytes, 'a'));
  // The longest name in this pattern: 1 for the leading dot, 200 for the name, 21 for
  // ".part.1000.mcfunction" and 21 for the temporary ending make 243 bytes. The part number has
  // four digits here because %03d sets a minimum width, not a maximum.
  EXPECT_LE(("." + name + ".part.1000.mcfunction.tmp-0123456789abcdef").size(), 255u);
  // Pins the order of cutting and trimming. The title folds to 199 letters plus "-b", 201 bytes;
  // the cut to 200 leaves a hyphen at the end, and the trim after it gives 199 letters. Trimming
  // first would leave that hyphen in the name.
  EXPECT_EQ(installer::functionName(std::string(199, 'a') + " b"), std::string(199, 'a'));
}

TEST(MakeFunctionFilesTest, ThreeExportFilesBecomeAnEntryThreePartsAndTwoSteps) {
  // The first exported file already has the name the entry needs, so it has to move to
  // "house.part.001.mcfunction" for the entry to take its place.
  const std::vector<ExportedFile> exported = {{"house.mcfunction", "a\n", 10, 8},
                                              {"house_2.mcfunction", "b\n", 11, 9},
                                              {"house_3.mcfunction", "c\n", 12, 10}};
  const auto files = installer::makeFunctionFiles(exported, "house");
  // One entry, three parts and two steps: part 1 is run by the entry itself, so steps start at
  // 002. Index 0 is the entry, 1 to 3 are the parts, 4 and 5 the steps.
  ASSERT_EQ(files.size(), 6u);
  const std::string tag = "tessaria.build.house";
  const std::string now = "@e[type=minecraft:marker,tag=" + tag + "+now]";
  // The numbers after the contents are the line and command counts: four comment lines and three
  // commands give 7 and 3. The marker is summoned with the tag "+2", which is what step 002 looks
  // for in the next tick.
  EXPECT_EQ(files[0], (ExportedFile{"house.mcfunction",
                                    "# Tessaria\n# Run with: /function tessaria:house\n"
                                    "# The parts run one a tick; keep the area loaded until the last one "
                                    "has run. Each run builds\n"
                                    "# at its own marker, so runs started while another one builds are "
                                    "built whole as well.\n"
                                    "summon minecraft:marker ~ ~ ~ {Tags:[\"" + tag + "\",\"" + tag + "+2\"]}\n"
                                    "function tessaria:house.part.001\n"
                                    "schedule function tessaria:house.step.002 1t append\n",
                                    7, 3}));
  // A part keeps its contents and both counts; its file name is what changes.
  EXPECT_EQ(files[2], (ExportedFile{"house.part.002.mcfunction", "b\n", 11, 9}));
  // A middle step claims one waiting marker by swapping "+2" for "+now", runs its part there, then
  // hands the marker to step 003 with "+3". "+now" has to be gone at the end, or a later step
  // would also build at this marker. The last line schedules the same step again while another
  // run's marker still waits at "+2", since limit=1 serves one marker per call.
  EXPECT_EQ(files[4], (ExportedFile{"house.step.002.mcfunction",
                                    "tag @e[type=minecraft:marker,tag=" + tag + "+2,limit=1] add " + tag + "+now\n"
                                    "tag " + now + " remove " + tag + "+2\n"
                                    "execute as " + now + " at @s run function tessaria:house.part.002\n"
                                    "tag " + now + " add " + tag + "+3\n"
                                    "execute if entity " + now + " run schedule function tessaria:house.step.003 1t append\n"
                                    "tag " + now + " remove " + tag + "+now\n"
                                    "execute if entity @e[type=minecraft:marker,tag=" + tag +
                                        "+2] run schedule function tessaria:house.step.002 1t append\n",
                                    7, 7}));
  // The last step kills its marker where a middle step would tag it for the next one, so a
  // finished build leaves no entity behind. It still schedules itself again for other markers
  // waiting at "+3".
  EXPECT_EQ(files[5].contents,
            "tag @e[type=minecraft:marker,tag=" + tag + "+3,limit=1] add " + tag + "+now\n"
            "tag " + now + " remove " + tag + "+3\n"
            "execute as " + now + " at @s run function tessaria:house.part.003\n"
            "kill " + now + "\n"
            "execute if entity @e[type=minecraft:marker,tag=" + tag +
                "+3] run schedule function tessaria:house.step.003 1t append\n");
  // A single file needs no marker or schedule and comes back unchanged under its own name.
  EXPECT_EQ(installer::makeFunctionFiles({exported[0]}, "house"),
            std::vector<ExportedFile>{exported[0]});
}

// The game's function runs, as far as the installed packs use them: "function" runs a function
// within the call, "schedule function ... 1t" in the next tick (replacing a schedule of the same
// function unless "append" is given), markers are summoned with their tags, tagged, found (one of
// them, or all) and killed by tag, "execute as ... at @s" runs a function at each marker found and
// "execute if entity" runs a command when one is, and block lines place blocks (through the
// function importer) relative to where the function runs. One call stops after
// maxCommandChainLength commands, as the game stops it. The game finds entities in no order it
// promises; `newestFirst` chooses which of several a "limit=1" takes.
class FunctionRuns {
 public:
  // A part of at most 64,000 lines plus the seven commands of its step stays below this limit,
  // while two full parts in one call, 128,000 lines, would pass it.
  static constexpr std::int64_t chainLimit = 65'536;

  explicit FunctionRuns(fs::path folder, bool newestFirst = false)
      : folder_(std::move(folder)), newestFirst_(newestFirst) {}

  // Runs `function` at `position` in the current tick.
  void start(const std::string& function, const V3i& position) { runOne(function, position); }
  // The next tick: every function scheduled for it, in the order they were scheduled.
  void tick() {
    // The tick is advanced first, so entries stamped tick_ + 1 during the previous tick are now
    // due.
    ++tick_;
    // Due functions are taken out of scheduled_ before any of them runs. Running one can append to
    // scheduled_, which would invalidate the iterator of the loop, and what it appends belongs to
    // the following tick.
    std::vector<std::string> due;
    for (auto entry = scheduled_.begin(); entry != scheduled_.end();) {
      if (entry->first == tick_) {
        due.push_back(entry->second);
        entry = scheduled_.erase(entry);
      } else {
        ++entry;
      }
    }
    // Each due function goes through runOne and so gets a full command budget of its own, even
    // when several run in the same tick.
    for (const std::string& next : due) runOne(next, {0, 0, 0});  // scheduled runs start at spawn
  }
  void runUntilIdle() {
    // The bound on ticks ends the loop if a step keeps scheduling itself; what was left unbuilt or
    // unkilled then shows up in the block and marker checks.
    for (int ticks = 0; !scheduled_.empty() && ticks < 10'000; ++ticks) tick();
  }
  // Runs `function` at `position`, then every scheduled function tick by tick.
  void run(const std::string& function, const V3i& position) {
    start(function, position);
    runUntilIdle();
  }
  const CellMap<BlockID>& blocks() const { return blocks_; }
  bool anyRunStopped() const { return stopped_; }
  std::size_t markerCount() const { return markers_.size(); }

 private:
  // One build in progress. The position is where the entry ran, and the tags say which step has to
  // serve it next; as a set, they ignore a tag added twice.
  struct Marker {
    V3i position;
    std::set<std::string> tags;
  };

  void runOne(const std::string& function, const V3i& position) {
    // The budget is refilled here and not in call, so functions called from within a run draw on
    // the same budget as their caller.
    budget_ = chainLimit;
    call(function, position);
  }

  // Executes a function file line by line. Runs of block lines are gathered and placed together,
  // while any other command is executed at once. It returns void because the ASSERT macros need
  // that; a failed one abandons this call.
  void call(const std::string& function, const V3i& at) {
    ASSERT_TRUE(function.starts_with("tessaria:")) << function;
    // Drops the nine characters of "tessaria:", so "tessaria:house.part.001" reads
    // "house.part.001.mcfunction".
    const std::string text = readText(folder_ / (function.substr(9) + ".mcfunction"));
    ASSERT_FALSE(text.empty()) << function;
    std::string blockLines;
    std::size_t start = 0;
    while (start < text.size() && budget_ > 0) {
      // Without a final newline find gives npos, and min turns that into the end of the text.
      // start then lands past the end, which closes the loop and does not count as a stopped run.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      // Blank and comment lines go along with the block text but cost no budget.
      if (line.empty() || line.starts_with('#')) {
        blockLines += line + "\n";
        continue;
      }
      --budget_;
      if (line.starts_with("setblock ") || line.starts_with("fill ")) {
        blockLines += line + "\n";
        continue;
      }
      // Blocks gathered so far are placed before the command runs, which keeps the file's order:
      // if a called function writes the same cell, its block must be the one that stays.
      place(blockLines, at);
      blockLines.clear();
      command(line, at);
    }
    // Lines left over mean that the budget ran out, here or in a nested call. A file whose last
    // command uses up the last of the budget is still complete.
    if (start < text.size()) stopped_ = true;
    place(blockLines, at);
  }

  // The markers a selector "@e[type=minecraft:marker,tag=...(,limit=1)]" at the start of `text`
  // finds, and the rest of the text after it.
  std::pair<std::vector<std::size_t>, std::string> select(const std::string& text) {
    const std::string prefix = "@e[type=minecraft:marker,tag=";
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    const std::size_t close = text.find(']');
    const std::string inside = text.substr(prefix.size(), close - prefix.size());
    const bool one = inside.ends_with(",limit=1");
    // Cuts the eight characters of ",limit=1". The remaining tag must match exactly, so a search
    // for "...+2" does not find a marker holding just the tag without the number.
    const std::string tag = one ? inside.substr(0, inside.size() - 8) : inside;
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
      if (markers_[i].tags.contains(tag)) found.push_back(i);
    }
    // Markers are stored in the order they were summoned. The reversal has to come before the cut
    // to one, or limit=1 would take the oldest in both modes.
    if (newestFirst_) std::reverse(found.begin(), found.end());
    if (one && found.size() > 1) found.resize(1);
    // Skips the bracket and the space after it. For "tag @e[...] add x" the rest is "add x"; for a
    // kill, where the selector ends the line, it is empty.
    return {found, close + 1 < text.size() ? text.substr(close + 2) : std::string()};
  }

  // Dispatches on the start of the line; the number given to each substr is the length of that
  // prefix. Budget is spent in call, so the command behind "execute if entity ... run" costs
  // nothing extra.
  void command(const std::string& line, const V3i& at) {
    if (line.starts_with("function ")) {
      // A plain call finishes before the caller's next line and keeps the caller's position.
      call(line.substr(9), at);
    } else if (line.starts_with("schedule function ")) {
      std::istringstream words(line.substr(18));
      std::string function, delay, mode;
      words >> function >> delay >> mode;
      ASSERT_EQ(delay, "1t") << line;
      // A line without a mode leaves the word empty and so replaces, dropping earlier entries of
      // the same function. With two builds waiting for one step, that would lose one of the two
      // calls.
      if (mode != "append") {
        std::erase_if(scheduled_, [&](const auto& entry) { return entry.second == function; });
      }
      scheduled_.emplace_back(tick_ + 1, function);
    } else if (line.starts_with("summon minecraft:marker ~ ~ ~ {Tags:[")) {
      Marker marker{at, {}};
      // Collects each quoted string as a tag by jumping from an opening quote to its closing one
      // and on to the next opening one: {Tags:["a","a+2"]} gives "a" and "a+2".
      for (std::size_t open = line.find('"'); open != std::string::npos;) {
        const std::size_t closeQuote = line.find('"', open + 1);
        marker.tags.insert(line.substr(open + 1, closeQuote - open - 1));
        open = line.find('"', closeQuote + 1);
      }
      markers_.push_back(std::move(marker));
    } else if (line.starts_with("kill ")) {
      std::vector<std::size_t> found = select(line.substr(5)).first;
      // Sorts the indexes from high to low, since erasing shifts everything behind the erased
      // marker. For 0 and 2, erasing 0 first would move marker 2 to index 1 and the second erase
      // would miss it.
      std::sort(found.rbegin(), found.rend());
      for (const std::size_t index : found) markers_.erase(markers_.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (line.starts_with("tag ")) {
      const auto [found, rest] = select(line.substr(4));
      const bool add = rest.starts_with("add ");
      ASSERT_TRUE(add || rest.starts_with("remove ")) << line;
      const std::string tag = rest.substr(add ? 4 : 7);
      for (const std::size_t index : found) {
        if (add) {
          markers_[index].tags.insert(tag);
        } else {
          markers_[index].tags.erase(tag);
        }
      }
    } else if (line.starts_with("execute as ")) {
      const auto [found, rest] = select(line.substr(11));
      const std::string run = "at @s run function ";
      ASSERT_TRUE(rest.starts_with(run)) << line;
      // Positions are copied before anything runs, because the called function may itself summon
      // or kill markers and make the indexes or references stale.
      std::vector<V3i> positions;
      for (const std::size_t index : found) positions.push_back(markers_[index].position);
      for (const V3i& position : positions) call(rest.substr(run.size()), position);
    } else if (line.starts_with("execute if entity ")) {
      const auto [found, rest] = select(line.substr(18));
      ASSERT_TRUE(rest.starts_with("run ")) << line;
      // The command runs once however many markers were found, at the caller's position.
      if (!found.empty()) command(rest.substr(4), at);
    } else {
      // An unknown command fails the test, so a new kind of line in the generated files has to be
      // modelled here before the block comparisons mean anything.
      ADD_FAILURE() << "unknown command: " << line;
    }
  }

  void place(const std::string& lines, const V3i& at) {
    // Text of comments and blank lines alone places nothing and is not handed to the importer.
    if (lines.find("setblock ") == std::string::npos && lines.find("fill ") == std::string::npos) {
      return;
    }
    const BlockGrid placed = MinecraftFunctionBlockImporter::importGrid(lines, 1 << 20);
    for (const auto [cell, block] : placed.blocks) {
      // Cells are moved by the position of the run, and a later block replaces an earlier one in
      // the same cell.
      blocks_.insertOrAssign({at.x + cell.x, at.y + cell.y, at.z + cell.z}, block);
    }
  }

  fs::path folder_;
  bool newestFirst_;
  CellMap<BlockID> blocks_;
  std::vector<Marker> markers_;
  // The tick an entry is due and the function's name, in the order of scheduling. With "append"
  // the same function can stand here more than once.
  std::vector<std::pair<std::int64_t, std::string>> scheduled_;
  std::int64_t tick_ = 0;
  // Commands left in the current run, shared by its nested calls.
  std::int64_t budget_ = 0;
  // Stays true once any run was cut short, so one check at the end covers the whole build.
  bool stopped_ = false;
};

// Gives each test a scratch folder in which it creates its worlds, along with the models they
// install.
class FunctionInstallerTest : public ::testing::Test {
 protected:
  ScratchFolder folder{"function-installer"};

  // Writes the two files the installer needs in a world: a gzipped level.dat, and a session.lock,
  // without which an install is refused. Calling it again with the same name writes the same
  // folder, which the version tests use to try one level.dat after another.
  MinecraftWorldDescriptor world(const JavaNBTCompound& levelData, std::string name = "w") const {
    const fs::path worldFolder = folder.path() / name;
    folder.write(name + "/level.dat", gzipNBT(levelData));
    folder.write(name + "/session.lock", "x");
    MinecraftWorldDescriptor descriptor;
    descriptor.id = worldFolder.string();
    descriptor.displayName = "My World";
    descriptor.folderURL = worldFolder;
    descriptor.levelDataURL = worldFolder / "level.dat";
    return descriptor;
  }
  MinecraftWorldDescriptor currentWorld(std::string name = "w") const {
    return world(compoundOf({{"Data", JavaNBT::ofCompound(compoundOf(
                                          {{"DataVersion", JavaNBT::ofInt(5023)}}))}}),
                 std::move(name));
  }
  static BlockGrid house() {
    BlockGrid grid;
    // The minimum corner is (10, 64, -3), so in the installed function this block stands at ~0 ~0
    // ~0 and the planks at ~1 ~1 ~0.
    grid.setBlock({10, 64, -3}, BlockID("minecraft:stone"));
    grid.setBlock({11, 65, -3}, BlockID("minecraft:oak_planks"));
    return grid;
  }
  // A model of more commands than one run may hold: 64 × 64 × 64 cells from `corner` of two
  // alternating blocks (nothing merges into a fill), 262,144 commands in five parts.
  static BlockGrid checkerCube(const V3i& corner) {
    BlockGrid grid;
    for (std::int64_t x = 0; x < 64; ++x) {
      for (std::int64_t y = 0; y < 64; ++y) {
        for (std::int64_t z = 0; z < 64; ++z) {
          // The parity of x + y + z changes with a step along any axis, so no two neighbouring
          // cells hold the same block.
          grid.setBlock({corner.x + x, corner.y + y, corner.z + z},
                        BlockID((x + y + z) % 2 == 0 ? "minecraft:stone" : "minecraft:dirt"));
        }
      }
    }
    return grid;
  }
};

TEST_F(FunctionInstallerTest, ChecksTheWorldsEditionAndDataVersion) {
  // Puts DataVersion on the root with no "Data" around it, the layout the first check accepts.
  const auto at = [](std::int32_t version) {
    return compoundOf({{"DataVersion", JavaNBT::ofInt(version)}});
  };
  EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(world(at(5023))); }), "");
  EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(currentWorld()); }), "");
  // One wrong number, the right number as a long and as a short, a wrong version in "Data" beside
  // a right one on the root, and no version at all. The fourth shows that "Data" wins and the root
  // is not consulted once it exists.
  const JavaNBTCompound refused[] = {
      at(5022),
      compoundOf({{"DataVersion", JavaNBT::ofLong(5023)}}),
      compoundOf({{"DataVersion", JavaNBT::ofShort(5023)}}),
      compoundOf({{"Data", JavaNBT::ofCompound(at(4000))}, {"DataVersion", JavaNBT::ofInt(5023)}}),
      compoundOf({}),
  };
  for (const auto& levelData : refused) {
    EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(world(levelData)); }),
              "minecraftFunction.wrongVersion");
  }
  MinecraftWorldDescriptor bedrock = currentWorld();
  bedrock.edition = MinecraftWorldDescriptor::Edition::bedrock;
  EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(bedrock); }),
            "minecraftFunction.javaRequired");

  // A damaged level.dat is an error of its own, never a pass.
  const MinecraftWorldDescriptor damaged = currentWorld("damaged");
  const std::string bytes = readText(damaged.levelDataURL);
  // Half the bytes leave a gzip stream without its end.
  folder.write("damaged/level.dat", bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(installer::checkWorldVersion(damaged), Error);
}

TEST_F(FunctionInstallerTest, InstallsAOneFileFunctionAtTheModelsCorner) {
  const MinecraftWorldDescriptor target = currentWorld();
  // The two flags leave existing functions in place and ask for no copy of the world.
  const auto result = installer::install(house(), "House", target, false, false,
                                         installer::WorldEditSafety::direct());
  EXPECT_EQ(result.target, target);
  EXPECT_EQ(result.functionName, "tessaria:house");
  // The count covers function files; pack.mcmeta is written as well but not counted.
  EXPECT_EQ(result.writtenFileCount, 1);
  EXPECT_EQ(result.deletedFileCount, 0);
  const fs::path pack = target.folderURL / "datapacks" / "Tessaria Functions";
  EXPECT_EQ(result.functionDirectory, pack / "data/tessaria/function");
  const std::string function = readText(result.functionDirectory / "house.mcfunction");
  EXPECT_NE(function.find("setblock ~0 ~0 ~0 minecraft:stone"), std::string::npos) << function;
  EXPECT_NE(function.find("setblock ~1 ~1 ~0 minecraft:oak_planks"), std::string::npos) << function;
  EXPECT_NE(readText(pack / "pack.mcmeta").find("\"description\": \"Tessaria Functions\""),
            std::string::npos);
  // The model has no item frames, so no tag files are expected.
  EXPECT_FALSE(fs::exists(pack / "data/tessaria/tags"));
  // The lock is given back.
  EXPECT_NO_THROW(JavaWorldSessionLock(target.folderURL / "session.lock"));

  // The line the sheet shows for it.
  EXPECT_EQ(result.target.displayName + " · " +
                localizedString("minecraftFunction.success",
                                {result.functionName, std::int64_t{3}, std::int64_t{0}}, "en"),
            "My World · Saved: /function tessaria:house (3 file(s), 0 deleted)");
}

// A model of more commands than one run may hold (checkerCube), run as the game runs it, one part
// a tick, stands whole where the player ran it; no run passes the chain limit.
TEST_F(FunctionInstallerTest, AModelOfMoreCommandsThanOneRunHoldsIsBuiltWholeTickByTick) {
  const BlockGrid grid = checkerCube({5, 60, -7});
  const MinecraftWorldDescriptor target = currentWorld();
  const auto result = installer::install(grid, "Checkers", target, false, false,
                                         installer::WorldEditSafety::direct());
  // The entry, five parts and four steps. 262,144 commands at 64,000 lines a file need five parts,
  // because four hold at most 256,000.
  EXPECT_EQ(result.writtenFileCount, 1 + 5 + 4);

  FunctionRuns game(result.functionDirectory);
  const V3i player{100, 70, -20};
  game.run(result.functionName, player);
  EXPECT_FALSE(game.anyRunStopped());
  // The last step has killed the marker, so the build leaves nothing behind in the world.
  EXPECT_EQ(game.markerCount(), 0u);
  ASSERT_EQ(game.blocks().size(), grid.blocks.size());
  for (const auto [cell, block] : grid.blocks) {
    // Takes off the model's corner and adds the player's position: the corner cell (5, 60, -7)
    // must stand at (100, 70, -20), the opposite cell (68, 123, 56) at (163, 133, 43).
    const BlockID* built =
        game.blocks().find({player.x + cell.x - 5, player.y + cell.y - 60, player.z + cell.z + 7});
    ASSERT_NE(built, nullptr) << cell.x << " " << cell.y << " " << cell.z;
    EXPECT_EQ(*built, block);
  }
}

// A second run started two ticks after the first, while that one still builds, builds whole at
// its own place, and so does the first: each run has its own marker. Whichever marker the game
// finds first.
TEST_F(FunctionInstallerTest, TwoRunsTwoTicksApartBothBuildWhole) {
  const BlockGrid grid = checkerCube({0, 0, 0});
  const MinecraftWorldDescriptor target = currentWorld();
  const auto result =
      installer::install(grid, "Checkers", target, false, false, installer::WorldEditSafety::direct());
  ASSERT_EQ(result.writtenFileCount, 1 + 5 + 4);
  for (const bool newestFirst : {false, true}) {
    SCOPED_TRACE(newestFirst ? "newest marker first" : "oldest marker first");
    FunctionRuns game(result.functionDirectory, newestFirst);
    const V3i first{100, 70, -20};
    // The first cube covers x 100 to 163 and this one 300 to 363, so they share no cell and the
    // block count must be exactly double.
    const V3i second{300, 70, -20};
    game.start(result.functionName, first);
    game.tick();
    game.tick();
    // By now the first build has run parts 1 to 3 and step 004 is scheduled. In the next tick step
    // 004 serves the first marker and step 002 the second, then the two go on two steps apart.
    game.start(result.functionName, second);
    game.runUntilIdle();
    EXPECT_FALSE(game.anyRunStopped());
    EXPECT_EQ(game.markerCount(), 0u);
    ASSERT_EQ(game.blocks().size(), 2 * grid.blocks.size());
    for (const V3i& at : {first, second}) {
      for (const auto [cell, block] : grid.blocks) {
        const BlockID* built = game.blocks().find({at.x + cell.x, at.y + cell.y, at.z + cell.z});
        ASSERT_NE(built, nullptr) << at.x << ": " << cell.x << " " << cell.y << " " << cell.z;
        EXPECT_EQ(*built, block);
      }
    }
  }
}

TEST_F(FunctionInstallerTest, ItemFramesBringTheirSupportTags) {
  BlockGrid grid = house();
  grid.setBlock({10, 65, -3}, BlockID("minecraft:glow_item_frame[facing=up]"));
  const auto result = installer::install(grid, "Frames", currentWorld(), false, false,
                                         installer::WorldEditSafety::direct());
  // The parent of the function folder is "data/tessaria", where the tags folder lies beside it.
  const fs::path tags = result.functionDirectory.parent_path() / "tags" / "block";
  EXPECT_TRUE(fs::is_regular_file(tags / "frame_support.json"));
  EXPECT_TRUE(fs::is_regular_file(tags / "frame_support_wall.json"));
}

// A world the game never opened here has no lock file: the refusal says to save the function
// again, not to place a model, in both languages, directly and through the safety copies.
TEST_F(FunctionInstallerTest, AWorldWithoutLockFileSaysToSaveTheFunctionAgain) {
  for (const bool safely : {false, true}) {
    SCOPED_TRACE(safely);
    // Each round uses a folder of its own, so nothing from the direct install can affect the one
    // through the safety copies.
    const MinecraftWorldDescriptor target = currentWorld(safely ? "safe" : "direct");
    fs::remove(target.folderURL / "session.lock");
    const installer::WorldEditSafety safety =
        safely ? installer::WorldEditSafety::javaWorlds("en") : installer::WorldEditSafety::direct();
    try {
      installer::install(house(), "House", target, false, false, safety);
      // Without this, an install that went through would skip the catch block and the test would
      // pass unchecked.
      ADD_FAILURE() << "installed";
    } catch (const MinecraftWorldError& error) {
      EXPECT_EQ(error.messageKey(), "worldError.java.lockMissing.function");
      EXPECT_NE(error.errorDescription("en").find("close it, then save the function again."), std::string::npos)
          << error.errorDescription("en");
      EXPECT_NE(error.errorDescription("de").find("und speichere die Funktion dann erneut."), std::string::npos)
          << error.errorDescription("de");
    }
    EXPECT_FALSE(fs::exists(target.folderURL / "datapacks"));
    // The refused install must not create the lock file itself either.
    EXPECT_FALSE(fs::exists(target.folderURL / "session.lock"));
  }
}

TEST_F(FunctionInstallerTest, AWorldOpenInTheGameIsRefusedAndLeftAlone) {
  const MinecraftWorldDescriptor target = currentWorld();
  const fs::path lockFile = target.folderURL / "session.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The lock is taken in a child process because POSIX record locks belong to a process: one held
  // by the test itself would not conflict with the installer's.
  const pid_t game = ::fork();
  if (game == 0) {
    const int fd = ::open(lockFile.c_str(), O_RDWR);
    // Zeroed start and length make the lock cover the whole file.
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    // F_SETLK returns at once instead of waiting, and the result goes to the parent as one
    // character.
    const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &record) == 0) ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has reported, so the install cannot start before the lock is in place.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_EQ(refusalKey([&] {
              installer::install(house(), "House", target, false, false,
                                 installer::WorldEditSafety::direct());
            }),
            "worldError.java.worldOpen");
  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_FALSE(fs::exists(target.folderURL / "datapacks"));
}

TEST_F(FunctionInstallerTest, ACopyGoesThroughTheSafetyLayerFirst) {
  const MinecraftWorldDescriptor chosen = currentWorld();
  const MinecraftWorldDescriptor playCopy = currentWorld("play copy");
  installer::WorldEditSafety safety;
  // Ignores the world it is given and sends the install to the play copy, so a write into the
  // chosen world would show up.
  safety.prepareJavaTarget = [&](const MinecraftWorldDescriptor&) {
    return installer::PreparedTarget{playCopy, playCopy.folderURL / "first-use"};
  };
  bool pending = true;
  std::vector<std::string> copies;
  safety.ensureNoPendingJavaUndo = [&](const fs::path&) {
    if (pending) throw MinecraftWorldError::worldWriteFailed("settings.worldUndo.javaPending");
  };
  safety.createJavaCopy = [&](const fs::path& worldFolder, const std::string& name,
                              const JavaWorldSessionLock& lock) {
    // The copy must be made while the install holds the target's session lock.
    EXPECT_TRUE(lock.isHeld());
    copies.push_back(worldFolder.filename().string() + ":" + name);
  };

  // The pending check must come before the copy and the pack exchange: neither may have happened
  // when it throws.
  EXPECT_EQ(refusalKey([&] { installer::install(house(), "House", chosen, false, true, safety); }),
            "settings.worldUndo.javaPending");
  EXPECT_TRUE(copies.empty());
  EXPECT_FALSE(fs::exists(playCopy.folderURL / "datapacks"));

  pending = false;
  const auto result = installer::install(house(), "House", chosen, false, true, safety);
  // The single entry names the play copy's folder, so the copy is made of the prepared target and
  // not of the chosen world.
  EXPECT_EQ(copies, std::vector<std::string>{"play copy:My World"});
  EXPECT_EQ(result.target, playCopy);
  EXPECT_TRUE(fs::exists(playCopy.folderURL / "first-use"));
  EXPECT_TRUE(fs::exists(playCopy.folderURL / "datapacks/Tessaria Functions/pack.mcmeta"));
  EXPECT_FALSE(fs::exists(chosen.folderURL / "datapacks"));

  // Without a way to make copies, asking for one changes nothing.
  EXPECT_EQ(refusalKey([&] {
              // WorldEditSafety::direct() has no createJavaCopy, so the request for a copy is
              // refused.
              installer::install(house(), "House", chosen, false, true,
                                 installer::WorldEditSafety::direct());
            }),
            "minecraftFunction.copyUnavailable");
  EXPECT_FALSE(fs::exists(chosen.folderURL / "datapacks"));
}

// Through the Java safety copies, a world's first install makes its backup and goes into its
// play copy; the next install of the play copy goes into it directly.
TEST_F(FunctionInstallerTest, TheFirstInstallGoesIntoAPlayCopy) {
  const MinecraftWorldDescriptor chosen = currentWorld("saves/w");
  const auto safety = installer::WorldEditSafety::javaWorlds("en");
  const auto first = installer::install(house(), "House", chosen, false, false, safety);
  EXPECT_NE(first.target.folderURL, chosen.folderURL);
  EXPECT_TRUE(fs::exists(first.functionDirectory / "house.mcfunction"));
  EXPECT_FALSE(fs::exists(chosen.folderURL / "datapacks"));
  // Passes the play copy as the chosen world. The other title gives a file of its own, so the
  // check below cannot be met by what the first install wrote.
  const auto again = installer::install(house(), "Tower", first.target, false, false, safety);
  EXPECT_EQ(again.target.folderURL, first.target.folderURL);
  EXPECT_TRUE(fs::exists(again.functionDirectory / "tower.mcfunction"));
}

}  // namespace
}  // namespace Tessaria
