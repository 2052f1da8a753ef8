// The most heap memory a step of a test holds at once, seen through the address sanitizer's
// allocation hooks (every malloc, those of C libraries too), without replacing the allocator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's public allocator interface.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*,
                                                                          std::size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace Tessaria {

#if defined(__SANITIZE_ADDRESS__)
namespace HeapPeakDetail {

inline std::atomic<bool> tracking = false;
inline std::atomic<std::int64_t> inUse = 0;
inline std::atomic<std::int64_t> peak = 0;

inline void countAllocation(const volatile void*, std::size_t size) {
  if (!tracking) return;
  const std::int64_t now = inUse += static_cast<std::int64_t>(size);
  std::int64_t seen = peak;
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

inline void countRelease(const volatile void* pointer) {
  if (!tracking || pointer == nullptr) return;
  inUse -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer));
}

// Once per process: the runtime keeps hooks until the end and has room for only a few.
inline bool hooksInstalled() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease) != 0;
  return installed;
}

}  // namespace HeapPeakDetail
#endif

// The most heap memory that `work` held at once, beyond what was held before it; none where it
// cannot be measured (builds without the address sanitizer).
template <class Work>
std::optional<std::int64_t> peakHeapDuring(Work&& work) {
#if defined(__SANITIZE_ADDRESS__)
  using namespace HeapPeakDetail;
  if (!hooksInstalled()) return std::nullopt;
  inUse = 0;
  peak = 0;
  tracking = true;
  try {
    work();
  } catch (...) {
    tracking = false;
    throw;
  }
  tracking = false;
  return peak.load();
#else
  work();
  return std::nullopt;
#endif
}

}  // namespace Tessaria
