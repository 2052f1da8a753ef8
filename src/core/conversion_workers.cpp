#include "core/conversion_workers.hpp"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "core/task_runner.hpp"
#include "platform/heap_memory.hpp"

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

void prefaultSideBySide(std::initializer_list<RoomToFill> rooms) {
  // Parts of 1 MiB on 1 MiB boundaries: the system maps a page under the lock of its 2 MiB of
  // address space, on which threads mapping smaller parts of it side by side queued. The first
  // and last pages of a room may be partial, and are left out.
  constexpr std::uintptr_t page = 4096, partBytes = std::uintptr_t{1} << 20;
  std::size_t total = 0;
  for (const RoomToFill& room : rooms) total += room.bytes;
  if (total < largeRoomBytes) return;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> parts;
  parts.reserve(total / partBytes + 2 * rooms.size());
  for (const RoomToFill& room : rooms) {
    const auto first = reinterpret_cast<std::uintptr_t>(room.data);
    const std::uintptr_t start = (first + page - 1) & ~(page - 1);
    const std::uintptr_t end = (first + room.bytes) & ~(page - 1);
    for (std::uintptr_t from = start; from < end;) {
      const std::uintptr_t to = std::min(end, (from / partBytes + 1) * partBytes);
      parts.emplace_back(from, to);
      from = to;
    }
  }
  forEachConversionChunk(parts.size(), [&](std::size_t i) {
    prefaultPagesOfPart(reinterpret_cast<void*>(parts[i].first), parts[i].second - parts[i].first);
  });
}

void besideEachOther(const std::function<void()>& first, const std::function<void()>& second) {
  forEachConversionChunkBeside(first, 1, [&](std::size_t) { second(); });
}

}  // namespace Tessaria
