// The settings card's undo list: the chain from the latest effective edit, exact counts, the job
// an undo would discard, and the cache of unchanged worlds.
#include "worlds/bedrock/bedrock_world_store.hpp"

#include <gtest/gtest.h>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::faultText;
using TestingSupport::ScratchFolder;

// BedrockUndo's loaders refuse an id that isUUIDText rejects, so the jobs carry full UUID texts
// here instead of short labels.
const std::string first = "11111111-2222-4333-8444-555555555555";
const std::string second = "0f8e2a44-5c1b-4d7e-9a36-b2c4e6f80a13";
const std::string third = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
const std::string undoJob = "7a1c9e3b-2d4f-4b6a-8c0e-1f3a5b7d9e2c";

// With `outside` false the optional stays empty instead of holding false, so the encoded cell has
// no "outsideModel" key at all.
BedrockUndoCell cell(V3i p, const char* before, const char* after, bool outside = false) {
  BedrockUndoCell c = TestingSupport::undoCell(p, before, after);
  if (outside) c.outsideModel = true;
  return c;
}

// A world folder with its database (receipts: job id to word; extra records) and a journal
// holding `records` with pack records for every receipt and the head.
struct TestWorld {
  ScratchFolder scratch{"bedrock-history"};
  MinecraftWorldDescriptor location;

  // `databaseEntries` is taken by value because the receipts are added to it; an entry passed in
  // under "DynamicProperties" would be overwritten. The head is stored exactly as given, so a test
  // can shape the chain freely, loops included.
  TestWorld(const std::map<std::string, std::string>& words,
            const std::map<std::string, BedrockUndoRecord>& records, const std::string& head,
            std::map<std::string, std::string> databaseEntries = {}) {
    location = TestingSupport::bedrockWorld("world-1", "My World", scratch.path());
    std::filesystem::create_directories(scratch.path() / "behavior_packs");
    databaseEntries["DynamicProperties"] = TestingSupport::jobReceipts(words);
    TestingSupport::writeDatabase(scratch.path() / "db", databaseEntries);
    std::map<std::string, std::string> keys{{"tessaria:world_edit_head_v1", head}};
    for (const auto& [id, word] : words) keys[packRecordKey(id)] = "\x01";
    // The records pass through the production encoder, so these tests also depend on encode() and
    // the header decoder agreeing on keys and types.
    for (const auto& [id, record] : records) keys[undoRecordKey(id)] = record.encode();
    BedrockPackJournal::write(scratch.path(), std::nullopt, "[]", keys, {});
  }
};

// Without an inverseID or allowPartialRecovery, an edit's state is simply its job's word in the
// receipts. Passing std::nullopt for `live` leaves hasLiveCells out of the record, which differs
// from a stored false: the first test expects inexact counts from it.
BedrockUndoRecord record(std::optional<std::string> parent, std::int64_t blockCount,
                         std::optional<bool> live = false) {
  BedrockUndoRecord r;
  r.parent = std::move(parent);
  r.dimension = "minecraft:overworld";
  r.blockCount = blockCount;
  r.hasLiveCells = live;
  r.createdAt = 1'700'000'000;
  r.modelInfo = WorldUndoModel{"Model", std::nullopt};
  r.outsideCount = 0;
  return r;
}

TEST(BedrockUndoHistory, WalksTheChainFromTheLatestEffectiveEdit) {
  // The head `third` names an undo job whose word is "done", so editState yields "undoDone" and
  // the list has to start at its parent `second`. From there the parent links lead to `first`,
  // which has none, so two entries remain out of three records.
  BedrockUndoRecord newest = record(second, 9);
  newest.inverseID = undoJob;  // undone completely: not listed
  TestWorld world({{first, "done"}, {second, "pending"}, {third, "done"}, {undoJob, "done"}},
                  {{first, record(std::nullopt, 4)}, {second, record(first, 5, std::nullopt)},
                   {third, newest}},
                  third);
  MinecraftBedrockWorldStore store;
  const auto entries = store.undoHistory(world.location);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].editID, second);
  EXPECT_TRUE(entries[0].isLatest);
  EXPECT_TRUE(entries[0].discardsJob);  // pending
  EXPECT_FALSE(entries[0].countsAreExact);  // no hasLiveCells
  EXPECT_EQ(entries[1].editID, first);
  EXPECT_FALSE(entries[1].isLatest);
  EXPECT_FALSE(entries[1].discardsJob);
  EXPECT_TRUE(entries[1].countsAreExact);  // done, no live cells
  EXPECT_EQ(entries[1].blockCount, 4);
  EXPECT_EQ(entries[1].id(), "world-1/" + first);
}

TEST(BedrockUndoHistory, AnUndoneEditWithoutParentLeavesNothing) {
  BedrockUndoRecord only = record(std::nullopt, 1);
  only.inverseID = undoJob;
  // The head is undone and has no parent, so latestEffectiveEdit returns no current id. That is an
  // ordinary empty list, not an error.
  TestWorld world({{first, "done"}, {undoJob, "done"}}, {{first, only}}, first);
  MinecraftBedrockWorldStore store;
  EXPECT_TRUE(store.undoHistory(world.location).empty());
}

TEST(BedrockUndoHistory, CountsTheCellsTheCaptureShowsChanged) {
  // Two live cells: the captured block of one equals the planned block and does not count.
  BedrockUndoRecord live = record(std::nullopt, 2, true);
  BedrockUndoCell a = cell({0, 0, 0}, "minecraft:air", "minecraft:stone", true);
  BedrockUndoCell b = cell({0, 0, 1}, "minecraft:air", "minecraft:stone");
  // Both cells name the same part, so the single template stored below covers them both.
  a.liveTerrainPart = 0;
  b.liveTerrainPart = 0;
  live.cells = {a, b};
  JavaNBTCompound entry;
  const auto paletteEntry = [](const char* name) {
    JavaNBTCompound e;
    e.set("name", JavaNBT::ofString(name));
    e.set("states", JavaNBT::ofCompound({}));
    return JavaNBT::ofCompound(std::move(e));
  };
  JavaNBTCompound defaults;
  defaults.set("block_palette", JavaNBT::ofList(NBTTag::compound, {paletteEntry("minecraft:dirt"),
                                                                   paletteEntry("minecraft:stone")}));
  JavaNBTCompound palette;
  palette.set("default", JavaNBT::ofCompound(std::move(defaults)));
  JavaNBTCompound structure;
  // One layer with one index per block of the 1 x 1 x 2 size. Index 0 picks dirt for z = 0, where
  // stone was planned, so cell `a` counts; index 1 picks stone for z = 1, equal to the plan, so
  // `b` does not.
  structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, {JavaNBT::ofIntArray({0, 1})}));
  structure.set("palette", JavaNBT::ofCompound(std::move(palette)));
  JavaNBTCompound capture;
  const auto ints = [](std::int32_t x, std::int32_t y, std::int32_t z) {
    return JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(x), JavaNBT::ofInt(y), JavaNBT::ofInt(z)});
  };
  capture.set("size", ints(1, 1, 2));
  capture.set("structure_world_origin", ints(0, 0, 0));
  capture.set("structure", JavaNBT::ofCompound(std::move(structure)));
  const std::string templateKey = "structuretemplate_tessaria_capture:undo_" + first;

  {
    TestWorld world({{first, "done"}}, {{first, live}}, first,
                    {{templateKey, TestingSupport::littleEndianNBT(capture)}});
    const auto entries = MinecraftBedrockWorldStore().undoHistory(world.location);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].countsAreExact);
    // The record itself stores blockCount 2 and outsideCount 0, so a result of 1 and 1 can only
    // come from comparing the cells with the capture.
    EXPECT_EQ(entries[0].blockCount, 1);
    EXPECT_EQ(entries[0].outsideCount, 1);
  }
  // The same record without its template: the cells cannot be compared, so the stored count of 2
  // is reported and marked as inexact instead of the call failing.
  TestWorld missing({{first, "done"}}, {{first, live}}, first);
  const auto entries = MinecraftBedrockWorldStore().undoHistory(missing.location);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].countsAreExact);
  EXPECT_EQ(entries[0].blockCount, 2);
}

TEST(BedrockUndoHistory, ReusesTheListOfAnUnchangedWorld) {
  TestWorld world({{first, "done"}}, {{first, record(std::nullopt, 4)}}, first);
  MinecraftBedrockWorldStore store;
  const auto once = store.undoHistory(world.location);
  // The copy counter shows whether a call read the world again: it stays at 1 for the repeated
  // call and rises by one after a change that must invalidate the cached list.
  EXPECT_EQ(store.historyCopyCount(), 1u);
  const auto twice = store.undoHistory(world.location);
  EXPECT_EQ(store.historyCopyCount(), 1u);
  EXPECT_EQ(twice.size(), once.size());
  // The display name belongs to what the cache compares, although nothing on disk has changed.
  world.location.displayName = "Renamed";
  store.undoHistory(world.location);
  EXPECT_EQ(store.historyCopyCount(), 2u);
  // Rewriting the journal alone must also be noticed; the database is left as it was.
  BedrockPackJournal::write(world.scratch.path(), "[]", "[]", {{"tessaria:other", "1"}}, {});
  store.undoHistory(world.location);
  EXPECT_EQ(store.historyCopyCount(), 3u);

  // Without the pack folder the list is empty even though a list was cached before, and the
  // counter stays at 3 because no new copy is made.
  std::filesystem::remove_all(world.scratch.path() / "behavior_packs");
  EXPECT_TRUE(store.undoHistory(world.location).empty());
  EXPECT_EQ(store.historyCopyCount(), 3u);
}

TEST(BedrockUndoHistory, ALoopingParentChainFails) {
  // The head `second` has parent `first`, whose parent is `second` again. Neither edit is undone,
  // so the walk itself has to notice the repeated id and report a broken job history instead of
  // running forever.
  TestWorld world({{first, "done"}, {second, "done"}},
                  {{first, record(second, 1)}, {second, record(first, 1)}}, second);
  EXPECT_EQ(errorText([&] { MinecraftBedrockWorldStore().undoHistory(world.location); }), faultText(WorldFault::jobHistory));
}

}  // namespace
}  // namespace Tessaria
