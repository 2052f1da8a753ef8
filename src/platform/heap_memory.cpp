#include "platform/heap_memory.hpp"

// Any C library header defines __GLIBC__ under glibc.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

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

namespace {

constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

std::size_t wholeHugePages(std::size_t bytes) noexcept {
  return (std::max<std::size_t>(bytes, 1) + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
}

}  // namespace

void* mapPrivateBlock(std::size_t bytes, bool hugePages) {
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * hugePageBytes) throw std::bad_alloc();
  const std::size_t size = wholeHugePages(bytes);
#if defined(__linux__)
  // One huge page more than asked, of which the unaligned head and tail are given back.
  const std::size_t mapped = size + hugePageBytes;
  void* memory =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t aligned = (address + hugePageBytes - 1) & ~(hugePageBytes - 1);
  if (aligned != address) ::munmap(memory, aligned - address);
  if (const std::size_t tail = address + mapped - (aligned + size); tail != 0) {
    ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  }
#if defined(MADV_HUGEPAGE)
  if (hugePages) ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
#else
  (void)hugePages;
  void* memory = std::aligned_alloc(hugePageBytes, size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
#endif
}

void unmapPrivateBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if defined(__linux__)
  ::munmap(block, wholeHugePages(bytes));
#else
  (void)bytes;
  std::free(block);
#endif
}

void discardPages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__)
  constexpr std::uintptr_t page = 4096;
  if (data == nullptr) return;
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace tessaria
