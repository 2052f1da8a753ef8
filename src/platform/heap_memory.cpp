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

namespace tessaria {

void releaseFreeHeapMemory() noexcept {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void adviseHugePages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t page = 4096;
  if (data == nullptr || bytes < (std::size_t{4} << 20)) return;
  // The whole small pages inside the block: the advice takes page-aligned ranges.
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace tessaria
