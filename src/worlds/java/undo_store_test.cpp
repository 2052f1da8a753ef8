/*
 * Checks the undo store against real files: a scratch folder holds a small Java world and, beside
 * it, a store. Helpers lay down the three things the store reads, namely the snapshot folder, the
 * owner file of the pack in the world's data packs, and the job's command storage in the world's
 * data folder. The tests then vary one of them at a time and look at the returned status, the
 * thrown fault or the files left behind. Several tests walk one world through successive states,
 * so a step often relies on storage or folders left by the step before it, and reordering steps
 * changes what they prove.
 */
#include "worlds/java/undo_store.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "java/registry_test_support.hpp"
#include "platform/sha256.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/property_list.hpp"
#include "worlds/common/session_lock.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using JavaWorldUndoPack::Owner;
using JavaWorldUndoPack::Status;
using Case = MinecraftWorldError::Case;

// All three are upper-case UUID texts, the form the store accepts as a folder name. The third
// stands for one run of an undo: it goes in as an owner's second id, while a forward placement
// repeats the snapshot's id there.
constexpr const char* firstID = "0F0E0D0C-0000-4000-8000-000000000001";
constexpr const char* secondID = "0F0E0D0C-0000-4000-8000-000000000002";
constexpr const char* undoAttempt = "0F0E0D0C-0000-4000-8000-00000000000A";

// Deterministic, so two calls with the same count compare equal and a test can check a decoded
// list against a fresh call. The x coordinate is the index (0, 1, 2 for a count of 3), which keeps
// the positions distinct and makes a change of order show.
std::vector<JavaUndoCell> sampleCells(std::size_t count) {
  std::vector<JavaUndoCell> cells;
  for (std::size_t i = 0; i < count; ++i) {
    cells.push_back({{static_cast<std::int64_t>(i), 64, -3},
                     BlockID::fromRaw("minecraft:air"),
                     BlockID::fromRaw("minecraft:stone"),
                     std::nullopt});
  }
  return cells;
}

TEST(InverseListTest, RoundTripsAndRefusesDamage) {
  std::vector<JavaUndoCell> cells = sampleCells(3);
  // The explicit length keeps the zero bytes: built from the literal alone, the string would end
  // after its first byte. The entity data must survive as raw bytes.
  cells[1].expectedEntity = std::string("\x0a\x00\x00\x00", 4);
  // Negative and large coordinates, so that a lost sign or a narrowed integer would break the
  // round trip.
  cells[2].position = {-30000000, -64, 29999999};
  const std::string bytes = encodeInverseList(cells);
  EXPECT_EQ(decodeInverseList(bytes), cells);
  // Encoding twice must give identical bytes, because a snapshot's digest is taken over them.
  EXPECT_EQ(encodeInverseList(cells), bytes);
  const PropertyList::Owned root = PropertyList::decode(bytes);
  const auto items = PropertyList::arrayItems(root.get());
  // A cell without entity data leaves the key out instead of storing an empty value, which keeps
  // "none" apart from "empty".
  EXPECT_EQ(PropertyList::find(items[0], "expectedEntity"), nullptr);
  EXPECT_NE(PropertyList::find(items[1], "expectedEntity"), nullptr);

  // A binary property list ends in a fixed trailer that locates its contents, so cutting the last
  // 9 bytes damages the part a reader needs first.
  EXPECT_EQ(worldFault([&] { decodeInverseList(bytes.substr(0, bytes.size() - 9)); }),
            WorldFault::propertyList);
  EXPECT_EQ(worldFault([&] { decodeInverseList("{\"position\":1}"); }), WorldFault::propertyList);
  // Deeply nested input in the XML form, with the arrays left unclosed, must also end in the
  // ordinary property list fault.
  std::string nested;
  for (int i = 0; i < 200; ++i) nested += "<array>";
  EXPECT_EQ(worldFault([&] { decodeInverseList("<plist>" + nested + "</plist>"); }),
            WorldFault::propertyList);
}

// A world with level.dat and session.lock, and an undo store beside it.
class UndoStoreTest : public ::testing::Test {
 protected:
  // Declared before the world path and the store, since members are initialized in this order and
  // both take their paths from it.
  ScratchFolder scratch{"undo-store"};
  fs::path world = scratch.path() / "saves" / "World";
  JavaUndoStore store{scratch.path() / "Undo"};

  void SetUp() override {
    writeBytes(world / "level.dat", gzipNBT(levelData("World")));
    writeBytes(world / "session.lock", "");
  }

  // By default a game placement of 50 cells in the fixture's world. The digest "00" matches no
  // list; the status tests depend on one being present, not on its value. Fractions of `seconds`
  // are cut off, so a finer time has to be set through preciseCreatedAt.
  MinecraftWorldUndoSnapshot snapshot(const char* id, double seconds, std::int64_t count = 50) {
    MinecraftWorldUndoSnapshot s;
    s.id = id;
    s.createdAt = WorldTime(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
    s.worldName = "World";
    s.worldPath = world.string();
    s.dimensionID = "minecraft:overworld";
    s.writtenBlockCount = count;
    s.gamePlacement = true;
    s.inverseSHA256 = "00";
    return s;
  }
  // Records the snapshot in its folder with `cells.size()` cells and the "placed" marker.
  void record(const MinecraftWorldUndoSnapshot& s) {
    // The folder must exist first, because writeUndoSnapshot does not create it and fails at its
    // first write without it.
    fs::create_directories(store.snapshotFolder(s.id));
    store.writeUndoSnapshot(s, sampleCells(static_cast<std::size_t>(s.writtenBlockCount)), 5023);
  }
  // Writes just the owner file, which is enough for the store to see a pack. A second call
  // overwrites it, so the world then holds the other owner's pack.
  void installPack(const Owner& owner) {
    writeBytes(world / "datapacks" / "tessaria_world_undo" / "tessaria-undo.json",
               JavaWorldUndoPack::toJson(owner).dump());
  }
  // The path contains the owner's namespace, so the forward and the backward job of one snapshot
  // keep separate storage files and writing one leaves the other's phase as it was.
  void writeStorage(const Owner& owner, std::vector<std::pair<std::string, JavaNBT>> job) {
    writeBytes(world / "data" / JavaWorldUndoPack::namespaceName(owner) / "command_storage.dat",
               commandStorageFile(std::move(job)));
  }
  bool packExists() const { return fs::exists(world / "datapacks" / "tessaria_world_undo"); }
  std::string folderFile(const char* id, const char* name) const {
    return readWholeFile(store.snapshotFolder(id) / name);
  }
};

TEST_F(UndoStoreTest, RecordsAndDeletesSnapshotFolders) {
  MinecraftWorldUndoSnapshot s = snapshot(firstID, 10, 3);
  // With no digest in the record, the one found in the manifest must come from the encoded list.
  s.inverseSHA256.reset();
  record(s);
  const std::string list = folderFile(firstID, "inverse.plist");
  const auto manifest = nlohmann::json::parse(folderFile(firstID, "manifest.json"));
  EXPECT_EQ(manifest.at("inverseSHA256"), sha256Hex(list));
  EXPECT_EQ(manifest.at("dataVersion"), 5023);
  EXPECT_TRUE(fs::exists(store.snapshotFolder(firstID) / "placed"));
  EXPECT_EQ(decodeInverseList(list), sampleCells(3));

  // A removed folder fails at the first write and nothing is made.
  store.deleteUndoSnapshotFolder(firstID);
  EXPECT_FALSE(fs::exists(store.snapshotFolder(firstID)));
  EXPECT_ANY_THROW(store.writeUndoSnapshot(s, sampleCells(3), 5023));
  EXPECT_FALSE(fs::exists(store.snapshotFolder(firstID)));
  EXPECT_NO_THROW(store.deleteUndoSnapshotFolder(secondID));

  // Ids that are no UUIDs reach nothing outside the store.
  fs::create_directories(scratch.path() / "Keep");
  // Joined to the store's path, these would name a sibling folder, the store's parent and the
  // store itself. The last is a well-formed UUID in lower case, which is refused as well.
  for (const char* id : {"../Keep", "..", "", "0f0e0d0c-0000-4000-8000-000000000001"}) {
    store.deleteUndoSnapshotFolder(id);
    EXPECT_EQ(worldFault([&] { (void)store.snapshotFolder(id); }), WorldFault::recordID) << id;
  }
  EXPECT_TRUE(fs::exists(scratch.path() / "Keep"));
}

TEST_F(UndoStoreTest, ListsLoadableSnapshotsNewestFirst) {
  EXPECT_TRUE(store.loadUndoSnapshots().empty());
  // The first two share a creation time to exercise the tie: the expected order puts the higher id
  // first.
  record(snapshot(firstID, 50));
  record(snapshot(secondID, 50));
  MinecraftWorldUndoSnapshot precise = snapshot("0F0E0D0C-0000-4000-8000-000000000003", 1);
  precise.preciseCreatedAt = 50.5;
  record(precise);
  record(snapshot("0F0E0D0C-0000-4000-8000-000000000004", 10));
  // This and the following excluded snapshots are dated 99 down to 96, later than the listed ones,
  // so one let through by mistake would appear at the front.
  MinecraftWorldUndoSnapshot restored = snapshot("0F0E0D0C-0000-4000-8000-000000000005", 99);
  restored.restoredAt = WorldTime(std::chrono::seconds(100));
  record(restored);
  record(snapshot("0F0E0D0C-0000-4000-8000-000000000006", 98));
  writeBytes(store.snapshotFolder("0F0E0D0C-0000-4000-8000-000000000006") / "undone", "");
  MinecraftWorldUndoSnapshot outside = snapshot("0F0E0D0C-0000-4000-8000-000000000007", 97);
  outside.worldPath = (world / ".." / "Other").string();
  record(outside);
  // A game placement without "placed" whose world has no storage for it is unavailable.
  record(snapshot("0F0E0D0C-0000-4000-8000-000000000008", 96));
  fs::remove(store.snapshotFolder("0F0E0D0C-0000-4000-8000-000000000008") / "placed");
  // A plain file in the store is neither a snapshot nor damage, so it appears in neither list.
  writeBytes(store.folder() / "stray.txt", "x");
  writeBytes(store.folder() / "0F0E0D0C-0000-4000-8000-000000000009" / "manifest.json", "{");

  std::vector<std::string> ids;
  // Index 35 is the last character of a 36-character UUID. The expected order follows the times
  // 50.5, 50, 50 and 10.
  for (const auto& s : store.loadUndoSnapshots()) ids.push_back(s.id.substr(35));
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "2", "1", "4"}));

  // The history lists the same and, never leaving them out, the folders named as snapshots that
  // do not read as one: an unreadable manifest, one of another folder, one naming no plain world.
  writeBytes(store.folder() / "0F0E0D0C-0000-4000-8000-00000000000A" / "manifest.json",
             readWholeFile(store.snapshotFolder(firstID) / "manifest.json"));
  const JavaUndoListing listing = store.listUndoHistory();
  EXPECT_EQ(listing.snapshots.size(), 4U);
  std::vector<std::string> damaged;
  for (const auto& folder : listing.damaged) damaged.push_back(folder.folderName.substr(35));
  // Snapshots 5, 6 and 8 are missing here on purpose: their manifests read well and they are left
  // out for being restored, undone or unavailable, which is not damage.
  EXPECT_EQ(damaged, (std::vector<std::string>{"7", "9", "A"}));
  EXPECT_GT(listing.damaged.front().modified, WorldTime{});
}

// A store that is missing has no snapshots; one that cannot be listed says so to the history,
// while the quiet listing still answers none.
TEST_F(UndoStoreTest, AStoreThatCannotBeListedFailsTheListing) {
  EXPECT_TRUE(JavaUndoStore(scratch.path() / "no-store").listUndoSnapshots().empty());
  // A regular file in the store's place exists but cannot be iterated as a folder, which separates
  // this failure from a missing store.
  writeBytes(scratch.path() / "not-a-folder", "x");
  const JavaUndoStore blocked(scratch.path() / "not-a-folder");
  EXPECT_THROW(blocked.listUndoSnapshots(), fs::filesystem_error);
  EXPECT_TRUE(blocked.loadUndoSnapshots().empty());
}

TEST_F(UndoStoreTest, StatusFollowsTheWorldAndTheFolder) {
  const Owner forward{firstID, firstID, true};
  const Owner backward{firstID, undoAttempt, std::nullopt};
  MinecraftWorldUndoSnapshot placement = snapshot(firstID, 1);
  record(placement);
  // The same snapshot seen as two other kinds: without the game placement mark it needs no
  // finished forward job to be ready, and without a digest as well it counts as legacy.
  MinecraftWorldUndoSnapshot direct = placement;
  direct.gamePlacement.reset();
  MinecraftWorldUndoSnapshot legacy = direct;
  legacy.inverseSHA256.reset();
  const auto phase = [](const char* text) {
    return std::pair<std::string, JavaNBT>{"phase", nbtString(text)};
  };

  // No pack and no forward storage: unavailable; forward storage done: ready.
  EXPECT_EQ(store.undoPackStatus(placement), Status::unavailable);
  EXPECT_EQ(store.undoPackStatus(direct), Status::ready);
  EXPECT_EQ(store.undoPackStatus(legacy), Status::legacy);
  writeStorage(forward, {phase("done")});
  EXPECT_EQ(store.undoPackStatus(placement), Status::ready);

  installPack(forward);
  // With the forward pack installed, the phase in its storage decides the status. The last row
  // leaves "done" behind, which the next step relies on.
  const struct {
    const char* phase;
    Status status;
  } forwardCases[] = {{"check", Status::placing},
                      {"busy", Status::placementStopped},
                      {"conflict", Status::placementStopped},
                      {"done", Status::ready}};
  for (const auto& c : forwardCases) {
    writeStorage(forward, {phase(c.phase)});
    EXPECT_EQ(store.undoPackStatus(placement), c.status) << c.phase;
  }
  installPack(backward);
  // Queued although the forward storage still says "done": the backward job has its own storage,
  // which does not exist yet.
  EXPECT_EQ(store.undoPackStatus(placement), Status::queued);
  writeStorage(backward, {phase("busy")});
  EXPECT_EQ(store.undoPackStatus(placement), Status::interrupted);
  // Another snapshot's pack falls through to the snapshot's own rules.
  installPack({secondID, undoAttempt, std::nullopt});
  writeStorage(forward, {phase("apply")});
  EXPECT_EQ(store.undoPackStatus(placement), Status::unavailable);
  // A recorded count makes the stopped placement undoable: it tells how many leading cells were
  // written, even though the forward job never reached "done".
  writeBytes(store.snapshotFolder(firstID) / "forward-count.json", "10");
  EXPECT_EQ(store.undoPackStatus(placement), Status::ready);
  // An owner file that does not parse outweighs the recorded count, which alone gave ready a
  // moment ago.
  writeBytes(world / "datapacks" / "tessaria_world_undo" / "tessaria-undo.json", "{");
  EXPECT_EQ(store.undoPackStatus(placement), Status::unavailable);
  // A readable owner file goes back first, so that the missing level.dat is the sole cause of the
  // next result.
  installPack(backward);
  fs::remove(world / "level.dat");
  EXPECT_EQ(store.undoPackStatus(placement), Status::unavailable);
}

TEST_F(UndoStoreTest, StoppingAPlacementRecordsWhatWasWritten) {
  const Owner forward{firstID, firstID, true};
  record(snapshot(firstID, 1));
  installPack(forward);
  // Sets the applied count and tries to stop the job, returning the error's case or nothing on
  // success. The valid range is 0 to 50, the snapshot's writtenBlockCount.
  const auto stopAfter = [&](std::int32_t applied) {
    writeStorage(forward, {{"phase", nbtString("conflict")}, {"applied", JavaNBT::ofInt(applied)}});
    return worldErrorCase([&] { store.prepareUndo(snapshot(firstID, 1)); });
  };
  EXPECT_EQ(stopAfter(51), Case::malformedNBT);  // more than the placement wrote
  EXPECT_TRUE(packExists());
  {
    // Holds the world's session lock as a running game would. The inner scope releases it again;
    // otherwise the stop after it would be refused too.
    JavaWorldSessionLock held(world / "session.lock");
    EXPECT_EQ(worldFailure([&] { store.prepareUndo(snapshot(firstID, 1)); }),
              (WorldFailure{Case::worldWriteFailed, "worldError.java.busy"}));
  }
  EXPECT_EQ(stopAfter(10), std::nullopt);
  EXPECT_EQ(folderFile(firstID, "forward-count.json"), "10");
  EXPECT_FALSE(packExists());
  EXPECT_EQ(store.undoPackStatus(snapshot(firstID, 1)), Status::ready);
  // No pack left: a second stop has nothing to stop.
  EXPECT_EQ(worldFault([&] { store.prepareUndo(snapshot(firstID, 1)); }), WorldFault::undoPackState);

  installPack(forward);
  // With no cell written there is nothing to undo, so the whole snapshot folder goes, including
  // the count of 10 recorded by the earlier stop.
  EXPECT_EQ(stopAfter(0), std::nullopt);
  EXPECT_FALSE(packExists());
  EXPECT_FALSE(fs::exists(store.snapshotFolder(firstID)));
}

TEST_F(UndoStoreTest, StoppingAnUndoKeepsTheHighestPage) {
  const Owner backward{firstID, undoAttempt, std::nullopt};
  record(snapshot(firstID, 1));
  const fs::path pageFile = store.snapshotFolder(firstID) / "interrupted-page.json";
  // `attempted` is the page in the job's storage, `before` the page an earlier stop recorded,
  // `after` what must remain. The larger wins: 2 against 4 keeps "4", 5 against 4 gives "5", and
  // with neither no file is made.
  const struct {
    std::optional<std::int32_t> attempted;
    std::optional<std::string> before;
    std::optional<std::string> after;
  } cases[] = {{2, "4", "4"},
               {2, std::nullopt, "2"},
               {std::nullopt, std::nullopt, std::nullopt},
               {5, "4", "5"}};
  for (const auto& c : cases) {
    // Clears the previous row's result; removing a file that does not exist is no error, so the
    // first row passes as well.
    fs::remove(pageFile);
    if (c.before) writeBytes(pageFile, *c.before);
    installPack(backward);
    std::vector<std::pair<std::string, JavaNBT>> job{{"phase", nbtString("busy")}};
    if (c.attempted) job.emplace_back("attempted", JavaNBT::ofInt(*c.attempted));
    writeStorage(backward, job);
    store.prepareUndo(snapshot(firstID, 1));
    EXPECT_FALSE(packExists());
    EXPECT_EQ(fs::exists(pageFile) ? std::optional(readWholeFile(pageFile)) : std::nullopt,
              c.after);
  }
  // A job the game has finished is not stopped; its pack waits to be retired.
  installPack(backward);
  writeStorage(backward, {{"phase", nbtString("done")}});
  EXPECT_EQ(worldFault([&] { store.prepareUndo(snapshot(firstID, 1)); }), WorldFault::undoPackState);
  EXPECT_TRUE(packExists());
}

TEST_F(UndoStoreTest, RetiresOnlyFinishedPacks) {
  EXPECT_NO_THROW(store.retireFinishedPack(world));
  const Owner forward{firstID, firstID, true};
  const Owner backward{firstID, undoAttempt, std::nullopt};
  record(snapshot(firstID, 1));
  installPack(forward);
  // The forward pack has no storage yet, which counts as unfinished, so it must not be cleared
  // away.
  EXPECT_EQ(worldFailure([&] { store.retireFinishedPack(world); }),
            (WorldFailure{Case::worldWriteFailed, "settings.worldUndo.javaPending"}));
  writeStorage(forward, {{"phase", nbtString("done")}});
  store.retireFinishedPack(world);
  EXPECT_FALSE(packExists());
  // Retiring a finished placement removes just its pack, as the snapshot is still needed to undo
  // it. A finished undo, below, takes the snapshot's folder along.
  EXPECT_TRUE(fs::exists(store.snapshotFolder(firstID) / "manifest.json"));

  installPack(backward);
  writeStorage(backward, {{"phase", nbtString("done")}});
  store.retireFinishedPack(world);
  EXPECT_FALSE(packExists());
  EXPECT_FALSE(fs::exists(store.snapshotFolder(firstID)));

  // A pack folder without its owner file holding a file the program never writes is refused and
  // stays; an empty one, all that a killed removal may have left, goes.
  writeBytes(world / "datapacks" / "tessaria_world_undo" / "notes.txt", "mine");
  EXPECT_ANY_THROW(store.retireFinishedPack(world));
  EXPECT_TRUE(packExists());
  fs::remove(world / "datapacks" / "tessaria_world_undo" / "notes.txt");
  EXPECT_NO_THROW(store.retireFinishedPack(world));
  EXPECT_FALSE(packExists());
}

TEST(UndoWorldPathTest, OnlyPlainAbsolutePathsNameAWorld) {
  MinecraftWorldUndoSnapshot snapshot;
  snapshot.worldPath = "/saves/World";
  EXPECT_EQ(snapshotWorldFolder(snapshot), fs::path("/saves/World"));
  // Refused are relative and empty paths and those with "." or ".." components. A trailing slash
  // is refused too: iterating such a path yields an empty last component.
  for (const char* path : {"saves/World", "/saves/../World", "/saves/./World", "/saves/World/", ""}) {
    snapshot.worldPath = path;
    EXPECT_EQ(worldFault([&] { snapshotWorldFolder(snapshot); }), WorldFault::undoWorldPath) << path;
  }
}

}  // namespace
}  // namespace Tessaria
