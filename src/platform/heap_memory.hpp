// Giving the heap's free memory back to the system, and asking for huge pages under large blocks.
#pragma once

#include <cstddef>

namespace Tessaria {

// Asks the allocator to return the free pages of all its arenas to the system (glibc's
// malloc_trim); does nothing with other allocators. Safe from any thread; it takes the arenas'
// locks, so it belongs on a background thread.
void releaseFreeHeapMemory() noexcept;

// Sets the allocator's thresholds once for the process (glibc's mallopt; nothing elsewhere):
// blocks of 32 MiB and more are mapped on their own, and a free top of a thread's arena beyond
// 4 MiB goes back to the system when a block before it is freed, all but preparedHeapBytes of it
// (so a trimmed arena still holds the pages its thread's next conversion takes). Left to itself
// glibc raises both as large blocks come and go and then keeps up to 64 MiB free at the top of
// every thread's arena, which releaseFreeHeapMemory cannot give back (it trims the main arena's
// top only), so a process whose workers once held a large preview stays that much larger. Call it
// at start, before threads allocate.
void boundRetainedHeapMemory() noexcept;

// What boundRetainedHeapMemory has each arena keep of its free top when it trims it, and what
// prepareThreadHeap readies: the working arrays a conversion's helper thread takes from the
// allocator (the reader's pieces, the rasteriser's cell tables, the assembly's counts and sorted
// slots), about 0.4-1 MiB each for a model of 10,000 triangles at 380 cells.
inline constexpr std::size_t preparedHeapBytes = std::size_t{1} << 20;

// Has the calling thread's arena (made by its first allocation) hold `bytes` of written pages
// free at its top: allocated in pieces below the mapping threshold, written, and freed again, so
// that its next allocations of that size find pages the system has already cleared. What stays is
// the arena's free top, which the allocator keeps only under boundRetainedHeapMemory's thresholds
// (with its own, it trims it at once). Does nothing with other allocators.
void prepareThreadHeap(std::size_t bytes = preparedHeapBytes) noexcept;

// Asks the system to back the pages of [data, data + bytes) with 2 MiB pages as they are first
// touched (madvise MADV_HUGEPAGE on Linux), for a block of 4 MiB or more about to be filled:
// each small page would cost a fault, which in a large model's read costs more than the copy.
// Only a hint: where huge pages are off or none is free, small ones are used; smaller blocks and
// other systems are left alone.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

// Asks the system to map the pages of [data, data + bytes) now, in one call, rather than one
// fault at a time as they are first written (madvise MADV_POPULATE_WRITE on Linux), for a block
// of 4 MiB or more about to be filled; threads may each map their own part of one block. Only a
// hint: kernels that do not know it refuse it, smaller blocks and other systems are left alone.
void prefaultPages(void* data, std::size_t bytes) noexcept;

}  // namespace Tessaria
