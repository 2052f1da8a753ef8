#include "platform/heap_memory.hpp"

// Any C library header defines __GLIBC__ under glibc.
#include <cstdlib>

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Tessaria {

void releaseFreeHeapMemory() noexcept {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void boundRetainedHeapMemory() noexcept {
#if defined(__GLIBC__)
  // 32 MiB is the most glibc's own adjustment ever raises the mapping threshold to; 4 MiB of top
  // kept in each arena leaves the reuse of a conversion's working arrays as it was.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // A trimmed top keeps this much: the pages a thread's next conversion takes again.
  ::mallopt(M_TOP_PAD, static_cast<int>(preparedHeapBytes));
#endif
}

void prepareThreadHeap(std::size_t bytes) noexcept {
#if defined(__GLIBC__)
  // Pieces well below any mapping threshold, so that each comes from the arena's top.
  constexpr std::size_t pieceBytes = std::size_t{64} << 10;
  constexpr std::size_t page = 4096;
  constexpr std::size_t maximumPieces = 256;
  void* pieces[maximumPieces];
  std::size_t count = 0;
  for (std::size_t done = 0; done < bytes && count < maximumPieces; done += pieceBytes) {
    auto* piece = static_cast<volatile unsigned char*>(std::malloc(pieceBytes - 64));
    if (piece == nullptr) break;
    for (std::size_t offset = 0; offset < pieceBytes - 64; offset += page) piece[offset] = 0;
    pieces[count++] = const_cast<unsigned char*>(piece);
  }
  // Freed from the last, each joins the free top.
  while (count > 0) std::free(pieces[--count]);
#else
  (void)bytes;
#endif
}

namespace {

#if defined(__linux__)
// Gives the advice on the whole small pages inside a block of 4 MiB or more: madvise takes
// page-aligned ranges.
void adviseWholePages(void* data, std::size_t bytes, int advice) noexcept {
  constexpr std::uintptr_t page = 4096;
  if (data == nullptr || bytes < (std::size_t{4} << 20)) return;
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, advice);
}
#endif

}  // namespace

void adviseHugePages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  adviseWholePages(data, bytes, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void prefaultPages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  adviseWholePages(data, bytes, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace Tessaria
