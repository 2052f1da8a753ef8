#include "conversion/conversion_services.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "core/task_runner.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria::ModelExportService {

void ConversionServices::prepareMemory() {
  // The runner's jobs end before the services go.
  runner.submit([this] {
    if (runner.stopToken().stop_requested()) return;
    try {
      prepareMemoryNow();
    } catch (const std::bad_alloc&) {
      // The conversions map their blocks as they need them.
    }
  });
}

std::size_t ConversionServices::prepareMemoryNow() {
  memory.prepare();
  // One call for each thread, each holding its thread until all have come, so that no thread
  // takes two while another waits for work.
  const std::size_t threads = runner.threadCount() + (runner.onPoolThread() ? 0 : 1);
  std::mutex mutex;
  std::condition_variable allCame;
  std::size_t came = 0;
  std::set<std::thread::id> readied;
  runner.parallelFor(threads, 0, [&](std::size_t) {
    std::unique_lock lock(mutex);
    if (readied.insert(std::this_thread::get_id()).second) {
      lock.unlock();
      prepareThreadHeap();
      lock.lock();
    }
    if (++came == threads) allCame.notify_all();
    allCame.wait_for(lock, std::chrono::milliseconds(200), [&] { return came == threads; });
  });
  return readied.size();
}

}  // namespace Tessaria::ModelExportService
