/*
 * Tests the undo records and the work done on region backups, with real files in a scratch folder.
 * The plain tests cover JSON decoding, round trips, equality, sort order and region file names.
 * The fixture builds a world whose single region differs from its backup in exactly one block,
 * together with a matching record. Its tests then spoil one part of the record or the files at a
 * time and expect the matching failure or placement answer.
 */
#include "worlds/java/undo_snapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/json_coding.hpp"
#include "java/registry_test_support.hpp"
#include "platform/sha256.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/region_backup_undo.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using nlohmann::json;

TEST(UndoRecordsTest, DecodingRules) {
  // The unknown key "future" must not disturb decoding, and the digest left out must read as none.
  const auto file = MinecraftWorldUndoSnapshot::BackupFile::fromJson(
      json{{"originalPath", "/w/region/r.0.0.mca"}, {"backupRelativePath", "r.0.0.mca"}, {"future", 1}});
  EXPECT_EQ(file.contentSHA256, std::nullopt);
  // An explicit null has to mean the same as a missing key.
  const auto withNull = MinecraftWorldUndoSnapshot::BackupFile::fromJson(
      json{{"originalPath", "a"}, {"backupRelativePath", "b"}, {"contentSHA256", nullptr}});
  EXPECT_EQ(withNull.contentSHA256, std::nullopt);

  const json cell{{"position", {{"x", 1}, {"y", -2}, {"z", 3}}},
                  {"before", {{"raw", "minecraft:stone"}}},
                  {"after", {{"raw", "minecraft:air"}}}};
  const JavaUndoCell decoded = JavaUndoCell::fromJson(cell);
  EXPECT_EQ(decoded.expectedEntity, std::nullopt);
  EXPECT_EQ(decoded.position, (V3i{1, -2, 3}));
  // `after` is required, so leaving it out must throw and not give a cell with an empty block.
  json withoutAfter = cell;
  withoutAfter.erase("after");
  EXPECT_THROW(JavaUndoCell::fromJson(withoutAfter), JSONDecodingError);
  JavaUndoCell entity = decoded;
  // The length is given because the bytes contain zeros: built from the literal alone, the string
  // would end after the first byte. The round trip then shows that Base64 carries such bytes
  // unchanged.
  entity.expectedEntity = std::string("\x0a\x00\x00\x00", 4);
  EXPECT_EQ(JavaUndoCell::fromJson(toJson(entity)), entity);

  // The model needs its title but not its thumbnail, and ignores keys it does not know.
  const WorldUndoModel model = WorldUndoModel::fromJson(json{{"title", "Castle"}, {"extra", true}});
  EXPECT_EQ(model.thumbnail, std::nullopt);
  EXPECT_EQ(WorldUndoModel::fromJson(toJson(WorldUndoModel{"T", "png"})), (WorldUndoModel{"T", "png"}));
  EXPECT_THROW(WorldUndoModel::fromJson(json{{"thumbnail", "AA=="}}), JSONDecodingError);

  const MinecraftWorldEditDestinationRecord record{"ID", "Backup", {{"level.dat", "ab"}}};
  EXPECT_EQ(MinecraftWorldEditDestinationRecord::fromJson(toJson(record)), record);

  // Dates past the clock's range are refused as undecodable, not cast out of range.
  const json stored{{"id", "A"},
                    {"createdAt", 1.7e9},
                    {"worldName", "W"},
                    {"worldPath", "/w"},
                    {"dimensionID", "d"},
                    {"affectedRegionCount", 0},
                    {"writtenBlockCount", 0},
                    {"backupFiles", json::array()}};
  EXPECT_EQ(MinecraftWorldUndoSnapshot::fromJson(stored).createdAt,
            WorldTime(std::chrono::seconds(1'700'000'000)));
  // 1.75e20 is beyond a 64-bit integer even in whole seconds. 9.5e9 is far smaller, but in
  // nanoseconds it is 9.5e18, above the 64-bit limit of about 9.22e18, so it catches a check that
  // looks at seconds only.
  for (const double seconds : {1.75e20, -1.75e20, 9.5e9}) {
    for (const char* key : {"createdAt", "restoredAt"}) {
      json far = stored;
      far[key] = seconds;
      EXPECT_THROW(MinecraftWorldUndoSnapshot::fromJson(far), JSONDecodingError) << key << seconds;
    }
  }
}

// Leaves the optional fields empty, so a test sets just those it is about. The cast drops
// fractions: 100.9 becomes 100.
MinecraftWorldUndoSnapshot snapshot(std::string id, double seconds) {
  MinecraftWorldUndoSnapshot s;
  s.id = std::move(id);
  s.createdAt = WorldTime(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
  s.worldName = "World";
  s.worldPath = "/saves/World";
  s.dimensionID = "minecraft:overworld";
  return s;
}

// The full snapshot sets each optional field, so a key forgotten in either direction of the coding
// breaks the equality.
TEST(UndoRecordsTest, SnapshotsRoundTripCompareAndSort) {
  MinecraftWorldUndoSnapshot full = snapshot("A1", 100);
  full.backupFiles = {{"/saves/World/region/r.0.0.mca", "r.0.0.mca", "ab"}};
  full.expectedRegionSHA256 = std::map<std::string, std::string>{{"/saves/World/region/r.0.0.mca", "cd"}};
  full.folderBookmark = std::string("{\"path\":\"/\"}");
  full.restoredAt = WorldTime(std::chrono::seconds(200));
  full.modelInfo = WorldUndoModel{"Castle", std::nullopt};
  full.outsideCount = 2;
  full.dataVersion = 4440;
  full.preciseCreatedAt = 100.25;
  full.inverseSHA256 = "ef";
  // False and not true, because a present false must stay distinct from an absent value.
  full.gamePlacement = false;
  EXPECT_EQ(MinecraftWorldUndoSnapshot::fromJson(toJson(full)), full);
  const MinecraftWorldUndoSnapshot minimal = snapshot("B", 5);
  EXPECT_EQ(MinecraftWorldUndoSnapshot::fromJson(toJson(minimal)), minimal);
  // An absent optional must leave its key out, not write it as null.
  EXPECT_FALSE(toJson(minimal).contains("gamePlacement"));

  MinecraftWorldUndoSnapshot notANumber = minimal;
  notANumber.preciseCreatedAt = std::nan("");
  // Compares the object with itself, so nothing but the NaN can make the result false.
  EXPECT_FALSE(notANumber == notANumber);
  MinecraftWorldUndoSnapshot later = minimal;
  later.createdAt += std::chrono::seconds(1);
  EXPECT_FALSE(later == minimal);

  // Newest first; equal dates by id text, the greater first; a precise date wins over createdAt.
  MinecraftWorldUndoSnapshot precise = snapshot("C", 1);
  // The precise date must win: by createdAt 1 alone, C would sort last.
  precise.preciseCreatedAt = 50.5;
  // The dates compared are 50, 50, 50.5 and 10. C leads with 50.5, B and A tie at 50 and fall back
  // to the greater id, and D comes last.
  std::vector<MinecraftWorldUndoSnapshot> list{snapshot("A", 50), snapshot("B", 50), precise,
                                               snapshot("D", 10)};
  std::stable_sort(list.begin(), list.end(), undoSnapshotPrecedes);
  std::vector<std::string> ids;
  for (const auto& s : list) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"C", "B", "A", "D"}));
}

// A world with one region of one chunk, its backup in the snapshot's folder, and the snapshot.
class RegionBackupTest : public ::testing::Test {
 protected:
  // Declared first because the paths below are built from it, and members are initialized in order
  // of declaration.
  ScratchFolder scratch{"region-backup"};
  fs::path world = scratch.path() / "World";
  fs::path store = scratch.path() / "Undo";
  // The folder name has to equal the id given to `record` in SetUp, since a snapshot's folder is
  // found by its id.
  fs::path snapshotFolder = store / "0F0E0D0C-0000-4000-8000-000000000001";
  fs::path regionFile = world / "region" / "r.0.0.mca";
  MinecraftJavaStateRegistry registry = testRegistry(4440);
  MinecraftWorldUndoSnapshot record;
  // The region's bytes before and after the edit, kept so that tests can put either state back and
  // recompute digests.
  std::string before;
  std::string after;

  // Builds a region file with one chunk that holds one section. Section 4 starts at y = 4 * 16 =
  // 64, which is why the changed block is expected at that height.
  static std::string regionWith(std::vector<int> indices, const std::vector<std::string>& palette,
                                std::vector<JavaNBT> entities = {}) {
    RegionWriter writer;
    writer.addChunk(0, 0, modernChunk(0, 0, {modernSection(4, palette, indices)}, 4440, std::move(entities)));
    return writer.bytes();
  }

  void SetUp() override {
    // A section has 16 * 16 * 16 = 4096 blocks. Indices 0 and 1 are the blocks at x = 0 and x = 1
    // of the lowest row; both start as stone, and only index 1 becomes a chest, so the two regions
    // differ in one block.
    std::vector<int> indices(4096, 0);
    indices[0] = 1;
    indices[1] = 1;
    before = regionWith(indices, {"minecraft:air", "minecraft:stone"});
    indices[1] = 2;
    // The block entity carries the position of the changed block, 1, 64, 0, so that it belongs to
    // the new chest.
    const JavaNBT chest = JavaNBT::ofCompound(compoundOf({{"id", nbtString("minecraft:chest")},
                                                          {"x", JavaNBT::ofInt(1)},
                                                          {"y", JavaNBT::ofInt(64)},
                                                          {"z", JavaNBT::ofInt(0)}}));
    after = regionWith(indices,
                       {"minecraft:air", "minecraft:stone", "minecraft:chest[facing=north,type=single,waterlogged=false]"},
                       {chest});
    // The world holds the edited region and the snapshot's folder the earlier one, as after a
    // finished edit.
    writeBytes(regionFile, after);
    writeBytes(snapshotFolder / "r.0.0.mca", before);
    writeBytes(world / "session.lock", "");
    record = snapshot("0F0E0D0C-0000-4000-8000-000000000001", 10);
    record.worldPath = world.string();
    record.writtenBlockCount = 1;
    // Both digests are taken from the bytes just written, and the digest map uses the same path
    // text as the backup entry, because that text is the lookup key.
    record.backupFiles = {{regionFile.string(), "r.0.0.mca", sha256Hex(before)}};
    record.expectedRegionSHA256 = std::map<std::string, std::string>{{regionFile.string(), sha256Hex(after)}};
  }

  // Returns the error's case and message key, or none when the cells could be read. Exceptions of
  // other types are not caught and fail the test.
  std::optional<std::pair<MinecraftWorldError::Case, std::string>> failure() {
    try {
      undoCellsFromRegionBackups(record, registry, store);
    } catch (const MinecraftWorldError& error) {
      return std::pair{error.errorCase(), error.messageKey()};
    }
    return std::nullopt;
  }
};

TEST_F(RegionBackupTest, TurnsChangedBlocksIntoUndoCells) {
  const std::vector<JavaUndoCell> cells = undoCellsFromRegionBackups(record, registry, store);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].position, (V3i{1, 64, 0}));
  EXPECT_EQ(cells[0].before.raw(), "minecraft:stone");
  EXPECT_EQ(cells[0].after.raw(), "minecraft:chest[facing=north,type=single,waterlogged=false]");
  // The chest has a block entity in the edited region, so the cell must say what undo expects to
  // find there.
  ASSERT_TRUE(cells[0].expectedEntity);
  // Nothing was written or removed.
  EXPECT_EQ(readWholeFile(regionFile), after);
  EXPECT_TRUE(fs::exists(snapshotFolder / "r.0.0.mca"));
}

TEST_F(RegionBackupTest, RefusesIncompleteOrChangedRecords) {
  using Case = MinecraftWorldError::Case;
  const std::pair<Case, std::string> oldBackup{Case::worldWriteFailed, "worldError.java.oldBackup"};
  // Each case spoils one thing in a record that otherwise works, so the expected failure can only
  // come from that change.
  const struct {
    const char* name;
    std::function<void(MinecraftWorldUndoSnapshot&)> change;
    std::optional<std::pair<Case, std::string>> expected;
  } cases[] = {
      {"no digests", [](auto& r) { r.expectedRegionSHA256.reset(); }, oldBackup},
      {"no backups", [](auto& r) { r.backupFiles.clear(); r.expectedRegionSHA256->clear(); }, oldBackup},
      {"backup without digest", [](auto& r) { r.backupFiles[0].contentSHA256.reset(); },
       std::pair{Case::worldWriteFailed, std::string("worldError.java.backupDamaged")}},
      {"region saved again", [](auto& r) { r.expectedRegionSHA256->begin()->second = "00"; },
       std::pair{Case::worldWriteFailed, std::string("worldError.java.undoConflict")}},
      {"more blocks written", [](auto& r) { r.writtenBlockCount = 2; },
       TestingSupport::malformedFailure(WorldFault::undoCellCount)},
      {"backup outside its folder", [](auto& r) { r.backupFiles[0].backupRelativePath = "../r.0.0.mca"; },
       TestingSupport::malformedFailure(WorldFault::backupPath)},
      {"no dimension folder", [](auto& r) { r.dimensionID = "minecraft:the_end"; }, oldBackup},
  };
  for (const auto& c : cases) {
    // The good record is put back after each case, so changes do not add up.
    const MinecraftWorldUndoSnapshot saved = record;
    c.change(record);
    EXPECT_EQ(failure(), c.expected) << c.name;
    record = saved;
  }
  // A backup that held a chest where the world now differs cannot be undone from a region copy.
  std::swap(before, after);
  writeBytes(regionFile, after);
  writeBytes(snapshotFolder / "r.0.0.mca", before);
  // The digests are recomputed for the swapped files, so the refusal comes from the chest in the
  // backup and not from a digest that no longer matches.
  record.backupFiles[0].contentSHA256 = sha256Hex(before);
  record.expectedRegionSHA256->begin()->second = sha256Hex(after);
  EXPECT_EQ(failure(), TestingSupport::malformedFailure(WorldFault::backupEntity));
}

TEST(RegionBackupNamesTest, RegionFileNames) {
  using Coordinates = std::optional<std::pair<std::int64_t, std::int64_t>>;
  // The first two names are accepted, including a negative number and a doubled dot; the others
  // fail for a number too large, a missing coordinate, a wrong prefix and a stray letter.
  const std::pair<const char*, Coordinates> table[] = {
      {"r.-60000.12.mca", std::pair<std::int64_t, std::int64_t>{-60000, 12}},
      {"r..1.2.mca", std::pair<std::int64_t, std::int64_t>{1, 2}},
      {"r.60001.0.mca", std::nullopt},
      {"r.1.mca", std::nullopt},
      {"region.1.2.mca", std::nullopt},
      {"r.1x.2.mca", std::nullopt},
  };
  for (const auto& [name, coordinates] : table) EXPECT_EQ(regionFileCoordinates(name), coordinates) << name;
}

TEST_F(RegionBackupTest, ConfirmingAPlacementNeverRemovesTheSnapshot) {
  EXPECT_EQ(confirmRegionBackupPlacement(record, snapshotFolder), RegionBackupPlacement::placed);
  EXPECT_TRUE(fs::exists(snapshotFolder / "placed"));
  // Removed so that the later checks for its absence mean something.
  fs::remove(snapshotFolder / "placed");
  // The edit never reached the world: reported, and the snapshot's folder stays.
  writeBytes(regionFile, before);
  EXPECT_EQ(confirmRegionBackupPlacement(record, snapshotFolder), RegionBackupPlacement::neverPlaced);
  EXPECT_TRUE(fs::exists(snapshotFolder / "r.0.0.mca"));
  EXPECT_FALSE(fs::exists(snapshotFolder / "placed"));
  // Neither: a region saved again since.
  writeBytes(regionFile, before + std::string(4096, '\0'));
  // The added zero bytes change the digest, so it matches neither the edit nor the backup.
  EXPECT_EQ(confirmRegionBackupPlacement(record, snapshotFolder), RegionBackupPlacement::undetermined);
  // Puts the edited region back, so that the path and then the lock are the only reasons left for
  // an undetermined answer.
  writeBytes(regionFile, after);
  // A file outside the world or not a region file is never confirmed.
  MinecraftWorldUndoSnapshot outside = record;
  // The backup copy exists and ends in .mca, so it is its place outside the world that rules it
  // out.
  outside.backupFiles[0].originalPath = (snapshotFolder / "r.0.0.mca").string();
  EXPECT_EQ(confirmRegionBackupPlacement(outside, snapshotFolder), RegionBackupPlacement::undetermined);
  // A world held by another edit is not checked.
  JavaWorldSessionLock lock(world / "session.lock");
  EXPECT_EQ(confirmRegionBackupPlacement(record, snapshotFolder), RegionBackupPlacement::undetermined);
  // The region still matches the edit here, so a marker would appear if the check went on without
  // the lock.
  EXPECT_FALSE(fs::exists(snapshotFolder / "placed"));
}

}  // namespace
}  // namespace Tessaria
