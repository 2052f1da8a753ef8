#include "platform/heap_memory.hpp"

// Any C library header defines __GLIBC__ under glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaria {

void releaseFreeHeapMemory() noexcept {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace tessaria
