// Giving the heap's free memory back to the system, and asking for huge pages under large blocks.
#pragma once

#include <cstddef>

namespace tessaria {

// Asks the allocator to return the free pages of all its arenas to the system (glibc's
// malloc_trim); does nothing with other allocators. Safe from any thread; it takes the arenas'
// locks, so it belongs on a background thread.
void releaseFreeHeapMemory() noexcept;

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

// Gives the whole small pages inside [data, data + bytes) back to the system (madvise
// MADV_DONTNEED on Linux), for memory of a live block that will not be read again: the block's
// resident memory falls at once rather than when it is freed, and those pages read as zero if
// touched again. Does nothing on other systems.
void discardPages(void* data, std::size_t bytes) noexcept;

// A block of `bytes` (rounded up to whole 2 MiB) mapped for its owner alone, 2 MiB aligned and
// never touched before; throws bad_alloc. With `hugePages` it is asked for in huge pages (a hint
// the system may refuse), which fault in 2 MiB at a time; without, its small pages become
// resident one by one as they are written, for a block filled at random over a long time. Its
// memory goes back to the system as soon as it is unmapped, whatever the allocator keeps, and
// discardPages inside it splits no page that the allocator hands out again. Freed with
// unmapPrivateBlock and the same size; other systems take it from the heap.
void* mapPrivateBlock(std::size_t bytes, bool hugePages);
void unmapPrivateBlock(void* block, std::size_t bytes) noexcept;

}  // namespace tessaria
