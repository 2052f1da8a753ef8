// Allocation accounting for a test or benchmark executable: the global operator new and delete
// are replaced so that every block carries its size in a header, and the live and peak bytes and
// the allocations of one step can be measured. Include it in exactly one source file of an
// executable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace Tessaria {

inline std::atomic<std::size_t> countedLiveBytes{0};
inline std::atomic<std::size_t> countedPeakBytes{0};
// Every allocation made, for counting those of one step.
inline std::atomic<std::size_t> countedAllocations{0};

namespace Detail {

inline constexpr std::size_t headerBytes = alignof(std::max_align_t);

inline void* allocate(std::size_t size) {
  void* block = std::malloc(size + headerBytes);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  countedAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t live = countedLiveBytes.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = countedPeakBytes.load(std::memory_order_relaxed);
  while (live > peak &&
         !countedPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(block) + headerBytes;
}

inline void release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - headerBytes;
  countedLiveBytes.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace Detail
}  // namespace Tessaria

// Replacement functions may not be inline, hence the one-file rule above. The nothrow forms are
// replaced too (the standard library's temporary buffers use them and free with plain delete).
void* operator new(std::size_t size) { return Tessaria::Detail::allocate(size); }
void* operator new[](std::size_t size) { return Tessaria::Detail::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Tessaria::Detail::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Tessaria::Detail::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Tessaria::Detail::release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Tessaria::Detail::release(pointer);
}
void operator delete(void* pointer) noexcept { Tessaria::Detail::release(pointer); }
void operator delete[](void* pointer) noexcept { Tessaria::Detail::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Tessaria::Detail::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Tessaria::Detail::release(pointer); }
