#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/random_uuid.hpp"
#include "java/registry_test_support.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"
#include "platform/sha256.hpp"
#include "support/child_process.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/killed_edits.hpp"
#include "support/region_records.hpp"
#include "support/scoped_environment.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_files.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/level_data.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/java/undo_store.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using JavaWorldUndoPack::Owner;
using JavaWorldUndoPack::Status;
using Case = MinecraftWorldError::Case;

const MinecraftJavaStateRegistry& registry() {
  static const MinecraftJavaStateRegistry table = testRegistry();
  return table;
}

// The setblock lines of every write page of the world's pack.
std::vector<std::string> packSetblocks(const fs::path& world, const Owner& owner) {
  std::vector<std::string> lines;
  const fs::path functions = world / "datapacks" / "tessaria_world_undo" / "data" /
                             JavaWorldUndoPack::namespaceName(owner) / "function";
  for (std::size_t page = 0;
       fs::exists(functions / ("write_" + std::to_string(page) + ".mcfunction")); ++page) {
    const std::string text =
        readWholeFile(functions / ("write_" + std::to_string(page) + ".mcfunction"));
    for (std::size_t at = text.find("setblock "); at != std::string::npos;
         at = text.find("setblock ", at + 1)) {
      lines.push_back(text.substr(at, text.find('\n', at) - at));
    }
  }
  return lines;
}

// A world of one fully generated chunk (0, 0) of air with a stone floor at y 63, its player at
// 8 64 8, in a saves folder; an undo store beside it.
class EditQueueTest : public ::testing::Test {
 protected:
  ScratchFolder scratch{"edit-queue"};
  fs::path saves = scratch.path() / "saves";
  fs::path world = saves / "World";
  fs::path undo = scratch.path() / "Undo";
  MinecraftJavaWorldStore store{
      {scratch.path(), scratch.path(), nullptr, undo, [](std::int64_t version) {
         return version == registry().dataVersion ? &registry() : nullptr;
       }}};
  JavaUndoStore undoStore{undo};
  MinecraftWorldDescriptor descriptor;
  MinecraftPlayerSnapshot player{"minecraft:overworld", 8.5, 64, 8.5, 0, 0};

  void SetUp() override { makeWorld(world, {}); }

  void makeWorld(const fs::path& folder, std::vector<std::pair<std::string, JavaNBT>> extra,
                 std::int32_t levelVersion = 5023, std::int32_t chunkVersion = 5023) {
    extra.emplace_back("DataVersion", JavaNBT::ofInt(levelVersion));
    extra.emplace_back("Player",
                       JavaNBT::ofCompound(playerCompound(8.5, 64, 8.5, "minecraft:overworld")));
    writeBytes(folder / "level.dat", gzipNBT(levelData("World", std::move(extra))));
    writeBytes(folder / "session.lock", "");
    std::vector<int> indices(4096, 1);
    for (int i = 0; i < 256; ++i) indices[15 * 256 + i] = 0;
    std::vector<JavaNBT> stone{
        JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:stone")}})),
        JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:air")}}))};
    JavaNBTCompound states =
        compoundOf({{"palette", listOf(NBTTag::compound, std::move(stone))},
                    {"data", JavaNBT::ofLongArray(packIndices(indices, 4, false))}});
    JavaNBTCompound chunk = modernChunk(
        0, 0,
        {JavaNBT::ofCompound(compoundOf(
            {{"Y", JavaNBT::ofByte(3)}, {"block_states", JavaNBT::ofCompound(states)}}))},
        chunkVersion);
    chunk.set("Status", nbtString("minecraft:full"));
    RegionWriter region;
    region.addChunk(0, 0, chunk);
    writeBytes(folder / "region" / "r.0.0.mca", region.bytes());
    descriptor.id = world.string();
    descriptor.displayName = "World";
    descriptor.folderURL = world;
    descriptor.levelDataURL = world / "level.dat";
  }

  // `count` stone targets above the floor, in chunk 0, 0.
  JavaEditChanges stoneChanges(int count, std::int64_t y = 64) const {
    JavaEditChanges changes;
    for (int i = 0; i < count; ++i) {
      changes[{0, 0}].insertOrAssign(V3i{i % 16, y + i / 256, (i / 16) % 16},
                                     BlockID("minecraft:stone"));
    }
    return changes;
  }
  JavaEditResult edit(const JavaEditChanges& changes, bool makeCopy = false,
                      std::optional<MinecraftPlayerSnapshot> expected = std::nullopt) {
    return store.applyEdit({.changes = changes,
                            .world = descriptor,
                            .dimensionID = "minecraft:overworld",
                            .expectedPlayer = expected,
                            .makeCopy = makeCopy});
  }
  // The game finished the job of an edit: its progress says done, every cell applied.
  static void finishJob(const JavaEditResult& result) {
    const auto owner = JavaWorldUndoPack::installedOwner(result.world.folderURL);
    ASSERT_TRUE(owner);
    writeBytes(result.world.folderURL / "data" / JavaWorldUndoPack::namespaceName(*owner) / "command_storage.dat",
               commandStorageFile({{"phase", nbtString("done")}, {"applied", JavaNBT::ofInt(result.count)}}));
  }
  std::vector<std::string> entries(const fs::path& folder) const {
    return sortedEntryNames(folder);
  }
};

TEST_F(EditQueueTest, FirstJobPlaysInTheCopyAndStopsAndUndoesExactlyWhatWasWritten) {
  const std::string regionBefore = readWholeFile(world / "region" / "r.0.0.mca");
  const JavaEditResult first = edit(stoneChanges(50));
  ASSERT_EQ(first.count, 50);
  const fs::path copy = first.world.folderURL;
  EXPECT_NE(copy, world);
  EXPECT_EQ(readWholeFile(copy / ".tessaria-play-copy"), worldFolderIdentity(world));
  EXPECT_EQ(readLevelName(copy / "level.dat"), "World (Tessaria)");
  EXPECT_TRUE(fs::exists(saves / "Tessaria Backups" / worldFolderIdentity(world) / "first-job"));
  EXPECT_EQ(readWholeFile(world / "region" / "r.0.0.mca"), regionBefore);
  EXPECT_EQ(readWholeFile(copy / "region" / "r.0.0.mca"), regionBefore);
  EXPECT_FALSE(fs::exists(world / "datapacks"));
  // The world list shows the world and the play copy the first job runs in, not the backup.
  std::vector<std::string> listed;
  for (const MinecraftWorldDescriptor& found : store.chooseFolder(saves)) listed.push_back(found.displayName);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"World", "World (Tessaria)"}));

  const auto snapshots = undoStore.loadUndoSnapshots();
  ASSERT_EQ(snapshots.size(), 1U);
  const MinecraftWorldUndoSnapshot snapshot = snapshots[0];
  EXPECT_EQ(snapshot.worldPath, copy.string());
  EXPECT_EQ(snapshot.writtenBlockCount, 50);
  EXPECT_EQ(snapshot.dataVersion, 5023);
  const Owner forward{snapshot.id, snapshot.id, true};
  EXPECT_EQ(JavaWorldUndoPack::installedOwner(copy), forward);
  EXPECT_EQ(packSetblocks(copy, forward).size(), 50U);
  EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::placing);

  // An undo while the placement is pending is refused.
  EXPECT_EQ(worldFailure([&] { store.queueUndoPack(snapshot, false); }),
            (WorldFailure{Case::worldWriteFailed, "settings.worldUndo.javaPending"}));

  // The game stopped after 10 of 50 cells; the stop keeps the count, the undo restores those 10.
  writeBytes(
      copy / "data" / JavaWorldUndoPack::namespaceName(forward) / "command_storage.dat",
      commandStorageFile({{"phase", nbtString("conflict")}, {"applied", JavaNBT::ofInt(10)}}));
  EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::placementStopped);
  undoStore.prepareUndo(snapshot);
  EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::ready);
  store.queueUndoPack(snapshot, false);
  const auto backward = JavaWorldUndoPack::installedOwner(copy);
  ASSERT_TRUE(backward);
  EXPECT_EQ(backward->forward, std::nullopt);
  EXPECT_NE(backward->attempt, snapshot.id);
  const auto restored = packSetblocks(copy, *backward);
  ASSERT_EQ(restored.size(), 10U);
  EXPECT_EQ(restored[0], "setblock 0 64 0 minecraft:air strict");
  EXPECT_EQ(restored[9], "setblock 2 64 1 minecraft:air strict");
  EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::queued);

  // The second job goes into the world itself.
  const JavaEditResult second = edit(stoneChanges(3, 80));
  EXPECT_EQ(second.world, descriptor);
  EXPECT_EQ(second.count, 3);
  EXPECT_TRUE(fs::exists(world / "datapacks" / "tessaria_world_undo" / "tessaria-undo.json"));
}

TEST_F(EditQueueTest, RefusalsWriteNothing) {
  const auto failure = [&](const JavaEditChanges& changes,
                           std::optional<MinecraftPlayerSnapshot> expected = {}) {
    return worldFailure([&] { edit(changes, false, expected); });
  };
  // Every target already matches: nothing is queued and no checkpoint copy is made.
  JavaEditChanges unchanged;
  unchanged[{0, 0}].insertOrAssign(V3i{1, 63, 1}, BlockID("minecraft:stone"));
  EXPECT_EQ(edit(unchanged, true).count, 0);
  EXPECT_TRUE(!fs::exists(undo) || fs::is_empty(undo));
  for (const auto& name : entries(saves))
    EXPECT_FALSE(name.starts_with("Tessaria-Backup-")) << name;

  EXPECT_EQ(failure(stoneChanges(1, 320)),
            (WorldFailure{Case::worldWriteFailed, "worldError.java.buildHeight"}));
  const JavaEditResult first = edit(stoneChanges(1, 319), true);
  EXPECT_EQ(first.count, 1);
  const auto beside = entries(saves);
  EXPECT_EQ(
      std::count_if(beside.begin(), beside.end(),
                    [](const std::string& name) { return name.starts_with("Tessaria-Backup-"); }),
      1);
  // Later jobs go into the world itself.
  fs::remove_all(first.world.folderURL / "datapacks");
  undoStore.deleteUndoSnapshotFolder(undoStore.loadUndoSnapshots().at(0).id);

  MinecraftPlayerSnapshot moved = player;
  moved.x += 1;
  MinecraftPlayerSnapshot turned = player;
  turned.yaw = 90;
  turned.x = 8.9;
  EXPECT_EQ(failure(stoneChanges(1), moved),
            (WorldFailure{Case::worldWriteFailed, "worldError.bedrock.playerChanged"}));
  EXPECT_EQ(failure(stoneChanges(1, 70), turned), std::nullopt);
  EXPECT_TRUE(fs::exists(world / "datapacks" / "tessaria_world_undo"));
  fs::remove_all(world / "datapacks");
  undoStore.deleteUndoSnapshotFolder(undoStore.loadUndoSnapshots().at(0).id);

  // A disabled pack is refused before any region is read.
  JavaNBTCompound packs = compoundOf(
      {{"Disabled",
        listOf(NBTTag::string, {nbtString("vanilla"), nbtString("file/tessaria_world_undo")})}});
  const JavaNBTCompound root = readCompressedNBTFile(world / "level.dat");
  JavaNBTCompound data = *root.find("Data")->compoundValue();
  data.set("DataPacks", JavaNBT::ofCompound(packs));
  writeBytes(world / "level.dat", gzipNBT(compoundOf({{"Data", JavaNBT::ofCompound(data)}})));
  writeBytes(world / "region" / "r.0.0.mca", "damaged");
  EXPECT_EQ(failure(stoneChanges(1, 71)),
            (WorldFailure{Case::worldWriteFailed, "settings.worldUndo.disabledPack"}));
  EXPECT_TRUE(fs::is_empty(undo));
  EXPECT_FALSE(fs::exists(world / "datapacks"));
}

// A chunk the edit cannot plan is refused naming it, and why: a damaged one as unreadable, one
// the game never saved as unsaved, in the user's words.
TEST_F(EditQueueTest, ChunksThatCannotBeReadOrWereNeverSavedAreNamed) {
  const auto refusal = [&](const JavaEditChanges& changes, const char* language) -> std::string {
    try {
      edit(changes);
    } catch (const MinecraftWorldError& error) {
      return error.errorDescription(language);
    }
    return "queued";
  };
  JavaEditChanges unsaved;
  unsaved[{1, 0}].insertOrAssign(V3i{17, 64, 1}, BlockID("minecraft:stone"));
  JavaEditChanges beyond;  // a region file that does not exist
  beyond[{40, -3}].insertOrAssign(V3i{641, 64, -47}, BlockID("minecraft:stone"));
  EXPECT_EQ(refusal(unsaved, "en"),
            "Could not change the world: Chunk 1, 0 has not been saved by Minecraft yet. Open the "
            "world in Minecraft and change a block there.");
  EXPECT_EQ(refusal(beyond, "de"),
            "Die Welt konnte nicht geändert werden: Chunk 40, -3 wurde von Minecraft noch nicht "
            "gespeichert. Öffne die Welt in Minecraft und ändere dort einen Block.");

  // Chunk (0, 0)'s record cut short inside its stream.
  std::string region = readWholeFile(world / "region" / "r.0.0.mca");
  const std::size_t record = std::size_t{regionLocation(region, 0).sectorOffset} * 4096;
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(region[record + i]);
  ASSERT_GT(length, 40u);
  for (std::size_t i = 0; i < 4; ++i) region[record + i] = static_cast<char>((length / 2) >> (24 - 8 * i));
  writeBytes(world / "region" / "r.0.0.mca", region);
  EXPECT_EQ(refusal(stoneChanges(1), "en"), "Could not read chunk 0, 0.");
  EXPECT_TRUE(!fs::exists(undo) || fs::is_empty(undo));

  // A block-entity list the preview calls damaged (two entries at one position, one without "y",
  // one outside the chunk, one without a text "id") is refused naming the chunk; a sound chunk
  // kept in an external file says why it is refused.
  const auto sign = [](std::optional<std::int32_t> y, const std::function<void(JavaNBTCompound&)>& change = {}) {
    JavaNBTCompound entity = compoundOf({{"id", nbtString("minecraft:sign")},
                                         {"x", JavaNBT::ofInt(3)},
                                         {"z", JavaNBT::ofInt(3)}});
    if (y) entity.set("y", JavaNBT::ofInt(*y));
    if (change) change(entity);
    return JavaNBT::ofCompound(std::move(entity));
  };
  struct Spoil {
    const char* label;
    std::function<void(std::string& region)> spoil;
    const char* english;
    const char* german;
  };
  const auto withEntities = [&](std::vector<JavaNBT> entities) {
    return [entities](std::string& bytes) {
      JavaNBTCompound root = *readChunkFromRegion(bytes, 0, 0);
      root.set("block_entities", listOf(NBTTag::compound, entities));
      replaceRecord(bytes, {0, 0}, 2, deflateData(NBTWriter::encodeRoot(root, false), CompressionFormat::zlib));
    };
  };
  const Spoil spoils[] = {
      {"two block entities at one position", withEntities({sign(60), sign(60)}), "Could not read chunk 0, 0.",
       "Chunk 0, 0 konnte nicht gelesen werden."},
      {"a block entity without y", withEntities({sign(std::nullopt)}), "Could not read chunk 0, 0.",
       "Chunk 0, 0 konnte nicht gelesen werden."},
      {"a block entity outside the chunk",
       withEntities({sign(60, [](JavaNBTCompound& entity) { entity.set("z", JavaNBT::ofInt(-1)); })}),
       "Could not read chunk 0, 0.", "Chunk 0, 0 konnte nicht gelesen werden."},
      {"a block entity without an id", withEntities({sign(60, [](JavaNBTCompound& entity) { entity.erase("id"); })}),
       "Could not read chunk 0, 0.", "Chunk 0, 0 konnte nicht gelesen werden."},
      {"a block entity whose id is a number",
       withEntities({sign(60, [](JavaNBTCompound& entity) { entity.set("id", JavaNBT::ofInt(1)); })}),
       "Could not read chunk 0, 0.", "Chunk 0, 0 konnte nicht gelesen werden."},
      {"a sound chunk in an external file",
       [&](std::string& bytes) { moveRecordToExternalFile(bytes, {0, 0}, world / "region" / "c.0.0.mcc"); },
       "Could not change the world: Chunk 0, 0 is stored outside its region file, which this program cannot "
       "edit in place. Move the model elsewhere.",
       "Die Welt konnte nicht geändert werden: Chunk 0, 0 ist außerhalb seiner Regionsdatei gespeichert, und "
       "solche Chunks kann dieses Programm nicht an Ort und Stelle bearbeiten. Setze das Modell an eine andere "
       "Stelle."},
  };
  for (const Spoil& spoil : spoils) {
    SCOPED_TRACE(spoil.label);
    makeWorld(world, {});
    std::string bytes = readWholeFile(world / "region" / "r.0.0.mca");
    spoil.spoil(bytes);
    writeBytes(world / "region" / "r.0.0.mca", bytes);
    EXPECT_EQ(refusal(stoneChanges(1), "en"), spoil.english);
    EXPECT_EQ(refusal(stoneChanges(1), "de"), spoil.german);
    EXPECT_TRUE(!fs::exists(undo) || fs::is_empty(undo));
    fs::remove(world / "region" / "c.0.0.mcc");
  }
}

// An edit that can never run refuses before any copy is made: the saves folder stays as it was,
// byte for byte, and so does the undo store.
TEST_F(EditQueueTest, RefusedFirstEditsLeaveTheSavesFolderAsItWas) {
  MinecraftPlayerSnapshot moved = player;
  moved.z += 2;
  struct Refusal {
    const char* label;
    std::int32_t levelVersion;
    std::int32_t chunkVersion;
    JavaEditChanges changes;
    const char* dimension;
    std::optional<MinecraftPlayerSnapshot> expected;
    bool gameHoldsTheWorld;
    WorldFailure failure;
  };
  const std::vector<Refusal> cases{
      {"unsupported version", 9999, 5023, stoneChanges(1), "minecraft:overworld", std::nullopt,
       false, {Case::worldWriteFailed, "worldError.java.version"}},
      // The game has begun to save the world in a newer format than its level.dat says.
      {"newer chunk format", 5023, 9999, stoneChanges(1), "minecraft:overworld", std::nullopt,
       false, {Case::worldWriteFailed, "worldError.java.newerChunk"}},
      // Upgraded by the game, which has not saved the chunk since: it is named, with what to do.
      {"chunk of an older game", 5023, 4671, stoneChanges(1), "minecraft:overworld", std::nullopt,
       false, {Case::worldWriteFailed, "worldError.java.olderChunk"}},
      {"above the build height", 5023, 5023, stoneChanges(1, 320), "minecraft:overworld",
       std::nullopt, false, {Case::worldWriteFailed, "worldError.java.buildHeight"}},
      {"dimension of unknown height", 5023, 5023, stoneChanges(1), "tessaria:elsewhere",
       std::nullopt, false, {Case::worldWriteFailed, "worldError.java.dimensionHeight"}},
      {"player moved", 5023, 5023, stoneChanges(1), "minecraft:overworld", moved, false,
       {Case::worldWriteFailed, "worldError.bedrock.playerChanged"}},
      {"world open in the game", 5023, 5023, stoneChanges(1), "minecraft:overworld", std::nullopt,
       true, {Case::worldWriteFailed, "worldError.java.worldOpen"}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(saves);
    makeWorld(world, {}, c.levelVersion, c.chunkVersion);
    // A dimension of its own with a region folder, so that only its height refuses it.
    fs::create_directories(world / "dimensions" / "tessaria" / "elsewhere" / "region");
    const auto before = folderContents(saves);
    std::optional<LockHeldElsewhere> game;
    if (c.gameHoldsTheWorld) {
      game.emplace(world / "session.lock");
      ASSERT_TRUE(game->held());
    }
    EXPECT_EQ(worldFailure([&] {
                store.applyEdit({.changes = c.changes,
                                 .world = descriptor,
                                 .dimensionID = c.dimension,
                                 .expectedPlayer = c.expected,
                                 .makeCopy = true});
              }),
              c.failure);
    EXPECT_EQ(folderContents(saves), before);
    EXPECT_TRUE(!fs::exists(undo) || fs::is_empty(undo));
  }
  // A first edit that changes nothing copies nothing either.
  fs::remove_all(saves);
  makeWorld(world, {});
  const auto before = folderContents(saves);
  JavaEditChanges unchanged;
  unchanged[{0, 0}].insertOrAssign(V3i{1, 63, 1}, BlockID("minecraft:stone"));
  const JavaEditResult result = edit(unchanged, true);
  EXPECT_EQ(result.world, descriptor);
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(folderContents(saves), before);
}

// The first job's marker is written before the job is queued: when it cannot be written, the
// edit fails and nothing waits in the play copy for the game.
TEST_F(EditQueueTest, AFirstUseMarkerThatCannotBeWrittenQueuesNothing) {
  const MinecraftWorldEditDestination::Target target =
      MinecraftWorldEditDestination::prepareJavaTarget(descriptor);
  const fs::path backup = target.firstUseMarker->parent_path();
  fs::create_directories(undo);
  std::string answer;
  if (::geteuid() != 0) {
    fs::permissions(backup, fs::perms::owner_write, fs::perm_options::remove);
    try {
      edit(stoneChanges(5));
      answer = "queued";
    } catch (const std::exception& error) {
      answer = std::string("failed: ") + error.what();
    }
    fs::permissions(backup, fs::perms::owner_write, fs::perm_options::add);
  } else {
    // Permissions do not stop root: another user edits, who may write everything but the backup.
    constexpr uid_t nobody = 65534;
    fs::permissions(scratch.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const fs::path& folder : {saves, undo}) {
      ASSERT_EQ(::lchown(folder.c_str(), nobody, nobody), 0);
      for (const auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::lchown(backup.c_str(), 0, 0), 0);
    answer = answerOfChild([&]() -> std::string {
      if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) return "no other user";
      try {
        edit(stoneChanges(5));
        return "queued";
      } catch (const std::exception& error) {
        return std::string("failed: ") + error.what();
      }
    });
    if (answer == "no other user") GTEST_SKIP() << "running as root without a way to drop it";
  }
  EXPECT_TRUE(answer.starts_with("failed: ")) << answer;
  EXPECT_FALSE(fs::exists(target.world.folderURL / "datapacks" / "tessaria_world_undo"));
  EXPECT_TRUE(fs::is_empty(undo));
  EXPECT_FALSE(fs::exists(*target.firstUseMarker));
  // Once the marker can be written, the same job goes into the play copy and marks it.
  ASSERT_EQ(::lchown(backup.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_EQ(edit(stoneChanges(5)).world.folderURL, target.world.folderURL);
  EXPECT_TRUE(fs::exists(*target.firstUseMarker));
}

TEST_F(EditQueueTest, OffsetPlacementsAndCarves) {
  // A grid relative to the player's block lands at the player's floored position.
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  grid.setBlock({-5, 1, 2}, BlockID("minecraft:stone"));
  const JavaEditResult placed = store.applyOffsetEdit(
      descriptor, grid, player, WorldUndoModel{"Pillar", std::nullopt}, CellSet{{8, 64, 8}}, false);
  EXPECT_EQ(placed.count, 2);
  const MinecraftWorldUndoSnapshot snapshot = undoStore.loadUndoSnapshots().at(0);
  EXPECT_EQ(snapshot.outsideCount, 1);
  EXPECT_EQ(snapshot.modelInfo, (WorldUndoModel{"Pillar", std::nullopt}));
  const auto setblocks = packSetblocks(placed.world.folderURL, {snapshot.id, snapshot.id, true});
  ASSERT_EQ(setblocks.size(), 2U);
  EXPECT_EQ(setblocks[0], "setblock 8 64 8 minecraft:stone strict");
  EXPECT_EQ(setblocks[1], "setblock 3 65 10 minecraft:stone strict");
  fs::remove_all(placed.world.folderURL / "datapacks");

  // A carve clears what the preview showed; block-entity data has no place in a carve.
  JavaEditChanges changes;
  changes[{0, 0}].insertOrAssign(V3i{1, 63, 1}, BlockID("minecraft:stone"));
  CellMap<BlockID> shown;
  shown.insertOrAssign(V3i{1, 63, 1}, BlockID("minecraft:stone"));
  const JavaEditResult carved =
      store.applyEdit({.changes = changes,
                       .world = descriptor,
                       .dimensionID = "minecraft:overworld",
                       .carve = shown});
  EXPECT_EQ(carved.count, 1);
  const MinecraftWorldUndoSnapshot carve = undoStore.loadUndoSnapshots().at(0);
  EXPECT_EQ(packSetblocks(carved.world.folderURL, {carve.id, carve.id, true}),
            (std::vector<std::string>{"setblock 1 63 1 minecraft:air strict"}));
  fs::remove_all(carved.world.folderURL / "datapacks");
  CellMap<MinecraftBlockEntityData> entities;
  entities.insertOrAssign(V3i{1, 63, 1}, MinecraftBlockEntityData{5023, "", 0});
  EXPECT_EQ(worldFailure([&] {
              store.applyEdit({.changes = changes,
                               .world = descriptor,
                               .dimensionID = "minecraft:overworld",
                               .blockEntities = entities,
                               .carve = shown});
            }),
            (WorldFailure{Case::worldWriteFailed, "worldError.java.orphanedEntity"}));
  EXPECT_EQ(worldFailure([&] {
              store.applyEdit({.changes = changes,
                               .world = descriptor,
                               .dimensionID = "minecraft:the_moon"});
            }),
            (WorldFailure{Case::missingRegionDirectory, ""}));
}

TEST_F(EditQueueTest, DamagedInverseListFailsBeforeAnythingIsWritten) {
  const JavaEditResult first = edit(stoneChanges(5));
  const MinecraftWorldUndoSnapshot snapshot = undoStore.loadUndoSnapshots().at(0);
  const fs::path copy = first.world.folderURL;
  writeBytes(copy / "data" /
                 JavaWorldUndoPack::namespaceName(Owner{snapshot.id, snapshot.id, true}) /
                 "command_storage.dat",
             commandStorageFile({{"phase", nbtString("done")}, {"applied", JavaNBT::ofInt(5)}}));
  const fs::path list = undoStore.snapshotFolder(snapshot.id) / "inverse.plist";
  std::string bytes = readWholeFile(list);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
  writeBytes(list, bytes);
  EXPECT_EQ(worldFailure([&] { store.queueUndoPack(snapshot, false); }),
            (WorldFailure{Case::worldWriteFailed, "worldError.java.backupDamaged"}));
  // The finished placement's pack was retired; no undo pack and no staging folder were made.
  EXPECT_FALSE(fs::exists(copy / "datapacks" / "tessaria_world_undo"));
  for (const auto& name : entries(copy)) EXPECT_FALSE(name.starts_with(".tessaria-undo-")) << name;
}

// What cannot be copied or read as a file is named, with what stands there: a link or a pipe
// anywhere in the world refuses the first edit's copies without a stage folder; a folder where a
// region file belongs refuses its chunks.
TEST_F(EditQueueTest, FilesThatAreNoRegularFilesAreNamed) {
  const auto refusal = [&](const char* language) -> std::string {
    try {
      edit(stoneChanges(1));
    } catch (const MinecraftWorldError& error) {
      return error.errorDescription(language);
    }
    return "queued";
  };
  fs::create_symlink("/etc/hostname", world / "link");
  EXPECT_EQ(refusal("en"),
            "Could not change the world: “link” in the world is no regular file or folder (a symbolic link stands "
            "there), so the world cannot be copied safely.");
  EXPECT_EQ(entries(saves), (std::vector<std::string>{"World"}));
  fs::remove(world / "link");
  fs::create_directories(world / "entities");
  ASSERT_EQ(::mkfifo((world / "entities" / "c.3.4.mcc").c_str(), 0600), 0);
  EXPECT_EQ(refusal("de"),
            "Die Welt konnte nicht geändert werden: „entities/c.3.4.mcc“ in der Welt ist weder eine gewöhnliche "
            "Datei noch ein Ordner (dort liegt eine Pipe), daher kann die Welt nicht sicher kopiert werden.");
  EXPECT_EQ(entries(saves), (std::vector<std::string>{"World"}));
  fs::remove_all(world / "entities");

  const fs::path region = world / "region" / "r.0.0.mca";
  fs::remove(region);
  fs::create_directories(region);
  EXPECT_EQ(refusal("en"),
            "Could not change the world: “region/r.0.0.mca” is no regular region file (a folder stands there). "
            "Chunks of this region cannot be edited.");
  EXPECT_EQ(entries(saves), (std::vector<std::string>{"World"}));
}

// A level.dat put in place of the world's own after the world was listed (a later job, which
// copies nothing) is named, with what stands there, not as a failed system call.
TEST_F(EditQueueTest, ALevelDataThatIsNoFileIsNamed) {
  ASSERT_EQ(edit(stoneChanges(1)).count, 1);
  fs::remove_all(world / "datapacks");
  undoStore.deleteUndoSnapshotFolder(undoStore.loadUndoSnapshots().at(0).id);
  const fs::path level = world / "level.dat";
  const fs::path kept = world / "level.kept";
  fs::rename(level, kept);
  fs::create_symlink(kept, level);
  const auto refusal = [&](const char* language) -> std::string {
    try {
      edit(stoneChanges(1, 70));
    } catch (const MinecraftWorldError& error) {
      return error.errorDescription(language);
    }
    return "queued";
  };
  EXPECT_EQ(refusal("en"),
            "Could not change the world: “level.dat” in the world is no regular file (a symbolic link stands "
            "there), so the world cannot be edited.");
  fs::remove(level);
  ASSERT_EQ(::mkfifo(level.c_str(), 0600), 0);
  EXPECT_EQ(refusal("de"),
            "Die Welt konnte nicht geändert werden: „level.dat“ in der Welt ist keine gewöhnliche Datei (dort "
            "liegt eine Pipe), daher kann die Welt nicht bearbeitet werden.");
  EXPECT_FALSE(fs::exists(world / "datapacks"));
}

// A recorded snapshot of an edit in the world that the game carried out already: the world never
// had a job of this program, so its undo is the first job and runs in a play copy.
MinecraftWorldUndoSnapshot recordedSnapshot(const JavaUndoStore& store, const fs::path& world,
                                            const char* id, double seconds, std::size_t count,
                                            bool gamePlacement) {
  MinecraftWorldUndoSnapshot snapshot;
  snapshot.id = id;
  snapshot.createdAt = WorldTime(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
  snapshot.worldName = "World";
  snapshot.worldPath = world.string();
  snapshot.dimensionID = "minecraft:overworld";
  snapshot.writtenBlockCount = static_cast<std::int64_t>(count);
  if (gamePlacement) snapshot.gamePlacement = true;
  std::vector<JavaUndoCell> cells;
  for (std::size_t i = 0; i < count; ++i) {
    cells.push_back({{static_cast<std::int64_t>(count - i), 64, 0},
                     BlockID::fromRaw("minecraft:air"),
                     BlockID::fromRaw("minecraft:stone"),
                     std::nullopt});
  }
  fs::create_directories(store.snapshotFolder(id));
  store.writeUndoSnapshot(snapshot, cells, 5023);
  snapshot.inverseSHA256 = sha256Hex(readWholeFile(store.snapshotFolder(id) / "inverse.plist"));
  snapshot.dataVersion = 5023;
  return snapshot;
}

TEST_F(EditQueueTest, UndoAsTheFirstJobIsCarriedIntoThePlayCopy) {
  const MinecraftWorldUndoSnapshot older =
      recordedSnapshot(undoStore, world, "0F0E0D0C-0000-4000-8000-000000000001", 10, 3, false);
  const MinecraftWorldUndoSnapshot newer =
      recordedSnapshot(undoStore, world, "0F0E0D0C-0000-4000-8000-000000000002", 20, 5, true);
  writeBytes(undoStore.snapshotFolder(newer.id) / "forward-count.json", "2");
  // Undos refused by the world copy nothing: the saves folder stays as it was.
  const auto before = folderContents(saves);
  EXPECT_EQ(worldFailure([&] { store.restoreUndoSnapshot(older, false); }),
            (WorldFailure{Case::worldWriteFailed, "worldError.bedrock.newerJob"}));

  // A damaged list is refused and nothing new enters the store.
  const fs::path list = undoStore.snapshotFolder(newer.id) / "inverse.plist";
  const std::string bytes = readWholeFile(list);
  std::string flipped = bytes;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
  writeBytes(list, flipped);
  EXPECT_EQ(worldFault([&] { store.restoreUndoSnapshot(newer, false); }), WorldFault::undoBackup);
  EXPECT_EQ(entries(undo).size(), 2U);
  EXPECT_EQ(folderContents(saves), before);
  writeBytes(list, bytes);

  const std::string name = store.restoreUndoSnapshot(newer, false);
  EXPECT_EQ(name, "World (Tessaria)");
  EXPECT_FALSE(fs::exists(world / "datapacks"));
  const auto snapshots = undoStore.loadUndoSnapshots();
  ASSERT_EQ(snapshots.size(), 3U);
  const MinecraftWorldUndoSnapshot& carried = snapshots[0];
  EXPECT_EQ(carried.gamePlacement, false);
  EXPECT_EQ(carried.writtenBlockCount, 2);
  const fs::path copy(carried.worldPath);
  EXPECT_EQ(readLevelName(copy / "level.dat"), "World (Tessaria)");
  const auto owner = JavaWorldUndoPack::installedOwner(copy);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->snapshot, carried.id);
  // Only the two cells the stopped placement wrote, first in the pack's order.
  EXPECT_EQ(packSetblocks(copy, *owner),
            (std::vector<std::string>{"setblock 1 64 0 minecraft:air strict",
                                      "setblock 2 64 0 minecraft:air strict"}));
  EXPECT_TRUE(fs::exists(saves / "Tessaria Backups" / worldFolderIdentity(world) / "first-job"));
  EXPECT_EQ(undoStore.undoPackStatus(carried), Status::queued);
  EXPECT_EQ(undoStore.undoPackStatus(newer), Status::ready);
}

TEST_F(EditQueueTest, UndoQueueingRefusals) {
  const MinecraftWorldUndoSnapshot older =
      recordedSnapshot(undoStore, world, "0F0E0D0C-0000-4000-8000-000000000001", 10, 3, false);
  MinecraftWorldUndoSnapshot newer =
      recordedSnapshot(undoStore, world, "0F0E0D0C-0000-4000-8000-000000000002", 20, 5, true);
  EXPECT_EQ(worldFailure([&] { store.queueUndoPack(older, false); }),
            (WorldFailure{Case::worldWriteFailed, "worldError.bedrock.undoHistory"}));
  const fs::path counter = undoStore.snapshotFolder(newer.id) / "forward-count.json";
  for (const char* text : {"0", "6", "-1", "2.5", "[[[[1]]]]", "99999999999999999999999", ""}) {
    writeBytes(counter, text);
    EXPECT_ANY_THROW(store.queueUndoPack(newer, false)) << text;
    EXPECT_FALSE(fs::exists(world / "datapacks" / "tessaria_world_undo")) << text;
  }
  writeBytes(counter, "5");
  MinecraftWorldUndoSnapshot miscounted = newer;
  miscounted.writtenBlockCount = 4;
  EXPECT_EQ(worldFault([&] { store.queueUndoPack(miscounted, false); }), WorldFault::undoCellCount);
  MinecraftWorldUndoSnapshot otherVersion = newer;
  otherVersion.dataVersion = 4556;
  EXPECT_EQ(worldFailure([&] { store.queueUndoPack(otherVersion, false); }),
            (WorldFailure{Case::worldWriteFailed, "worldError.java.version"}));
  // Without a recorded data version any version with a table is accepted; each call is a new job.
  MinecraftWorldUndoSnapshot unversioned = newer;
  unversioned.dataVersion.reset();
  store.queueUndoPack(unversioned, false);
  const auto first = JavaWorldUndoPack::installedOwner(world);
  ASSERT_TRUE(first);
  EXPECT_EQ(packSetblocks(world, *first).size(), 5U);
  fs::remove_all(world / "datapacks");
  store.queueUndoPack(newer, false);
  EXPECT_NE(JavaWorldUndoPack::installedOwner(world)->attempt, first->attempt);
}

// The install killed at many points: the world's files are untouched and it holds no pack or a
// whole one; the next install clears what a killed one left behind.
TEST_F(EditQueueTest, InstallKilledAtAnyPointLeavesNoJobOrAWholeOne) {
  std::vector<JavaUndoCell> cells;
  for (int i = 0; i < 64 * 10; ++i) {
    cells.push_back({{i % 16, 64 + i / 256, (i / 16) % 16},
                     BlockID::fromRaw("minecraft:air"),
                     BlockID::fromRaw("minecraft:stone"),
                     std::nullopt});
  }
  // Each install is a job of its own, as in the program: its staging folder and journal entry are
  // named by its attempt. The journal is the test's own.
  const ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  Owner owner;
  const auto newOwner = [&] {
    const std::string id = randomUUIDString();
    owner = {id, id, true};
  };
  newOwner();
  const std::string level = readWholeFile(world / "level.dat");
  const std::string region = readWholeFile(world / "region" / "r.0.0.mca");
  const fs::path pack = world / "datapacks" / "tessaria_world_undo";
  const auto install = [&] {
    JavaWorldUndoPack::install(cells, owner, "minecraft:overworld", registry(), 5023, std::nullopt,
                               world);
  };
  // Kill points spread over the time a whole install takes here; the last children run to the end.
  int finished = 0;
  EXPECT_TRUE(runKilledAtSpreadMoments(30, 6, install, [&] {
    fs::remove_all(world / "datapacks");
    newOwner();
  }, [&](int point) {
    EXPECT_EQ(readWholeFile(world / "level.dat"), level);
    EXPECT_EQ(readWholeFile(world / "region" / "r.0.0.mca"), region);
    if (fs::exists(pack)) {
      ++finished;
      EXPECT_EQ(JavaWorldUndoPack::installedOwner(world), owner) << point;
      EXPECT_TRUE(fs::exists(pack / "data" / JavaWorldUndoPack::namespaceName(owner) / "function" /
                             "write_9.mcfunction"))
          << point;
    }
  }));
  EXPECT_GT(finished, 0);
  fs::remove_all(world / "datapacks");
  newOwner();
  install();
  EXPECT_TRUE(fs::exists(pack / "tessaria-undo.json"));
  for (const auto& name : entries(world)) EXPECT_FALSE(name.starts_with(".tessaria-undo-")) << name;
}

// The undo of a finished first edit killed at each of its steps, inside the removal of the
// finished pack and at moments spread over its whole run: the play copy holds the finished pack
// whole, no pack, or the undo's pack whole, never a part of one, and the undo stays ready; what
// the kills left goes with the next scan, and the undo asked again restores every cell.
TEST_F(EditQueueTest, AnUndoKilledAtAnyMomentCanBeAskedAgain) {
  const ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const JavaEditResult first = edit(stoneChanges(130));
  finishJob(first);
  const fs::path copy = first.world.folderURL;
  const fs::path pack = copy / "datapacks" / "tessaria_world_undo";
  const MinecraftWorldUndoSnapshot snapshot = undoStore.loadUndoSnapshots().at(0);
  const Owner forward{snapshot.id, snapshot.id, true};
  const auto undo = [&] { store.restoreUndoSnapshot(snapshot, false); };
  // The world holds no pack, or a whole one: the finished placement's or the undo's.
  const auto holdsAWholePackOrNone = [&](const std::string& when) {
    if (!fs::exists(pack)) return;
    std::optional<Owner> owner;
    EXPECT_NO_THROW(owner = JavaWorldUndoPack::installedOwner(copy)) << when;
    ASSERT_TRUE(owner) << when;
    EXPECT_TRUE(fs::exists(pack / "pack.mcmeta")) << when;
    EXPECT_EQ(packSetblocks(copy, *owner).size(), 130U) << when;
  };
  const auto ourFoldersIn = [&](const fs::path& folder) {
    std::vector<std::string> ours;
    for (const std::string& name : entries(folder)) {
      if (name.starts_with(".tessaria-undo-")) ours.push_back(name);
    }
    return ours;
  };

  // Killed inside the removal of the finished pack: part of it is gone where it was moved.
  static fs::path movedFrom;
  movedFrom = copy;
  EXPECT_EQ(runKilledAtEditStep("ownFolder.movedAside", undo,
                                [] {
                                  for (const auto& entry : fs::directory_iterator(movedFrom)) {
                                    if (!entry.path().filename().string().starts_with(".tessaria-undo-")) continue;
                                    fs::remove(entry.path() / "pack.mcmeta");
                                    fs::remove(entry.path() / "tessaria-undo.json");
                                  }
                                }),
            "killed");
  EXPECT_FALSE(fs::exists(pack));
  EXPECT_EQ(ourFoldersIn(copy).size(), 1U);
  EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::ready);
  EXPECT_EQ(runKilledAtEditStep("javaPack.staged", undo), "killed");
  EXPECT_FALSE(fs::exists(pack));
  EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::ready);
  // A scan settles both folders.
  store.chooseFolder(saves);
  EXPECT_EQ(ourFoldersIn(copy), std::vector<std::string>{});

  // Kills at moments spread over the time a whole undo takes here; the last runs end.
  const fs::path storage = copy / "data" / JavaWorldUndoPack::namespaceName(forward) / "command_storage.dat";
  const std::string finished = readWholeFile(storage);
  // The undo's pack, once in place, is taken back out as a stop would: the finished placement is
  // what the next undo undoes.
  const auto restart = [&] {
    if (const auto owner = JavaWorldUndoPack::installedOwner(copy); owner && !owner->isForward()) fs::remove_all(pack);
  };
  EXPECT_TRUE(runKilledAtSpreadMoments(20, 4, undo, restart, [&](int point) {
    const std::string when = "kill " + std::to_string(point);
    holdsAWholePackOrNone(when);
    const Status state = undoStore.undoPackStatus(snapshot);
    EXPECT_TRUE(state == Status::ready || state == Status::queued) << when << " " << JavaWorldUndoPack::rawValue(state);
    EXPECT_EQ(readWholeFile(storage), finished) << when;
    store.chooseFolder(saves);
    EXPECT_EQ(ourFoldersIn(copy), std::vector<std::string>{}) << when;
  }));
  restart();
  undo();
  const auto backward = JavaWorldUndoPack::installedOwner(copy);
  ASSERT_TRUE(backward);
  EXPECT_FALSE(backward->isForward());
  const std::vector<std::string> restored = packSetblocks(copy, *backward);
  ASSERT_EQ(restored.size(), 130U);
  for (const std::string& line : restored) EXPECT_TRUE(line.ends_with(" minecraft:air strict")) << line;
  EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::queued);
}

// A finished placement whose pack an earlier version's removal, killed on the way, left in part
// (empty, or a few of its files without its owner file): the next scan, or the undo itself,
// removes what is left and the undo restores every cell. A pack folder holding anything the
// program does not write stays, and the undo and the check before the question refuse it, naming
// the folder and what to do with it (there is no job to finish or cancel).
TEST_F(EditQueueTest, WhatAKilledRemovalOfAPackLeftGoesAndTheUndoWorks) {
  const ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const JavaEditResult first = edit(stoneChanges(5));
  finishJob(first);
  const fs::path copy = first.world.folderURL;
  const fs::path pack = copy / "datapacks" / "tessaria_world_undo";
  const MinecraftWorldUndoSnapshot snapshot = undoStore.loadUndoSnapshots().at(0);
  const std::string ns = JavaWorldUndoPack::namespaceName({snapshot.id, snapshot.id, true});
  const auto leave = [&](const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    fs::remove_all(pack);
    fs::create_directories(pack);
    for (const std::string& folder : folders) fs::create_directories(pack / folder);
    for (const std::string& file : files) writeBytes(pack / file, "x");
  };
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> remnants{
      {{}, {}},
      {{"data/minecraft/tags/function/tick.json"}, {"data/" + ns}},
      {{"pack.mcmeta", "data/" + ns + "/function/write_0.mcfunction", "data/" + ns + "/function/tick.mcfunction"},
       {"data/minecraft/tags"}},
  };
  for (const auto& [files, folders] : remnants) {
    leave(files, folders);
    // No job: the undo, which removes it first, stays ready.
    EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::ready) << files.size();
    store.chooseFolder(saves);
    EXPECT_FALSE(fs::exists(pack)) << files.size();
    EXPECT_EQ(undoStore.undoPackStatus(snapshot), Status::ready) << files.size();
  }
  const std::string named =
      "Could not change the world: “datapacks/tessaria_world_undo” in the world is no job of Tessaria: its owner "
      "file is missing, and it holds files that Tessaria did not write. Move that folder out of the world, keeping "
      "what you need of it, then try again.";
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> users{
      {{"data/minecraft/tags/function/tick.json", "my notes.txt"}, {"data/" + ns}},
      {{"data/" + ns + "/function/mine.mcfunction"}, {}},
      {{}, {"data/other"}},
  };
  for (const auto& [files, folders] : users) {
    leave(files, folders);
    store.chooseFolder(saves);
    EXPECT_TRUE(fs::exists(pack)) << files.size();
    for (const auto& [step, run] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"undo", [&] { store.restoreUndoSnapshot(snapshot, false); }},
             {"check", [&] { JavaWorldUndoPack::ensureNoPendingJavaUndo(copy); }}}) {
      try {
        run();
        ADD_FAILURE() << step << " passed";
      } catch (const MinecraftWorldError& error) {
        EXPECT_EQ(error.errorDescription("en"), named) << step << " " << files.size();
      }
    }
    EXPECT_TRUE(fs::exists(pack)) << files.size();
    EXPECT_TRUE(!files.empty() || fs::exists(pack / folders[0])) << files.size();
  }

  leave({"data/minecraft/tags/function/tick.json"}, {"data/" + ns});
  store.restoreUndoSnapshot(snapshot, false);
  const auto backward = JavaWorldUndoPack::installedOwner(copy);
  ASSERT_TRUE(backward);
  const std::vector<std::string> restored = packSetblocks(copy, *backward);
  ASSERT_EQ(restored.size(), 5U);
  for (const std::string& line : restored) EXPECT_TRUE(line.ends_with(" minecraft:air strict")) << line;
  for (const std::string& name : entries(copy)) EXPECT_FALSE(name.starts_with(".tessaria-undo-")) << name;
}

// A first edit killed after each of its steps that leaves something behind (the first-use draft,
// an unfinished undo snapshot, the pack's staging folder): the next edit settles all of it and is
// written itself, and nothing of the user's goes with it: not a folder of the staging prefix in
// the world or its play copy, not a file beside the marker, not an undo record that is damaged.
TEST_F(EditQueueTest, WhatKilledEditsLeftGoesWithTheNextAndTheUsersFilesStay) {
  const ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const std::string usersStaging = ".tessaria-undo-0F0E0D0C-0000-4000-8000-0000000000AA";
  for (const std::string& name : {usersStaging, std::string(".tessaria-undo-notes")}) {
    writeBytes(world / name / "keep.txt", "mine");
  }
  const std::string damagedID = "0F0E0D0C-0000-4000-8000-0000000000BB";
  writeBytes(undo / damagedID / "inverse.plist", "not a record");
  const fs::path backup = saves / "Tessaria Backups" / worldFolderIdentity(world);

  for (const char* step : {"firstUse.draft", "javaSnapshot.unfinished", "javaPack.staged"}) {
    EXPECT_EQ(runKilledAtEditStep(step, [&] { edit(stoneChanges(5)); }), "killed") << step;
  }
  writeBytes(backup / "first-job-notes.txt", "mine");
  writeBytes(backup / ".first-job-draft", "mine");
  const JavaEditResult next = edit(stoneChanges(5));
  ASSERT_EQ(next.count, 5);
  const fs::path copy = next.world.folderURL;
  ASSERT_NE(copy, world);
  EXPECT_EQ(entries(backup), (std::vector<std::string>{".first-job-draft", "first-job", "first-job-notes.txt",
                                                       "manifest.json", "world"}));
  const JavaUndoListing listing = undoStore.listUndoHistory();
  ASSERT_EQ(listing.snapshots.size(), 1U);
  std::vector<std::string> damaged;
  for (const DamagedUndoSnapshot& record : listing.damaged) damaged.push_back(record.folderName);
  EXPECT_EQ(damaged, std::vector<std::string>{damagedID});
  for (const std::string& name : entries(undo)) EXPECT_FALSE(name.starts_with(".")) << name;
  // Nor does it keep the snapshot that the edit killed before its pack was in place recorded.
  std::vector<std::string> kept{damagedID, listing.snapshots[0].id};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries(undo), kept);
  // The play copy holds the copies of the user's folders and no staging folder of ours.
  EXPECT_EQ(entries(copy), (std::vector<std::string>{".tessaria-play-copy", usersStaging, ".tessaria-undo-notes",
                                                     "datapacks", "level.dat", "region", "session.lock"}));
  // The next edit goes into the world itself, whose own folders stay as well.
  edit(stoneChanges(3, 70));
  EXPECT_EQ(readWholeFile(world / usersStaging / "keep.txt"), "mine");
  EXPECT_EQ(readWholeFile(world / ".tessaria-undo-notes" / "keep.txt"), "mine");
  EXPECT_EQ(readWholeFile(copy / usersStaging / "keep.txt"), "mine");
  EXPECT_TRUE(fs::exists(world / "datapacks" / "tessaria_world_undo"));
  for (const auto& entry : fs::directory_iterator(unfinishedCopiesJournal())) {
    EXPECT_TRUE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

// Two finished edits, then a later edit and a first one killed once their undo snapshot was
// recorded and before their pack was in place (the first one with its first-use draft written,
// and one draft's own write killed too): the store holds four snapshot folders and lists two. A
// scan alone removes what the kills left, and none of the user's files beside it; a snapshot
// whose world is open elsewhere waits for it.
TEST_F(EditQueueTest, AScanSettlesWhatKilledEditsLeft) {
  const ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  finishJob(edit(stoneChanges(5)));
  finishJob(edit(stoneChanges(3, 80)));
  EXPECT_EQ(runKilledAtEditStep("javaPack.staged", [&] { edit(stoneChanges(4, 90)); }), "killed");

  // The first edit of a second world, killed the same way while the first world is open.
  const fs::path other = saves / "Other";
  const MinecraftWorldDescriptor first = descriptor;
  makeWorld(other, {});
  descriptor.id = other.string();
  descriptor.displayName = "Other";
  descriptor.folderURL = other;
  descriptor.levelDataURL = other / "level.dat";
  {
    const LockHeldElsewhere game(world / "session.lock");
    ASSERT_TRUE(game.held());
    EXPECT_EQ(runKilledAtEditStep("javaPack.staged", [&] { edit(stoneChanges(2)); }), "killed");
    ASSERT_EQ(entries(undo).size(), 4U);
    EXPECT_EQ(undoStore.loadUndoSnapshots().size(), 2U);
    store.chooseFolder(saves);
    EXPECT_EQ(entries(undo).size(), 3U);
  }
  descriptor = first;
  const fs::path backup = saves / "Tessaria Backups" / worldFolderIdentity(other);
  // A draft's write killed on the way, and the user's files of like names.
  writeBytes(backup / "..first-job-0F0E0D0C-0000-4000-8000-0000000000CC.tmp-0123456789abcdef", "");
  const std::vector<std::string> users{"..first-job-notes.tmp-0123456789abcdef", ".first-job-notes",
                                       "..first-job-0F0E0D0C-0000-4000-8000-0000000000CC.tmp-notes"};
  for (const std::string& name : users) writeBytes(backup / name, "mine");
  // A write of a listed snapshot's own file killed on the way, beside a file of another name.
  const fs::path listedFolder = undoStore.snapshotFolder(undoStore.loadUndoSnapshots().at(0).id);
  writeBytes(listedFolder / ".placed.tmp-0123456789abcdef", "");
  writeBytes(listedFolder / ".notes.tmp-0123456789abcdef", "");

  store.chooseFolder(saves);
  EXPECT_FALSE(fs::exists(listedFolder / ".placed.tmp-0123456789abcdef"));
  EXPECT_TRUE(fs::exists(listedFolder / ".notes.tmp-0123456789abcdef"));
  std::vector<std::string> listed;
  for (const MinecraftWorldUndoSnapshot& snapshot : undoStore.loadUndoSnapshots()) listed.push_back(snapshot.id);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed.size(), 2U);
  EXPECT_EQ(entries(undo), listed);
  std::vector<std::string> left = users;
  left.insert(left.end(), {"manifest.json", "world"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(entries(backup), left);
  for (const std::string& name : entries(world)) EXPECT_FALSE(name.starts_with(".tessaria-undo-")) << name;
}

// What runs killed in a play copy left there (the finished pack moved aside by a retirement, the
// next pack staged) stays while another program holds the copy's session lock, as the game does:
// neither the edit that is refused then nor a scan removes it. Once the lock is free, a scan does.
TEST_F(EditQueueTest, WhatKilledRunsLeftInAnOpenWorldStaysUntilItIsClosed) {
  const ScopedEnvironment data("XDG_DATA_HOME", (scratch.path() / "data").string());
  const JavaEditResult first = edit(stoneChanges(5));
  finishJob(first);
  const fs::path copy = first.world.folderURL;
  ASSERT_NE(copy, world);
  descriptor = first.world;
  const auto ourFolders = [&] {
    std::vector<std::string> ours;
    for (const std::string& name : entries(copy)) {
      if (name.starts_with(".tessaria-undo-")) ours.push_back(name);
    }
    return ours;
  };
  for (const char* step : {"ownFolder.movedAside", "javaPack.staged"}) {
    ASSERT_EQ(runKilledAtEditStep(step, [&] { edit(stoneChanges(3, 70)); }), "killed") << step;
    const std::vector<std::string> left = ourFolders();
    ASSERT_EQ(left.size(), 1U) << step;
    {
      const LockHeldElsewhere game(copy / "session.lock");
      ASSERT_TRUE(game.held());
      EXPECT_EQ(worldFailure([&] { edit(stoneChanges(3, 70)); }),
                (WorldFailure{Case::worldWriteFailed, "worldError.java.worldOpen"}))
          << step;
      EXPECT_EQ(ourFolders(), left) << step;
      store.chooseFolder(saves);
      EXPECT_EQ(ourFolders(), left) << step;
    }
    store.chooseFolder(saves);
    EXPECT_EQ(ourFolders(), std::vector<std::string>{}) << step;
  }
}

}  // namespace
}  // namespace Tessaria
