/*
 * Hands out raw, uninitialised table memory and frees it; large and small requests both come from
 * aligned_alloc, so one free serves either.
 */
#include "core/cell_map.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/heap_memory.hpp"

namespace Tessaria::Detail {
namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t hugeFrom = std::size_t{4} << 20;

}  // namespace

void* allocateTableMemory(std::size_t bytes, std::size_t alignment) {
  // A zero-size aligned_alloc may return null, which would end as bad_alloc below.
  if (bytes == 0) bytes = 1;
  void* memory = nullptr;
  // The upper bound keeps the rounding below from wrapping.
  if (bytes >= hugeFrom && bytes <= std::numeric_limits<std::size_t>::max() - hugePage) {
    // Rounds up to whole pages: 5 MiB becomes 6 MiB.
    memory = std::aligned_alloc(hugePage, (bytes + hugePage - 1) / hugePage * hugePage);
    adviseHugePages(memory, bytes);
  } else {
    const std::size_t align =
        alignment < alignof(std::max_align_t) ? alignof(std::max_align_t) : alignment;
    memory = std::aligned_alloc(align, (bytes + align - 1) / align * align);
  }
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void releaseTableMemory(void* memory) noexcept { std::free(memory); }

}  // namespace Tessaria::Detail
