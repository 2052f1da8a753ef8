#include "worlds/java/undo_pack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include <nlohmann/json.hpp>
#include <stop_token>

#include "core/json_coding.hpp"
#include "java/registry_test_support.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/edit_destination.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using namespace JavaWorldUndoPack;
using Case = MinecraftWorldError::Case;
using nlohmann::json;

const MinecraftJavaStateRegistry& registry() {
  static const MinecraftJavaStateRegistry table = testRegistry();
  return table;
}

const Owner forwardOwner{"0F0E0D0C-0000-4000-8000-000000000001",
                         "0F0E0D0C-0000-4000-8000-000000000001", true};
const Owner backwardOwner{"0F0E0D0C-0000-4000-8000-000000000001",
                          "0F0E0D0C-0000-4000-8000-000000000001", std::nullopt};
const std::string chest = "minecraft:chest[facing=north,type=single,waterlogged=false]";

JavaUndoCell cell(V3i position, std::string before, std::string after,
                  std::optional<std::string> entity = std::nullopt) {
  return {position, BlockID::fromRaw(before), BlockID::fromRaw(after), std::move(entity)};
}

std::string chestEntity(std::string_view name) {
  return NBTWriter::encodeRoot(compoundOf({{"id", nbtString("minecraft:chest")},
                                           {"x", JavaNBT::ofInt(1)},
                                           {"y", JavaNBT::ofInt(70)},
                                           {"z", JavaNBT::ofInt(2)},
                                           {"CustomName", nbtString(name)}}),
                               false);
}

class UndoPackTest : public ::testing::Test {
 protected:
  ScratchFolder scratch{"undo-pack"};
  fs::path root = scratch.path() / "pack";
  std::string ns = namespaceName(forwardOwner);

  void SetUp() override { fs::create_directories(root); }

  void writePack(const std::vector<JavaUndoCell>& cells, const Owner& owner = forwardOwner,
                 std::optional<std::int64_t> resume = std::nullopt) {
    write(cells, owner, "minecraft:overworld", registry(), 5023, resume, root);
  }
  std::string function(std::string_view name) const {
    return readWholeFile(root / "data" / ns / "function" / (std::string(name) + ".mcfunction"));
  }
  std::vector<std::string> lines(std::string_view name) const {
    std::vector<std::string> result;
    std::string text = function(name);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      result.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }
  // Every function file equals the fixture of the same name, and there are no others.
  void expectGolden(std::string_view fixture) const {
    const auto expected =
        fixtureFiles(std::string("java_undo_pack/") + std::string(fixture), ".mcfunction");
    ASSERT_FALSE(expected.empty());
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(root / "data" / ns / "function")) {
      (void)entry;
      ++written;
    }
    EXPECT_EQ(written, expected.size());
    for (const auto& [path, bytes] : expected) {
      EXPECT_EQ(function(path.stem().string()), bytes) << path.filename();
    }
  }
};

TEST_F(UndoPackTest, NamesAndFormats) {
  EXPECT_EQ(jobID(forwardOwner), "0f0e0d0c000040008000000000000001");
  EXPECT_EQ(ns, "ts_undo_0f0e0d0c000040008000000000000001");
  EXPECT_EQ(ns.size(), 40U);
  EXPECT_EQ(storageID(forwardOwner), ns + ":job");
  EXPECT_EQ(packFormat(4556), (std::array{88, 0}));
  EXPECT_EQ(packFormat(5023), (std::array{121, 0}));
  EXPECT_EQ(packFormat(4440), std::nullopt);

  // Owner file: forward only when true; UUIDs of either case read back upper-case.
  EXPECT_EQ(toJson(forwardOwner), (json{{"snapshot", forwardOwner.snapshot},
                                        {"attempt", forwardOwner.attempt},
                                        {"forward", true}}));
  EXPECT_FALSE(toJson(backwardOwner).contains("forward"));
  EXPECT_EQ(Owner::fromJson(json{{"snapshot", "0f0e0d0c-0000-4000-8000-000000000001"},
                                 {"attempt", backwardOwner.attempt},
                                 {"forward", false}}),
            backwardOwner);
  EXPECT_THROW(Owner::fromJson(json{{"snapshot", "../x"}, {"attempt", backwardOwner.attempt}}),
               JSONDecodingError);

  // Another data version or dimension is refused before anything is written.
  for (const auto& [version, dimension, fault] :
       {std::tuple<std::int64_t, std::string, WorldFault>{4440, "minecraft:overworld", WorldFault::packVersion},
        {5023, "minecraft:overworld run kill @e", WorldFault::packDimension}}) {
    EXPECT_EQ(worldFault([&, version = version, &dimension = dimension] {
                write({}, forwardOwner, dimension, registry(), version, std::nullopt, root);
              }),
              fault);
    EXPECT_TRUE(fs::is_empty(root));
  }
}

TEST_F(UndoPackTest, ForwardCellMatchesTheGoldenFiles) {
  writePack({cell({10, 64, -3}, "minecraft:air", "minecraft:stone")});
  expectGolden("forward_one_cell");
  EXPECT_EQ(json::parse(readWholeFile(root / "pack.mcmeta")),
            (json{{"pack",
                   {{"description", "Tessaria Undo"},
                    {"min_format", {121, 0}},
                    {"max_format", {121, 0}}}}}));
  EXPECT_EQ(readWholeFile(root / "data" / "minecraft" / "tags" / "function" / "tick.json"),
            "{\"values\":[\"" + ns + ":tick\"]}");
}

TEST_F(UndoPackTest, BackwardCellWithBlockEntityMatchesTheGoldenFiles) {
  writePack({cell({1, 70, 2}, "minecraft:air", chest, chestEntity("Loot"))}, backwardOwner);
  expectGolden("backward_entity");
}

TEST_F(UndoPackTest, ResumedPagesSkipRestoredCells) {
  std::vector<JavaUndoCell> cells;
  for (std::int64_t i = 0; i < 64 * 3 + 1; ++i)
    cells.push_back(cell({i % 16, 64 + i / 16, 0}, "minecraft:stone", "minecraft:air"));
  writePack(cells, backwardOwner, 1);
  const std::string prefix = "execute unless block 0 64 0 minecraft:stone run ";
  EXPECT_EQ(lines("guard_0")[1],
            prefix + "execute unless block 0 64 0 minecraft:air run return run function " + ns +
                ":conflict");
  EXPECT_TRUE(lines("guard_1")[1].starts_with("execute unless block 0 68 0 minecraft:stone run "));
  EXPECT_TRUE(lines("guard_2")[1].starts_with("execute unless block 0 72 0 minecraft:air run"));
  EXPECT_EQ(lines("write_0")[1], "data modify storage " + ns + ":job written set value 1b");
  EXPECT_TRUE(lines("write_0")[2].starts_with(prefix + "execute store success"));
  EXPECT_TRUE(lines("write_2")[1].starts_with("execute store success"));
  // A backward run never counts applied cells.
  EXPECT_EQ(function("write_0").find("applied"), std::string::npos);

  fs::remove_all(root);
  fs::create_directories(root);
  writePack({cell({10, 64, -3}, "minecraft:stone", "minecraft:air")}, backwardOwner, 0);
  expectGolden("resume");
}

TEST_F(UndoPackTest, PagesOfSixtyFourWithOneGuardPerColumn) {
  std::vector<JavaUndoCell> cells;
  // 65 cells: 63 in column (0, 0), then x = -1 and x = 0 on the first page... sorted, column -1
  // first.
  cells.push_back(cell({-1, 0, 0}, "minecraft:air", "minecraft:stone"));
  for (std::int64_t i = 0; i < 64; ++i)
    cells.push_back(cell({i % 16, i / 16, 0}, "minecraft:air", "minecraft:stone"));
  writePack(cells);
  const auto guard0 = lines("guard_0");
  EXPECT_EQ(guard0[0], "execute unless loaded -1 0 0 run return 0");
  EXPECT_EQ(
      std::count_if(guard0.begin(), guard0.end(),
                    [](const std::string& l) { return l.starts_with("execute unless loaded"); }),
      2);
  EXPECT_EQ(lines("guard_1")[0], "execute unless loaded 15 3 0 run return 0");
  EXPECT_EQ(function("check_0"), "execute if function " + ns + ":guard_0 run data merge storage " +
                                     ns + ":job {page:1}\n");
  EXPECT_EQ(lines("write_0").back(), "data merge storage " + ns + ":job {phase:\"apply\",page:1}");
  EXPECT_EQ(lines("write_1")[3], "data modify storage " + ns + ":job applied set value 65");
  EXPECT_EQ(lines("check_1")[0], "execute if function " + ns + ":guard_1 run data merge storage " +
                                     ns + ":job {phase:\"apply\",page:0}");

  fs::remove_all(root);
  fs::create_directories(root);
  cells.pop_back();
  writePack(cells);
  EXPECT_TRUE(function("check_0").ends_with("{phase:\"apply\",page:0}\n"));
  EXPECT_FALSE(fs::exists(root / "data" / ns / "function" / "guard_1.mcfunction"));

  // No cells: the fixed files only.
  fs::remove_all(root);
  fs::create_directories(root);
  writePack({});
  EXPECT_FALSE(fs::exists(root / "data" / ns / "function" / "guard_0.mcfunction"));
  EXPECT_TRUE(fs::exists(root / "data" / ns / "function" / "tick.mcfunction"));
}

TEST(UndoPackOrderTest, SortsByColumnThenHeight) {
  const auto precedes = [](V3i a, V3i b) {
    return precedesInPackOrder(cell(a, "minecraft:air", "minecraft:air"),
                               cell(b, "minecraft:air", "minecraft:air"));
  };
  const std::pair<V3i, V3i> ordered[] = {{{5, 70, 5}, {3, 71, 3}},
                                         {{15, 300, 15}, {16, 0, 0}},
                                         {{-1, 0, 0}, {0, 0, 0}},
                                         {{0, 0, 15}, {0, 0, 16}}};
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(precedes(first, second)) << first.x << " " << first.y << " " << first.z;
    EXPECT_FALSE(precedes(second, first));
  }
}

TEST_F(UndoPackTest, RefusesStatesAndDataThatCouldChangeTheCommands) {
  const auto failureOf = [&](const JavaUndoCell& c, const Owner& owner) -> std::string {
    try {
      writePack({c}, owner);
    } catch (const MinecraftJavaStateRegistry::ValidationError&) {
      return "registry";
    } catch (const MinecraftWorldError& error) {
      return error.errorCase() == Case::malformedNBT ? "malformed" : "world";
    } catch (const MinecraftNBTError& error) {
      return "nbt";
    }
    return "";
  };
  JavaNBTCompound clickable = compoundOf(
      {{"id", nbtString("minecraft:chest")},
       {"CustomName",
        nbtString(R"({"text":"x","click_event":{"action":"run_command","command":"/op @a"}})")}});
  const struct {
    const char* name;
    JavaUndoCell cell;
    Owner owner;
    std::string expected;
  } cases[] = {
      {"short state form", cell({0, 0, 0}, "minecraft:air", "minecraft:chest"), forwardOwner,
       "malformed"},
      {"unknown property", cell({0, 0, 0}, "minecraft:air", "minecraft:stone[lit=true]"),
       forwardOwner, "registry"},
      {"state with a command after it", cell({0, 0, 0}, "minecraft:air", "minecraft:stone run say"),
       forwardOwner, "registry"},
      {"line break in a name", cell({1, 70, 2}, "minecraft:air", chest, chestEntity("a\nsay hi")),
       forwardOwner, "nbt"},
      {"line break in a recorded name",
       cell({1, 70, 2}, "minecraft:air", chest, chestEntity("a\rb")), backwardOwner, "nbt"},
      {"next line character", cell({1, 70, 2}, "minecraft:air", chest, chestEntity("a\xc2\x85")),
       forwardOwner, "nbt"},
      {"click command",
       cell({1, 70, 2}, "minecraft:air", chest, NBTWriter::encodeRoot(clickable, false)),
       forwardOwner, "nbt"},
      {"entity not NBT", cell({1, 70, 2}, "minecraft:air", chest, std::string("\x0a\x00", 2)),
       forwardOwner, "malformed"},
      {"plain name", cell({1, 70, 2}, "minecraft:air", chest, chestEntity("Loot \"box\"")),
       forwardOwner, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(c.cell, c.owner), c.expected) << c.name;
  }
  EXPECT_NE(
      function("write_0").find("setblock 1 70 2 " + chest + R"({"CustomName":"Loot \"box\"")"),
      std::string::npos);
}

class UndoPackInstallTest : public ::testing::Test {
 protected:
  ScratchFolder scratch{"undo-install"};
  fs::path world = scratch.path() / "World";
  std::vector<JavaUndoCell> cells{cell({0, 64, 0}, "minecraft:air", "minecraft:stone")};

  void SetUp() override { fs::create_directories(world); }
  void installPack(const Owner& owner) {
    install(cells, owner, "minecraft:overworld", registry(), 5023, std::nullopt, world);
  }
  std::vector<std::string> entries() const { return sortedEntryNames(world); }
};

TEST_F(UndoPackInstallTest, InstallsOnceAndNeverReplacesAPack) {
  installPack(forwardOwner);
  const fs::path pack = world / "datapacks" / "tessaria_world_undo";
  EXPECT_EQ(Owner::fromJson(json::parse(readWholeFile(pack / "tessaria-undo.json"))), forwardOwner);
  EXPECT_TRUE(fs::exists(pack / "pack.mcmeta"));
  EXPECT_EQ(installedOwner(world), forwardOwner);

  const Owner other{forwardOwner.snapshot, "0F0E0D0C-0000-4000-8000-000000000002", std::nullopt};
  EXPECT_THROW(installPack(other), PosixError);
  EXPECT_EQ(installedOwner(world), forwardOwner);
  EXPECT_EQ(entries(), (std::vector<std::string>{"datapacks"}));

  // An empty folder where the pack goes is not replaced either.
  fs::remove_all(pack);
  fs::create_directory(pack);
  EXPECT_THROW(installPack(other), PosixError);
  EXPECT_TRUE(fs::is_empty(pack));
  EXPECT_EQ(entries(), (std::vector<std::string>{"datapacks"}));
}

TEST_F(UndoPackInstallTest, FailuresLeaveNoStagingFolder) {
  std::stop_source stop;
  stop.request_stop();
  {
    CancellationScope scope(stop.get_token());
    EXPECT_THROW(installPack(forwardOwner), CancellationError);
  }
  EXPECT_TRUE(entries().empty());
  cells.push_back(cell({1, 64, 0}, "minecraft:air", "minecraft:oak_door"));
  EXPECT_EQ(worldFault([&] { installPack(forwardOwner); }), WorldFault::recordedState);
  EXPECT_TRUE(entries().empty());

  fs::create_directory(scratch.path() / "elsewhere");
  fs::create_directory_symlink(scratch.path() / "elsewhere", world / "datapacks");
  cells.pop_back();
  EXPECT_EQ(worldFailure([&] { installPack(forwardOwner); }),
            (WorldFailure{Case::worldWriteFailed, "worldSafety.notFolder"}));
  EXPECT_EQ(entries(), (std::vector<std::string>{"datapacks"}));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
}

// What stands where a folder of the pack's path belongs is named, relative to the world, with
// what it is, by the install, the removal and the check for a pending job alike.
TEST_F(UndoPackInstallTest, WhatStandsWhereThePacksFoldersBelongIsNamed) {
  fs::create_directory(scratch.path() / "elsewhere");
  const fs::path datapacks = world / "datapacks";
  const fs::path pack = datapacks / std::string(packFolderName);
  const struct {
    const char* name;
    std::function<void()> make;
    const char* path;
    const char* kind;
  } rows[] = {
      {"datapacks a link", [&] { fs::create_directory_symlink(scratch.path() / "elsewhere", datapacks); }, "datapacks",
       "a symbolic link"},
      {"datapacks a pipe", [&] { ASSERT_EQ(::mkfifo(datapacks.c_str(), 0600), 0); }, "datapacks", "a pipe"},
      {"datapacks a file", [&] { writeBytes(datapacks, "x"); }, "datapacks", "a file"},
      {"the pack a link",
       [&] {
         fs::create_directory(datapacks);
         fs::create_directory_symlink(scratch.path() / "elsewhere", pack);
       },
       "datapacks/tessaria_world_undo", "a symbolic link"},
      {"the pack a file",
       [&] {
         fs::create_directory(datapacks);
         writeBytes(pack, "x");
       },
       "datapacks/tessaria_world_undo", "a file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(datapacks);
    row.make();
    const std::string expected = std::string("“") + row.path + "” in the world is no folder (" + row.kind +
                                 " stands there), so the world cannot be edited.";
    for (const auto& [step, run] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"install", [&] { installPack(forwardOwner); }},
             {"removal", [&] { removePack(world); }},
             {"pending job", [&] { ensureNoPendingJavaUndo(world); }}}) {
      try {
        run();
        ADD_FAILURE() << step << " passed";
      } catch (const MinecraftWorldError& error) {
        EXPECT_EQ(error.errorDescription("en"), "Could not change the world: " + expected) << step;
      }
    }
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
  }
}

TEST_F(UndoPackInstallTest, ReadsTheGamesProgress) {
  const std::string ns = namespaceName(forwardOwner);
  const fs::path inner = world / "data" / ns / "command_storage.dat";
  const fs::path outer = world / "data" / ("command_storage_" + ns + ".dat");
  EXPECT_EQ(readProgress(forwardOwner, world), Progress{});

  const auto phase = [](std::string_view text) {
    return std::pair<std::string, JavaNBT>{"phase", nbtString(text)};
  };
  const struct {
    const char* name;
    std::vector<std::pair<std::string, JavaNBT>> job;
    Progress expected;
  } cases[] = {
      {"check", {phase("check")}, {Status::queued, std::nullopt, 0}},
      {"apply",
       {phase("apply"), {"applied", JavaNBT::ofInt(70)}},
       {Status::queued, std::nullopt, 70}},
      {"busy with a byte",
       {phase("busy"), {"attempted", JavaNBT::ofByte(3)}},
       {Status::interrupted, 3, 0}},
      {"attempted as text",
       {phase("conflict"), {"attempted", nbtString("3")}},
       {Status::conflict, std::nullopt, 0}},
      {"done",
       {phase("done"), {"attempted", JavaNBT::ofLong(9)}, {"applied", JavaNBT::ofShort(600)}},
       {Status::done, 9, 600}},
  };
  for (const auto& c : cases) {
    writeBytes(outer, commandStorageFile(c.job));
    EXPECT_EQ(readProgress(forwardOwner, world), c.expected) << c.name;
  }
  // What follows the file's stream is not read, as the game does not read it.
  writeBytes(outer, commandStorageFile({phase("done")}) + "\n" +
                        commandStorageFile({phase("check")}));
  EXPECT_EQ(readProgress(forwardOwner, world).status, Status::done);
  // The namespace's own folder wins over the flat file.
  writeBytes(inner, commandStorageFile({phase("done")}));
  EXPECT_EQ(readProgress(forwardOwner, world).status, Status::done);
}

TEST_F(UndoPackInstallTest, RefusesDamagedOrStrangeStorage) {
  const std::string ns = namespaceName(forwardOwner);
  const fs::path inner = world / "data" / ns / "command_storage.dat";
  std::string deep = "\x0a\x00\x00";
  for (int i = 0; i < 600; ++i) deep += std::string("\x0a\x00\x01", 3) + "a";
  const std::string good = commandStorageFile({{"phase", nbtString("done")}});
  // The reason of each refusal; none for the NBT reader's own error.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<WorldFault> reason;
  } cases[] = {
      {"unknown phase", commandStorageFile({{"phase", nbtString("waiting")}}), WorldFault::packStatus},
      {"phase not text", commandStorageFile({{"phase", JavaNBT::ofInt(1)}}), WorldFault::packStatus},
      {"no job", gzipNBT(compoundOf({{"data", JavaNBT::ofCompound({})}})), WorldFault::packStatus},
      {"truncated", good.substr(0, good.size() / 2), WorldFault::unreadableData},
      {"not gzip", "plain", WorldFault::unreadableData},
      {"deeply nested", deflateData(deep, CompressionFormat::gzip), std::nullopt},
      {"inflates past the budget",
       deflateData(std::string(maxStorageBytes + 1, '\0'), CompressionFormat::gzip), WorldFault::tooLarge},
  };
  for (const auto& c : cases) {
    writeBytes(inner, c.bytes);
    EXPECT_ANY_THROW(readProgress(forwardOwner, world)) << c.name;
    EXPECT_EQ(worldFault([&] { readProgress(forwardOwner, world); }), c.reason) << c.name;
  }
  fs::remove(inner);
  writeBytes(scratch.path() / "storage.dat", good);
  fs::create_symlink(scratch.path() / "storage.dat", inner);
  EXPECT_EQ(worldFault([&] { readProgress(forwardOwner, world); }), WorldFault::symbolicLink);
}

TEST_F(UndoPackInstallTest, HostileOwnerFilesAreRefused) {
  const fs::path ownerFile = world / "datapacks" / "tessaria_world_undo" / "tessaria-undo.json";
  const std::string good = toJson(forwardOwner).dump();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"oversized", good + std::string(70 * 1024, ' ')},
      {"deeply nested", std::string(200, '[') + std::string(200, ']')},
      {"no attempt", R"({"snapshot":"0F0E0D0C-0000-4000-8000-000000000001"})"},
  };
  for (const auto& c : cases) {
    writeBytes(ownerFile, c.bytes);
    EXPECT_ANY_THROW(installedOwner(world)) << c.name;
    EXPECT_ANY_THROW(ensureNoPendingJavaUndo(world)) << c.name;
  }
  fs::remove(ownerFile);
  writeBytes(scratch.path() / "owner.json", good);
  fs::create_symlink(scratch.path() / "owner.json", ownerFile);
  EXPECT_EQ(worldFault([&] { installedOwner(world); }), WorldFault::symbolicLink);
}

TEST_F(UndoPackInstallTest, PendingAndDisabledPacksRefuseNewJobs) {
  EXPECT_NO_THROW(ensureNoPendingJavaUndo(world));
  installPack(forwardOwner);
  const WorldFailure pending{Case::worldWriteFailed, "settings.worldUndo.javaPending"};
  EXPECT_EQ(worldFailure([&] { ensureNoPendingJavaUndo(world); }), pending);
  const std::string ns = namespaceName(forwardOwner);
  writeBytes(world / "data" / ns / "command_storage.dat",
             commandStorageFile({{"phase", nbtString("conflict")}}));
  EXPECT_EQ(worldFailure([&] { ensureNoPendingJavaUndo(world); }), pending);
  writeBytes(world / "data" / ns / "command_storage.dat",
             commandStorageFile({{"phase", nbtString("done")}}));
  EXPECT_NO_THROW(ensureNoPendingJavaUndo(world));
  // Without its owner file, a pack of our files alone is what a killed removal left: no job, and
  // the next edit or undo removes it. Anything else in it, and it is named.
  fs::remove(world / "datapacks" / "tessaria_world_undo" / "tessaria-undo.json");
  EXPECT_NO_THROW(ensureNoPendingJavaUndo(world));
  writeBytes(world / "datapacks" / "tessaria_world_undo" / "my notes.txt", "mine");
  EXPECT_EQ(worldFailure([&] { ensureNoPendingJavaUndo(world); }),
            (WorldFailure{Case::worldWriteFailed, "worldError.java.packWithoutOwner"}));

  const WorldFailure disabled{Case::worldWriteFailed, "settings.worldUndo.disabledPack"};
  const JavaNBT listed =
      listOf(NBTTag::string, {nbtString("vanilla"), nbtString("file/tessaria_world_undo")});
  const JavaNBT others = listOf(NBTTag::string, {nbtString("vanilla")});
  const JavaNBT numbers = listOf(NBTTag::int_, {JavaNBT::ofInt(1)});
  const JavaNBT empty = listOf(NBTTag::end, {});
  EXPECT_EQ(worldFailure([&] { ensureNotDisabled(&listed); }), disabled);
  for (const JavaNBT* list : {&others, &numbers, &empty, static_cast<const JavaNBT*>(nullptr)}) {
    EXPECT_EQ(worldFailure([&] { ensureNotDisabled(list); }), std::nullopt);
  }
}

TEST(UndoHistoryRowTest, StoppedPlacementsSaySoAndSuccessIsNoWarning) {
  EXPECT_EQ(historyRow(Status::placementStopped),
            (HistoryRow{"settings.worldUndo.placementStopped", true}));
  EXPECT_EQ(historyRow(Status::conflict), (HistoryRow{"settings.worldUndo.stopped", true}));
  for (const Status status :
       {Status::placing, Status::ready, Status::queued, Status::done, Status::legacy}) {
    EXPECT_FALSE(historyRow(status).warning) << rawValue(status);
  }
  EXPECT_EQ(historyRow(Status::done).textKey, std::nullopt);
}

// The safety copies before a Java job wait for the world's pending job: the first copy is
// refused with the world's lock held, and nothing is made beside the world.
TEST(JavaSafetyCopiesTest, APendingJobRefusesTheFirstCopy) {
  const ScratchFolder scratch{"pending-job-copies"};
  const fs::path world = scratch.path() / "saves" / "World";
  writeBytes(world / "level.dat", gzipNBT(levelData("World")));
  writeBytes(world / "session.lock", "lock");
  writeBytes(
      world / "datapacks" / "tessaria_world_undo" / "tessaria-undo.json",
      R"({"snapshot":"0F0E0D0C-0000-4000-8000-000000000001","attempt":"0F0E0D0C-0000-4000-8000-000000000001","forward":true})");
  MinecraftWorldDescriptor descriptor;
  descriptor.id = world.string();
  descriptor.displayName = "World";
  descriptor.folderURL = world;
  descriptor.levelDataURL = world / "level.dat";
  bool checked = false;
  EXPECT_EQ(worldFailure([&] {
              MinecraftWorldEditDestination::prepareJavaTarget(descriptor, [&] { checked = true; });
            }),
            (WorldFailure{Case::worldWriteFailed, "settings.worldUndo.javaPending"}));
  EXPECT_FALSE(checked);
  EXPECT_EQ(sortedEntryNames(scratch.path() / "saves"), std::vector<std::string>{"World"});

  fs::remove_all(world / "datapacks");
  EXPECT_NO_THROW(MinecraftWorldEditDestination::prepareJavaTarget(descriptor, [&] { checked = true; }));
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace Tessaria
