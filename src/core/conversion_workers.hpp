// The threads a conversion spreads its per-cell work over. Work is cut into chunks whose layout
// depends only on the model, never on the number of threads, and each chunk's result is used in
// chunk order, so a conversion on one thread and on all cores gives the same grid bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace Tessaria {

class TaskRunner;

// The number of threads a conversion started on this thread may use: the innermost
// ConversionWorkerScope's limit, else the hardware's thread count (at least 1).
std::size_t conversionWorkerCount() noexcept;

// Sets the limit for conversions started on this thread while the scope lives (0 means the
// hardware's count), and the runner whose pool their sections spread over (none: the pool of the
// job the conversion runs in, if any); benchmarks and tests use it to compare one thread with all
// cores.
class ConversionWorkerScope {
 public:
  explicit ConversionWorkerScope(std::size_t workers, TaskRunner* runner = nullptr) noexcept;
  ~ConversionWorkerScope();
  ConversionWorkerScope(const ConversionWorkerScope&) = delete;
  ConversionWorkerScope& operator=(const ConversionWorkerScope&) = delete;

 private:
  std::size_t previous_;
  TaskRunner* previousRunner_;
};

// Calls work(chunk) once for every chunk in [0, count), spread over up to conversionWorkerCount()
// threads (the caller's one of them) of the scope's runner, else of the pool the calling job runs
// on, else on the caller alone; each runs under the caller's stop token and worker limit. Returns
// when every call has ended; the first exception of a call is rethrown then (the other chunks
// still run, so nothing outlives the call).
void forEachConversionChunk(std::size_t count, const std::function<void(std::size_t)>& work);

// Calls first() and work(chunk) for every chunk in [0, count) as one section of
// forEachConversionChunk, first() as its first index, which the caller takes as a rule (on one
// thread before the chunks); without first (empty), the chunks alone.
void forEachConversionChunkBeside(const std::function<void()>& first, std::size_t count,
                                  const std::function<void(std::size_t)>& work);

// Calls first() and second() side by side as two chunks of forEachConversionChunk (the caller
// takes the first as a rule; on one thread first, then second).
void besideEachOther(const std::function<void()>& first, const std::function<void()>& second);

// Sizes each list to its count, each on a thread of its own: sizing clears the new elements, and
// a large list cleared on one thread after another held the others up.
template <class... Lists>
void resizeSideBySide(std::pair<Lists*, std::size_t>... lists) {
  const std::array<std::function<void()>, sizeof...(Lists)> sizings{
      [lists] { lists.first->resize(lists.second); }...};
  forEachConversionChunk(sizings.size(), [&](std::size_t list) { sizings[list](); });
}

// Work handed to a thread of the pool forEachConversionChunk spreads over, to run while the caller
// goes on, under the caller's stop token and worker limit. wait() returns once it has run, and
// rethrows what it threw: when no thread has taken it yet, the caller runs it, so a busy pool
// never holds the wait up. On one thread or without a pool it runs in wait(). Without a wait the
// handle's end waits for work that has started and drops work that has not (the work may use the
// caller's objects). What the work allocates comes from the heap of the thread that runs it, which
// keeps what is freed into it: long-lived results belong in room the caller made.
class ConversionWorkAhead {
 public:
  explicit ConversionWorkAhead(std::function<void()> work);
  ~ConversionWorkAhead();
  ConversionWorkAhead(const ConversionWorkAhead&) = delete;
  ConversionWorkAhead& operator=(const ConversionWorkAhead&) = delete;

  void wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Tessaria
