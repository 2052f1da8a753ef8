// A hint that a cache line will be read soon. GCC counts a function that only calls
// __builtin_prefetch as one without effects and drops calls to it once it is not inlined (the
// builtin vanishes from every caller), so the x86 form is an asm statement, which stays.
#pragma once

namespace Tessaria {

inline void prefetchForRead(const void* address) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

}  // namespace Tessaria
