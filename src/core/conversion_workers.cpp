#include "core/conversion_workers.hpp"

#include <algorithm>
#include <thread>

#include "core/task_runner.hpp"

namespace Tessaria {
namespace {
thread_local std::size_t workerLimit = 0;
thread_local TaskRunner* workerRunner = nullptr;
}  // namespace

std::size_t conversionWorkerCount() noexcept {
  if (workerLimit != 0) return workerLimit;
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

ConversionWorkerScope::ConversionWorkerScope(std::size_t workers, TaskRunner* runner) noexcept
    : previous_(workerLimit), previousRunner_(workerRunner) {
  workerLimit = workers;
  if (runner != nullptr) workerRunner = runner;
}

ConversionWorkerScope::~ConversionWorkerScope() {
  workerLimit = previous_;
  workerRunner = previousRunner_;
}

void forEachConversionChunk(std::size_t count, const std::function<void(std::size_t)>& work) {
  const std::size_t threads = std::min(count, conversionWorkerCount());
  TaskRunner* runner = workerRunner != nullptr ? workerRunner : TaskRunner::callingPool();
  if (threads <= 1 || runner == nullptr) {
    for (std::size_t chunk = 0; chunk < count; ++chunk) work(chunk);
    return;
  }
  // The helpers keep the caller's limit for the sections nested in a chunk.
  const std::size_t limit = workerLimit;
  runner->parallelFor(count, threads, [&work, limit](std::size_t chunk) {
    const ConversionWorkerScope scope(limit);
    work(chunk);
  });
}

void forEachConversionChunkBeside(const std::function<void()>& first, std::size_t count,
                                  const std::function<void(std::size_t)>& work) {
  if (!first) {
    forEachConversionChunk(count, work);
    return;
  }
  forEachConversionChunk(count + 1, [&](std::size_t index) {
    if (index == 0) {
      first();
    } else {
      work(index - 1);
    }
  });
}

void besideEachOther(const std::function<void()>& first, const std::function<void()>& second) {
  forEachConversionChunkBeside(first, 1, [&](std::size_t) { second(); });
}

}  // namespace Tessaria
