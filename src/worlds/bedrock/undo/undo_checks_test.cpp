/*
 * Runs undoRestoreCells and matchUndoBlockEntities on tiny worlds and hand-built block-entity
 * records, and checks either the result or the exact refusal text. A BlockWorld gathers raw
 * records and single blocks, open() writes them to a scratch folder as a database, and recordOf
 * wraps the cells an edit is supposed to have left. errorText gives an empty string when nothing
 * is thrown, so "" stands for success in the case tables. Variations are made on a copy of a good
 * world, which keeps one case from affecting the next.
 */
#include "worlds/bedrock/undo/undo_checks.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "blockentities/block_state_compound.hpp"
#include "blockentities/chests.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/jobs/edit_block_entities.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::littleEndianNBT;
using TestingSupport::undoCell;
using namespace TestingSupport;

const char* const stone = "minecraft:stone";
const char* const air = "minecraft:air";

// Hinge and direction are fixed, so two states built here can differ only in open_bit and
// upper_block_bit.
std::string doorState(bool upper, bool open) {
  return std::string("minecraft:wooden_door[door_hinge_bit=false,minecraft:cardinal_direction=east,open_bit=") +
         (open ? "true" : "false") + ",upper_block_bit=" + (upper ? "true]" : "false]");
}

// A world of blocks set one by one in the overworld, with the chunks that have a version record.
struct BlockWorld {
  // Raw records by database key. open() copies these first and then writes the sub-chunks built
  // from sections over them, so a hand-made sub-chunk record survives only while sections has no
  // entry for the same key.
  std::map<std::string, std::string> entries;
  // Keyed by sub-chunk x, z, y, with y last; the inner map goes from cell index to block state
  // text.
  std::map<std::tuple<std::int32_t, std::int32_t, std::int8_t>, std::map<std::size_t, std::string>> sections;

  // set() calls this so that its blocks lie in a saved chunk. The "chunk never saved" case uses x
  // 40, which is chunk 2 and gets no records at all.
  void save(std::int32_t x, std::int32_t z) {
    entries[bedrockChunkRecordKey(x, z, overworld, BedrockChunkTag::version)] = "\x28";
  }
  // The shift rounds down for negative coordinates too: y 64 falls in sub-chunk 4 and y -64 in
  // sub-chunk -4. Setting a position again replaces its block.
  void set(V3i p, const std::string& block) {
    save(static_cast<std::int32_t>(p.x >> 4), static_cast<std::int32_t>(p.z >> 4));
    sections[{static_cast<std::int32_t>(p.x >> 4), static_cast<std::int32_t>(p.z >> 4),
              static_cast<std::int8_t>(p.y >> 4)}][cell(static_cast<int>(p.x), static_cast<int>(p.y),
                                                        static_cast<int>(p.z))] = block;
  }
  std::unique_ptr<BedrockLevelDB> open(const std::filesystem::path& folder) const {
    std::map<std::string, std::string> all = entries;
    for (const auto& [key, blocks] : sections) {
      const auto [x, z, y] = key;
      // Palette entry 0 is air and all 4096 indices (16 x 16 x 16) start at 0, so a cell that was
      // never set reads as air.
      Layer layer{{bedrockBlockStateCompound(air)}, std::vector<std::uint32_t>(4096, 0)};
      std::map<std::string, std::uint32_t> palette;
      for (const auto& [index, block] : blocks) {
        // The palette's current size is the index a new block is about to get; for a block already
        // listed, emplace keeps the old index. The first stone gets 1 and a second stone reuses
        // it. Air that is set explicitly gets its own entry beside entry 0, because the lookup map
        // starts empty.
        auto [found, added] = palette.emplace(block, static_cast<std::uint32_t>(layer.palette.size()));
        if (added) layer.palette.push_back(bedrockBlockStateCompound(block));
        layer.indices[index] = found->second;
      }
      all[bedrockSubChunkKey(x, z, overworld, y)] = subChunk(y, {layer});
    }
    return TestingSupport::openDatabase(folder, all);
  }
};

// Fills in only the dimension and the cells; the other fields keep their defaults.
BedrockUndoRecord recordOf(std::vector<BedrockUndoCell> cells, const char* dimension = overworld) {
  BedrockUndoRecord record;
  record.dimension = dimension;
  record.cells = std::move(cells);
  return record;
}

// A tick record with a single entry that carries nothing but its position, which is enough for
// undo to refuse the cell there.
std::string ticksAt(const V3i& p) {
  JavaNBTCompound tick = compoundOf({{"x", JavaNBT::ofInt(static_cast<std::int32_t>(p.x))},
                                     {"y", JavaNBT::ofInt(static_cast<std::int32_t>(p.y))},
                                     {"z", JavaNBT::ofInt(static_cast<std::int32_t>(p.z))}});
  return littleEndianNBT(compoundOf({{"tickList", JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound(tick)})}}));
}

const std::string changedText = "The world changed at 1, 64, 1. Undo was cancelled.";
const std::string damagedText =
    "Chunk 0, 0 of the world can no longer be read, so the edit cannot be undone. Undo was cancelled and nothing "
    "was changed. To return to the world as it was before the edit, use the copy made before it, if you made one.";

TEST(BedrockUndoChecks, RestoresWhatTheEditLeftAndRefusesAChangedCell) {
  TestingSupport::ScratchFolder scratch("bedrock-undo-checks");
  BlockWorld world;
  world.set({1, 64, 1}, stone);
  world.set({3, 64, 1}, air);
  // The middle cell has the same block before and after. The world holds air there, not stone, yet
  // undo neither refuses nor returns it: outside doors, a cell the edit did not change needs no
  // restoring.
  const BedrockUndoRecord record = recordOf({undoCell({1, 64, 1}, air, stone), undoCell({2, 64, 1}, stone, stone),
                                            undoCell({3, 64, 1}, stone, air)});
  const std::vector<BedrockUndoCell> restore = undoRestoreCells(record, *world.open(scratch.path() / "a"), false);
  ASSERT_EQ(restore.size(), 2u);
  EXPECT_EQ(restore[0], undoCell({1, 64, 1}, stone, air));
  EXPECT_EQ(restore[1], undoCell({3, 64, 1}, air, stone));

  // The player dug the stone away and put dirt there: nothing newer is overwritten.
  BlockWorld changed = world;
  changed.set({1, 64, 1}, "minecraft:dirt");
  EXPECT_EQ(errorText([&] { undoRestoreCells(record, *changed.open(scratch.path() / "b"), false); }), changedText);
  // In partial mode a cell still in its earlier state is skipped; any other state still refuses.
  BlockWorld unreached = world;
  // Air is what this cell held before the edit, so a partial undo drops it and only the cell at x
  // 3 remains, while a full undo reports a conflict.
  unreached.set({1, 64, 1}, air);
  EXPECT_EQ(undoRestoreCells(record, *unreached.open(scratch.path() / "c"), true).size(), 1u);
  EXPECT_EQ(errorText([&] { undoRestoreCells(record, *unreached.open(scratch.path() / "d"), false); }), changedText);
  // Dirt is neither the earlier state nor the one the edit left, so partial mode does not excuse
  // it.
  EXPECT_EQ(errorText([&] { undoRestoreCells(record, *changed.open(scratch.path() / "e"), true); }), changedText);
}

TEST(BedrockUndoChecks, RefusesUnsavedChunksTicksAndBadRecords) {
  const BedrockUndoRecord placed = recordOf({undoCell({1, 64, 1}, air, stone)});
  BlockWorld world;
  world.set({1, 64, 1}, stone);
  // Sub-chunk 4 holds y 64 to 79, so this is the record that contains the placed stone.
  const std::string subChunkKey = bedrockSubChunkKey(0, 0, overworld, 4);
  const std::string ticksKey = bedrockChunkRecordKey(0, 0, overworld, BedrockChunkTag::pendingTicks);
  struct Case {
    const char* name;
    BedrockUndoRecord record;
    std::function<void(BlockWorld&)> change;
    std::string expected;
  };
  // Cases at y 20 need sub-chunk 1, which is never written: it passes when the edit left air and
  // conflicts when it left stone. The y -64 pair shows that the height limit depends on the
  // dimension, since the same cell passes in the overworld and is refused in the nether.
  const std::vector<Case> cases = {
      {"as the edit left it", placed, [](BlockWorld&) {}, ""},
      {"chunk never saved", recordOf({undoCell({40, 64, 1}, air, stone)}), [](BlockWorld&) {},
       "The target chunk has not been saved. Undo was cancelled."},
      {"pending tick at the cell", placed, [&](BlockWorld& w) { w.entries[ticksKey] = ticksAt({1, 64, 1}); },
       changedText},
      {"pending tick elsewhere", placed, [&](BlockWorld& w) { w.entries[ticksKey] = ticksAt({5, 64, 1}); }, ""},
      {"tick record without a list", placed,
       [&](BlockWorld& w) { w.entries[ticksKey] = littleEndianNBT(compoundOf({{"a", JavaNBT::ofInt(1)}})); },
       "Unknown tick data in the target chunk."},
      {"missing sub-chunk reads as air", recordOf({undoCell({1, 20, 1}, stone, air)}), [](BlockWorld&) {}, ""},
      {"missing sub-chunk, a block expected", recordOf({undoCell({1, 20, 1}, air, stone)}), [](BlockWorld&) {},
       "The world changed at 1, 20, 1. Undo was cancelled."},
      {"lowest overworld cell", recordOf({undoCell({1, -64, 1}, stone, air)}), [](BlockWorld&) {}, ""},
      {"the same cell in the nether", recordOf({undoCell({1, -64, 1}, stone, air)}, "minecraft:the_nether"),
       [](BlockWorld&) {}, TestingSupport::faultText(WorldFault::cellOutsideWorld)},
      {"beyond the world's edge", recordOf({undoCell({30'000'001, 64, 1}, stone, air)}), [](BlockWorld&) {},
       TestingSupport::faultText(WorldFault::cellOutsideWorld)},
      {"sub-chunk of version 1", placed,
       [&](BlockWorld& w) {
         // Without this, open() would write the good sub-chunk over the raw record below. The
         // version record stays in entries, so the chunk still counts as saved.
         w.sections.clear();
         // The length is given because the bytes include a zero, at which a plain C string would
         // end.
         w.entries[subChunkKey] = std::string("\x01\x00", 2);
       },
       TestingSupport::faultText(WorldFault::oldSubchunk)},
      // A column damaged since the edit is named, with what is left to do.
      {"truncated sub-chunk", placed,
       [&](BlockWorld& w) {
         w.sections.clear();
         w.entries[subChunkKey] = std::string("\x09\x01\x04\x10", 4);
       },
       damagedText},
      {"block entities that are no NBT", placed,
       [&](BlockWorld& w) {
         w.entries[bedrockChunkRecordKey(0, 0, overworld, BedrockChunkTag::blockEntities)] = "\x0a\x00";
       },
       damagedText},
      {"a sign the edit placed has lost its data", recordOf({undoCell({1, 64, 1}, air, "minecraft:standing_sign[ground_sign_direction=0]")}),
       [](BlockWorld& w) { w.set({1, 64, 1}, "minecraft:standing_sign[ground_sign_direction=0]"); }, changedText},
  };
  for (const Case& c : cases) {
    TestingSupport::ScratchFolder scratch("bedrock-undo-refusals");
    BlockWorld changed = world;
    c.change(changed);
    // Declared after scratch, so the database is destroyed before the folder object.
    auto db = changed.open(scratch.path() / "db");
    EXPECT_EQ(errorText([&] { undoRestoreCells(c.record, *db, false); }), c.expected) << c.name;
  }
}

TEST(BedrockUndoChecks, RestoresBothHalvesOfADoor) {
  TestingSupport::ScratchFolder scratch("bedrock-undo-doors");
  BlockWorld world;
  world.set({0, 64, 0}, doorState(false, true));
  world.set({0, 65, 0}, doorState(true, false));
  auto door = [](V3i p, const std::string& before, const std::string& after) {
    return undoCell(p, before.c_str(), after.c_str());
  };
  // The edit opened the lower half; the upper half did not change.
  const BedrockUndoCell lower = door({0, 64, 0}, doorState(false, false), doorState(false, true));
  // Before and after are equal here, so swapping them gives the same cell back. It is still
  // returned, because its other half changes and a door is restored as a pair.
  const BedrockUndoCell upper = door({0, 65, 0}, doorState(true, false), doorState(true, false));
  const std::vector<BedrockUndoCell> restore =
      undoRestoreCells(recordOf({lower, upper}), *world.open(scratch.path() / "a"), false);
  ASSERT_EQ(restore.size(), 2u);
  EXPECT_EQ(restore[0], door({0, 64, 0}, doorState(false, true), doorState(false, false)));
  EXPECT_EQ(restore[1], upper);
  // The world holds both halves, but the record lists only the lower one, and that alone makes the
  // door incomplete.
  EXPECT_EQ(errorText([&] { undoRestoreCells(recordOf({lower}), *world.open(scratch.path() / "b"), false); }),
            "Incomplete multiblock at 0, 64, 0.");
  // Partial: the lower half the game never reached is kept unchanged beside its partner.
  BlockWorld unreached = world;
  // The lower half is back in its earlier state, so neither half has anything left to change and
  // the result is empty instead of two cells without effect.
  unreached.set({0, 64, 0}, doorState(false, false));
  EXPECT_TRUE(undoRestoreCells(recordOf({lower, upper}), *unreached.open(scratch.path() / "c"), true).empty());
}

TEST(BedrockUndoChecks, MatchesTheBlockEntitiesTheEditLeft) {
  const V3i p{1, 64, 1};
  const auto withP = [&](JavaNBTCompound compound) {
    compound.set("x", JavaNBT::ofInt(1));
    compound.set("y", JavaNBT::ofInt(64));
    compound.set("z", JavaNBT::ofInt(1));
    return compound;
  };
  BedrockUndoCell sign = undoCell(p, air, "minecraft:standing_sign[ground_sign_direction=0]");
  sign.sign = BedrockSign{};
  sign.sign->front.text = "Hello";
  // The expected data comes from the same cell through editBlockEntityCompound, so the sign cases
  // vary only the lock tag: -1 still matches, while 5 is a conflict.
  const JavaNBTCompound signCompound = *editBlockEntityCompound(sign);
  JavaNBTCompound lockedByNobody = signCompound;
  lockedByNobody.set("LockedForEditingBy", JavaNBT::ofLong(-1));
  JavaNBTCompound lockedByPlayer = signCompound;
  lockedByPlayer.set("LockedForEditingBy", JavaNBT::ofLong(5));

  BedrockUndoCell frame = undoCell(p, air, "minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_frame_photo_bit=false]");
  frame.frame = BedrockFrame{};
  JavaNBTCompound frameCompound = *editBlockEntityCompound(frame);
  // Negative zero equals zero as a number but has different bytes, so a plain byte comparison
  // could not accept this frame.
  frameCompound.set("ItemRotation", JavaNBT::ofFloat(-0.0F));
  frameCompound.set("ItemDropChance", JavaNBT::ofFloat(1.0F));

  const char* chestState = "minecraft:chest[minecraft:cardinal_direction=north]";
  BedrockUndoCell chest = undoCell(p, air, chestState);
  chest.chestHalf = BedrockChestHalf::left;

  BedrockUndoCell note = undoCell(p, air, "minecraft:noteblock");
  note.note = 3;
  const JavaNBTCompound noteCompound = withP(compoundOf(
      {{"id", JavaNBT::ofString("Music")}, {"note", JavaNBT::ofByte(3)}, {"isMovable", JavaNBT::ofByte(1)}}));
  // Note blocks get no tolerance for additions: one extra tag is refused, with a message of its
  // own.
  JavaNBTCompound noteExtra = noteCompound;
  noteExtra.set("CustomName", JavaNBT::ofString("x"));

  struct Case {
    const char* name;
    BedrockUndoCell cell;
    std::string record;
    std::string expected;  // "" for a match
  };
  const std::vector<Case> cases = {
      {"sign as written", sign, littleEndianNBT(signCompound), ""},
      {"sign the game unlocked", sign, littleEndianNBT(lockedByNobody), ""},
      {"sign a player is editing", sign, littleEndianNBT(lockedByPlayer), changedText},
      {"empty frame with the game's defaults", frame, littleEndianNBT(frameCompound), ""},
      {"chest with its pairing", chest, littleEndianNBT(bedrockChestCompound(chestState, p, BedrockChestHalf::left)), ""},
      {"chest paired the other way", chest,
       littleEndianNBT(bedrockChestCompound(chestState, p, BedrockChestHalf::right)), changedText},
      {"note block", note, littleEndianNBT(noteCompound), ""},
      {"note block with another tag", note, littleEndianNBT(noteExtra), "The note block data at 1, 64, 1 changed."},
      {"two entities at one cell", note, littleEndianNBT(noteCompound) + littleEndianNBT(noteCompound), changedText},
      {"truncated record", note, littleEndianNBT(noteCompound).substr(0, 9), TestingSupport::invalidText},
  };
  for (const Case& c : cases) {
    // Lives outside the lambda so the positions can be checked after the call; it stays empty when
    // the match throws.
    std::unordered_set<V3i> matched;
    EXPECT_EQ(errorText([&] { matched = matchUndoBlockEntities(c.record, {c.cell}); }), c.expected) << c.name;
    if (c.expected.empty()) {
      EXPECT_TRUE(matched.contains(p)) << c.name;
    }
  }
  // A missing block entity is no error at this level: the position is just absent from the result.
  // undoRestoreCells turns that into a conflict, as the sign without data shows above.
  EXPECT_TRUE(matchUndoBlockEntities("", {note}).empty());
  // Duplicate cells are refused even when the record is empty.
  EXPECT_EQ(errorText([&] { matchUndoBlockEntities("", {note, note}); }), TestingSupport::faultText(WorldFault::duplicateCell));
}

}  // namespace
}  // namespace Tessaria
