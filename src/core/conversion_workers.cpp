/*
 * Runs numbered chunks of work on a TaskRunner, or in a plain loop on the caller when one thread
 * is enough or there is no runner. The limit and the runner live in thread-local variables that
 * ConversionWorkerScope sets and puts back, so the limit has to be carried to pool threads by
 * hand. ConversionWorkAhead hands over a single job through a State it shares with the pool, where
 * an atomic flag decides who runs it.
 */
#include "core/conversion_workers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "core/task_runner.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {
thread_local std::size_t workerLimit = 0;
thread_local TaskRunner* workerRunner = nullptr;
}  // namespace

std::size_t conversionWorkerCount() noexcept {
  if (workerLimit != 0) return workerLimit;
  // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

ConversionWorkerScope::ConversionWorkerScope(std::size_t workers, TaskRunner* runner) noexcept
    : previous_(workerLimit), previousRunner_(workerRunner) {
  workerLimit = workers;
  // A null runner leaves the outer one in force, so a nested scope can change the limit alone.
  if (runner != nullptr) workerRunner = runner;
}

ConversionWorkerScope::~ConversionWorkerScope() {
  workerLimit = previous_;
  workerRunner = previousRunner_;
}

void forEachConversionChunk(std::size_t count, const std::function<void(std::size_t)>& work) {
  // Three chunks with a limit of 8 ask for 3 threads; no chunks give 0, and the loop below does
  // nothing.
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
  // With 20 chunks the section has 21 indices: 0 is first(), and 1 to 20 become chunks 0 to 19.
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

// Shared with the pool's job, which may start after the handle has gone (and then does nothing).
struct ConversionWorkAhead::State {
  std::function<void()> work;
  std::stop_token token;
  std::size_t limit = 0;
  std::atomic<bool> taken{false};
  std::mutex mutex;
  std::condition_variable ran;
  bool done = false;
  std::exception_ptr failure;

  // Runs the work unless another call took it.
  void runUntaken() {
    // exchange() returns the old value, so just one caller sees false and goes on.
    if (taken.exchange(true)) return;
    try {
      const CancellationScope cancellation(token);
      const ConversionWorkerScope workers(limit);
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      // The failure is stored before done is set under the lock, so a waiter that sees done also
      // sees the failure.
      const std::lock_guard lock(mutex);
      done = true;
    }
    ran.notify_all();
  }

  void waitUntilRun() {
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
  }
};

ConversionWorkAhead::ConversionWorkAhead(std::function<void()> work)
    : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  state_->token = currentStopToken();
  state_->limit = workerLimit;
  TaskRunner* runner = workerRunner != nullptr ? workerRunner : TaskRunner::callingPool();
  if (conversionWorkerCount() <= 1 || runner == nullptr) return;
  // The job holds its own reference, which keeps the State alive after the handle is gone.
  runner->submit([state = state_] { state->runUntaken(); });
}

ConversionWorkAhead::~ConversionWorkAhead() {
  // Setting the flag claims work nobody has started, so a queued job later finds it taken. If it
  // was set already, the work is running or finished and must be waited for.
  if (state_ == nullptr || !state_->taken.exchange(true)) return;
  state_->waitUntilRun();
}

void ConversionWorkAhead::wait() {
  State& state = *state_;
  state.runUntaken();
  state.waitUntilRun();
  std::exception_ptr failure = std::exchange(state.failure, nullptr);
  // Letting go of the state leaves the destructor nothing to do; it also means wait() may be
  // called only once per handle.
  state_ = nullptr;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Tessaria
