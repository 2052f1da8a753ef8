/*
 * Splits numbered chunks of work between the calling thread and helper threads that live for one
 * call. A limit kept per thread caps how many take part; a scope object sets it and puts the
 * earlier value back, so scopes can nest.
 */
#include "conversion/conversion_workers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/cancellation.hpp"

namespace tessaria {
namespace {
thread_local std::size_t workerLimit = 0;
}  // namespace

std::size_t conversionWorkerCount() noexcept {
  if (workerLimit != 0) return workerLimit;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

ConversionWorkerScope::ConversionWorkerScope(std::size_t workers) noexcept
    : previous_(workerLimit) {
  workerLimit = workers;
}

ConversionWorkerScope::~ConversionWorkerScope() { workerLimit = previous_; }

void forEachConversionChunk(std::size_t count, const std::function<void(std::size_t)>& work) {
  const std::size_t threads = std::min(count, conversionWorkerCount());
  if (threads <= 1) {
    for (std::size_t chunk = 0; chunk < count; ++chunk) work(chunk);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  const std::stop_token token = currentStopToken();
  auto run = [&] {
    const CancellationScope scope(token);
    for (std::size_t chunk = next.fetch_add(1); chunk < count; chunk = next.fetch_add(1)) {
      try {
        work(chunk);
      } catch (...) {
        const std::lock_guard lock(failureMutex);
        // Only the first exception is kept; the remaining chunks still run.
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (std::size_t index = 1; index < threads; ++index) helpers.emplace_back(run);
  } catch (...) {
    // Fewer helpers than asked for: the ones started and this thread share the chunks.
  }
  run();
  // Clearing joins the helpers, so the locals they reference outlive them and failure can be read
  // without the lock.
  helpers.clear();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tessaria
