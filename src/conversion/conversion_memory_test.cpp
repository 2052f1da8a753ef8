#include "conversion/conversion_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "conversion/conversion_test_support.hpp"
#include "conversion/palette_grid.hpp"
#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;
constexpr std::size_t block = ConversionMemory::blockBytes;

const unsigned char* bytesOf(const ConversionMemory::Room& room) {
  return static_cast<const unsigned char*>(room.data());
}

// Rooms of kept and of fresh blocks: aligned, written whole, back in the memory up to its bound
// however they go; a kept block comes into a room of several with what it held (moved, not
// cleared).
TEST(ConversionMemory, KeepsBlocksUpToItsBoundAndMovesThemIntoRooms) {
  ConversionMemory memory(3 * block + block / 2);
  EXPECT_EQ(memory.blockBound(), 3u);
  memory.prepare();
  memory.prepare();
  EXPECT_EQ(memory.keptBlocks(), 3u);
  EXPECT_EQ(memory.mappedBlocks(), 3u);
  std::vector<ConversionMemory::Room> rooms;
  rooms.push_back(memory.take(1));
  rooms.push_back(memory.take(block + 1));
  EXPECT_EQ(memory.mappedBlocks(), 3u) << "three kept blocks serve three blocks of rooms";
  rooms.push_back(memory.take(3 * block));
  EXPECT_EQ(memory.mappedBlocks(), 6u);
  EXPECT_EQ(memory.keptBlocks(), 0u);
  EXPECT_EQ(memory.lentBlocks(), 6u);
  const std::size_t sizes[] = {block, 2 * block, 3 * block};
  for (std::size_t k = 0; k < rooms.size(); ++k) {
    ASSERT_EQ(rooms[k].bytes(), sizes[k]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rooms[k].data()) % block, 0u);
    std::memset(rooms[k].data(), static_cast<int>(k + 1), rooms[k].bytes());
  }
  // While the blocks in use fill the bound, those given back go to the system.
  rooms[2] = ConversionMemory::Room();
  EXPECT_EQ(memory.keptBlocks(), 0u);
  EXPECT_EQ(memory.lentBlocks(), 3u);
  // A moved room gives its blocks back once.
  ConversionMemory::Room moved = std::move(rooms[1]);
  rooms[1] = std::move(rooms[0]);
  EXPECT_EQ(memory.lentBlocks(), 3u);
  EXPECT_EQ(bytesOf(moved)[block], 2);
  moved = ConversionMemory::Room();
  EXPECT_EQ(memory.keptBlocks(), 2u);
  // The two kept blocks (the middle room's, full of 2) come into a room of three, beside a fresh
  // one.
  {
    const ConversionMemory::Room three = memory.take(3 * block);
    EXPECT_EQ(memory.keptBlocks(), 0u);
    EXPECT_EQ(memory.mappedBlocks(), 7u);
    EXPECT_EQ(bytesOf(three)[0], 2);
    EXPECT_EQ(bytesOf(three)[2 * block - 1], 2);
  }
  EXPECT_EQ(memory.keptBlocks(), 2u);
  rooms.clear();
  EXPECT_EQ(memory.keptBlocks(), 3u);
  EXPECT_EQ(memory.lentBlocks(), 0u);
  // A memory that keeps nothing gives every block to the system.
  ConversionMemory none(0);
  none.prepare();
  { const ConversionMemory::Room room = none.take(block); }
  EXPECT_EQ(none.keptBlocks(), 0u);
  EXPECT_EQ(none.mappedBlocks(), 1u);
}

// A room within the bound is given only while its blocks and the lent ones fit it; a room gives
// its whole blocks back early, each once, and none that part of the bytes still reaches.
TEST(ConversionMemory, RoomsWithinTheBoundAndBlocksGivenBackEarly) {
  ConversionMemory memory(3 * block);
  ConversionMemory::Room two = memory.takeWithinBound(block + 1);
  ASSERT_NE(two.data(), nullptr);
  EXPECT_EQ(two.bytes(), 2 * block);
  EXPECT_EQ(memory.lentBlocks(), 2u);
  const ConversionMemory::Room refused = memory.takeWithinBound(2 * block);
  EXPECT_EQ(refused.data(), nullptr);
  EXPECT_EQ(refused.bytes(), 0u);
  EXPECT_EQ(memory.lentBlocks(), 2u);
  const ConversionMemory::Room one = memory.takeWithinBound(block);
  ASSERT_NE(one.data(), nullptr);
  EXPECT_EQ(memory.lentBlocks(), 3u);
  std::memset(two.data(), 1, two.bytes());
  two.giveBefore(block + block / 2);
  EXPECT_EQ(memory.lentBlocks(), 2u);
  EXPECT_EQ(memory.keptBlocks(), 1u);
  two.giveBefore(block + block / 2);
  EXPECT_EQ(memory.keptBlocks(), 1u) << "a block goes back once";
  EXPECT_EQ(bytesOf(two)[2 * block - 1], 1) << "the block still reached is the room's";
  two.giveBefore(10 * block);
  EXPECT_EQ(memory.lentBlocks(), 1u);
  EXPECT_EQ(memory.keptBlocks(), 2u);
  two = ConversionMemory::Room();
  EXPECT_EQ(memory.lentBlocks(), 1u);
  EXPECT_EQ(memory.keptBlocks(), 2u);
  ConversionMemory::Room().giveBefore(block);
}

// A block map's table from the memory: filled with kept blocks as back() asks, the rest faulted in
// by the system as written; given back with the map (the blocks never touched are not kept), also
// when the map outlives the memory's owner. A copy's table is the allocator's.
TEST(ConversionMemory, BlockMapTablesComeFromTheMemoryAndGoBackWithTheMap) {
  std::optional<ConversionMemory> memory(std::in_place, 4 * block);
  memory->prepare();
  BlockMap map;
  map.reserve(std::size_t{1} << 19, memory->tableSource());
  const std::size_t tableBlocks = map.slotMemory(0, map.capacity()).second / block;
  ASSERT_GE(tableBlocks, 8u);
  EXPECT_EQ(memory->lentBlocks(), 0u);
  EXPECT_EQ(memory->keptBlocks(), 4u) << "nothing moves in before back()";
  // The first two blocks' slots get kept blocks; the rest of the slots written below fault in.
  const auto [front, frontBytes] = map.slotMemory(0, map.capacity() / tableBlocks * 2);
  memory->back(front, frontBytes);
  EXPECT_EQ(memory->keptBlocks(), 2u);
  EXPECT_EQ(memory->lentBlocks(), 2u);
  const BlockID stone("minecraft:stone");
  for (std::int64_t x = 0; x < 1000; ++x) map.insertOrAssign({x, 0, 0}, stone);
  const BlockMap copy = map;
  EXPECT_EQ(memory->lentBlocks(), 2u);
  memory.reset();
  ASSERT_EQ(map.size(), 1000u);
  EXPECT_EQ(map, copy);
  map = BlockMap();
  EXPECT_EQ(copy.size(), 1000u);

  // One entry touches one block of the table.
  ConversionMemory kept(64 * block);
  BlockMap sparse;
  sparse.reserve(std::size_t{1} << 19, kept.tableSource());
  sparse.insertOrAssign({1, 2, 3}, stone);
  sparse.clear();
  EXPECT_EQ(kept.lentBlocks(), 0u);
  EXPECT_EQ(kept.keptBlocks(), 1u) << "untouched blocks of the table are not kept";
  // A small table is the allocator's.
  BlockMap small;
  small.reserve(ConversionMemory::smallestRoom / 128, kept.tableSource());
  ASSERT_LT(small.slotMemory(0, small.capacity()).second, ConversionMemory::smallestRoom);
  small.insertOrAssign({1, 2, 3}, stone);
  EXPECT_EQ(kept.lentBlocks(), 0u);
}

// Kept blocks come into a table's blocks with what they held, whichever order they were given
// back in: those that lie side by side in one move, the others one by one.
TEST(ConversionMemory, KeptBlocksMoveIntoATableWithWhatTheyHeld) {
  const std::vector<std::vector<std::size_t>> orders = {
      {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {0, 2, 4, 1, 3, 5}, {3, 0, 1, 2, 5, 4}};
  for (const std::vector<std::size_t>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    ConversionMemory memory(6 * block);
    memory.prepare();
    {
      std::vector<std::optional<ConversionMemory::Room>> rooms;
      for (std::size_t k = 0; k < order.size(); ++k) {
        rooms.emplace_back(memory.take(block));
        std::memset(rooms.back()->data(), static_cast<int>(k + 1), block);
      }
      for (const std::size_t k : order) rooms[k].reset();
    }
    ASSERT_EQ(memory.keptBlocks(), 6u);
    BlockMap map;
    map.reserve(std::size_t{1} << 19, memory.tableSource());
    const auto [table, tableBytes] = map.slotMemory(0, map.capacity());
    ASSERT_GE(tableBytes, 8 * block);
    memory.back(table, 4 * block);
    EXPECT_EQ(memory.keptBlocks(), 2u);
    EXPECT_EQ(memory.lentBlocks(), 4u);
    EXPECT_EQ(memory.mappedBlocks(), 6u);
    // The last four given back, each whole.
    std::vector<int> held, given;
    for (std::size_t b = 0; b < 4; ++b) {
      const auto* bytes = static_cast<const unsigned char*>(table) + b * block;
      EXPECT_EQ(bytes[0], bytes[block - 1]);
      held.push_back(bytes[0]);
      given.push_back(static_cast<int>(order[2 + b] + 1));
    }
    std::sort(held.begin(), held.end());
    std::sort(given.begin(), given.end());
    EXPECT_EQ(held, given);
  }
}

// Conversions that take their working memory from a memory make the grids of those that do not,
// slot for slot, on one thread and on several; the grid holds its table's blocks until it goes,
// every other block comes back, also from a conversion whose budget trips, and a conversion after
// one of the same size takes no block from the system.
TEST(ConversionMemory, ConversionsMakeTheSameGridsAndGiveEveryBlockBack) {
  const auto soup = TestingSupport::organicSoup(4000);
  const std::vector<PaletteEntry> palette = TestingSupport::colourCubePalette();
  ExactPaletteColorSearch::Cache& searches = TestingSupport::conversionServices().paletteSearches;
  ConversionMemory memory(std::size_t{256} << 20);
  for (const std::size_t workers : {1, 8}) {
    SCOPED_TRACE(workers);
    const ConversionWorkerScope scope(workers, &TestingSupport::testTaskRunner());
    // At 400 the occupancy bits and the matched cells fill blocks of their own.
    for (const std::int64_t size : {40, 400}) {
      const BlockGrid plain = colorGrid({&soup, 1}, size, palette, searches, nullptr);
      // A memory too small for the assembly's arrays leaves them to the allocator.
      ConversionMemory small(2 * block);
      EXPECT_EQ(colorGrid({&soup, 1}, size, palette, searches, nullptr, &small).blocks,
                plain.blocks);
      std::size_t mapped = 0;
      for (int run = 0; run < 2; ++run) {
        if (run == 1) mapped = memory.mappedBlocks();
        const BlockGrid kept = colorGrid({&soup, 1}, size, palette, searches, nullptr, &memory);
        ASSERT_FALSE(plain.blocks.empty());
        EXPECT_EQ(plain.blocks, kept.blocks);
        EXPECT_EQ(plain.bounds.min, kept.bounds.min);
        EXPECT_EQ(plain.bounds.max, kept.bounds.max);
        auto a = plain.blocks.begin();
        for (auto b = kept.blocks.begin(); b != kept.blocks.end(); ++a, ++b) {
          ASSERT_EQ((*a).key, (*b).key);
        }
        const std::size_t tableBytes = kept.blocks.slotMemory(0, kept.blocks.capacity()).second;
        EXPECT_EQ(memory.lentBlocks(), tableBytes >= ConversionMemory::smallestRoom
                                           ? (tableBytes + block - 1) / block
                                           : 0);
      }
      EXPECT_EQ(memory.lentBlocks(), 0u);
      EXPECT_EQ(memory.mappedBlocks(), mapped) << "the bound holds this conversion's need";
    }
    ConversionRasterBudget tight;
    tight.remainingVisits = 20000;
    EXPECT_TRUE(colorGrid({&soup, 1}, 300, palette, searches, &tight, &memory).blocks.empty());
    EXPECT_TRUE(tight.exceeded);
    EXPECT_EQ(memory.lentBlocks(), 0u);
  }
  EXPECT_LE(memory.keptBlocks(), memory.blockBound());
}

}  // namespace
}  // namespace Tessaria
