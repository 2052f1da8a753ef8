#include "platform/heap_memory.hpp"

// Any C library header (<cstdlib> here) defines __GLIBC__ under glibc.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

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
#endif
}

namespace {

#if defined(__linux__)
// Gives the advice on the whole small pages inside a range of `least` bytes or more: madvise
// takes page-aligned ranges.
void adviseWholePages(void* data, std::size_t bytes, int advice,
                      std::size_t least = largeBlockBytes) noexcept {
  constexpr std::uintptr_t page = 4096;
  if (data == nullptr || bytes < least) return;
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

void prefaultPagesOfPart(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  adviseWholePages(data, bytes, MADV_POPULATE_WRITE, 1);
#else
  (void)data;
  (void)bytes;
#endif
}

void prefaultSideBySide(std::initializer_list<RoomToFill> rooms, Spread spread) {
  constexpr std::uintptr_t page = 4096, partBytes = std::uintptr_t{1} << 20;
  std::size_t total = 0;
  for (const RoomToFill& room : rooms) total += room.bytes;
  if (total < largeBlockBytes) return;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> parts;
  parts.reserve(total / partBytes + 2 * rooms.size());
  for (const RoomToFill& room : rooms) {
    const auto first = reinterpret_cast<std::uintptr_t>(room.data);
    const std::uintptr_t start = (first + page - 1) & ~(page - 1);
    const std::uintptr_t end = (first + room.bytes) & ~(page - 1);
    for (std::uintptr_t from = start; from < end;) {
      const std::uintptr_t to = std::min(end, (from / partBytes + 1) * partBytes);
      parts.emplace_back(from, to);
      from = to;
    }
  }
  spread(parts.size(), [&](std::size_t i) {
    prefaultPagesOfPart(reinterpret_cast<void*>(parts[i].first), parts[i].second - parts[i].first);
  });
}

}  // namespace Tessaria
