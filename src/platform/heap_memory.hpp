// Giving the heap's free memory back to the system, and asking for huge pages under large blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

namespace Tessaria {

// Asks the allocator to return the free pages of all its arenas to the system (glibc's
// malloc_trim); does nothing with other allocators. Safe from any thread; it takes the arenas'
// locks, so it belongs on a background thread.
void releaseFreeHeapMemory() noexcept;

// Sets the allocator's thresholds once for the process (glibc's mallopt; nothing elsewhere):
// blocks of 32 MiB and more are mapped on their own, and the free top of a thread's arena beyond
// 4 MiB goes back to the system when a block before it is freed. Left to itself glibc raises
// both as large blocks come and go and then keeps up to 64 MiB free at the top of every thread's
// arena, which releaseFreeHeapMemory cannot give back (it trims the main arena's top only), so a
// process whose workers once held a large preview stays that much larger. Call it at start,
// before threads allocate.
void boundRetainedHeapMemory() noexcept;

// Asks the system to back the pages of [data, data + bytes) with 2 MiB pages as they are first
// touched (madvise MADV_HUGEPAGE on Linux), for a block of 4 MiB or more about to be filled:
// each small page would cost a fault, which in a large model's read costs more than the copy.
// Only a hint: where huge pages are off or none is free, small ones are used; smaller blocks and
// other systems are left alone.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

// Room for `count` elements of `list`; a block this makes is advised as above before it is filled.
template <class T>
void reserveOnHugePages(std::vector<T>& list, std::size_t count) {
  if (count <= list.capacity()) return;
  list.reserve(count);
  adviseHugePages(list.data(), list.capacity() * sizeof(T));
}

// Asks the system to map the pages of [data, data + bytes) now, in one call, rather than one
// fault at a time as they are first written (madvise MADV_POPULATE_WRITE on Linux), for a block
// of 4 MiB or more about to be filled; threads may each map their own part of one block. Only a
// hint: kernels that do not know it refuse it, smaller blocks and other systems are left alone.
void prefaultPages(void* data, std::size_t bytes) noexcept;

// The same for one thread's part of such a block, whatever the part's size.
void prefaultPagesOfPart(void* data, std::size_t bytes) noexcept;

// The size from which a block is worth the hints above.
inline constexpr std::size_t largeBlockBytes = std::size_t{4} << 20;

// Runs work(i) for every i in [0, count), side by side where it can, and returns when every call
// has ended (rethrowing the first exception), as forEachConversionChunk does.
using Spread = void (*)(std::size_t count, const std::function<void(std::size_t)>& work);

// A list's room that is about to be filled: its first byte and its size.
struct RoomToFill {
  void* data = nullptr;
  std::size_t bytes = 0;
};

// prefaultPages for rooms that together hold largeBlockBytes or more, in parts of 1 MiB on 1 MiB
// boundaries run through `spread`; smaller rooms are left to fault as they are written. A large
// room freshly taken from the system costs a fault for each of its pages, and one thread taking
// them one by one pays more than the filling. The system maps a page under the lock of its 2 MiB
// of address space, on which threads mapping smaller parts of it side by side queued. A room's
// partial first and last pages are left out.
void prefaultSideBySide(std::initializer_list<RoomToFill> rooms, Spread spread);

}  // namespace Tessaria
