// Giving the heap's free memory back to the system.
#pragma once

namespace tessaria {

// Asks the allocator to return the free pages of all its arenas to the system (glibc's
// malloc_trim); does nothing with other allocators. Safe from any thread; it takes the arenas'
// locks, so it belongs on a background thread.
void releaseFreeHeapMemory() noexcept;

}  // namespace tessaria
