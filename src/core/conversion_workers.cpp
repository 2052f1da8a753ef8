#include "core/conversion_workers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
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

void besideEachOther(const std::function<void()>& first, const std::function<void()>& second) {
  forEachConversionChunk(2, [&](std::size_t chunk) { chunk == 0 ? first() : second(); });
}

struct ConversionSideTask::State {
  enum Phase : int { waiting, taken, ended };

  std::function<void()> work;
  std::stop_token token = currentStopToken();
  std::size_t limit = workerLimit;
  std::atomic<int> phase{waiting};
  std::exception_ptr failure;

  // Whether the calling thread is the one that takes the work.
  bool take() noexcept {
    int expected = waiting;
    return phase.compare_exchange_strong(expected, taken, std::memory_order_acq_rel);
  }

  // Runs the work that take() gave the calling thread; its captures go before the waiter returns.
  void run() noexcept {
    {
      const CancellationScope cancellation(token);
      const ConversionWorkerScope scope(limit);
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      work = nullptr;
    }
    end();
  }

  void end() noexcept {
    phase.store(ended, std::memory_order_release);
    phase.notify_all();
  }

  void waitForEnd() const noexcept {
    for (int now = phase.load(std::memory_order_acquire); now != ended;
         now = phase.load(std::memory_order_acquire)) {
      phase.wait(now, std::memory_order_acquire);
    }
  }
};

ConversionSideTask::ConversionSideTask(std::function<void()> work)
    : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  TaskRunner* runner = workerRunner != nullptr ? workerRunner : TaskRunner::callingPool();
  if (conversionWorkerCount() <= 1 || runner == nullptr) return;
  runner->submit([state = state_] {
    if (state->take()) state->run();
  });
}

ConversionSideTask::~ConversionSideTask() {
  if (state_->take()) {
    state_->work = nullptr;
    state_->end();
    return;
  }
  state_->waitForEnd();
}

void ConversionSideTask::wait() {
  if (state_->take()) {
    state_->run();
  } else {
    state_->waitForEnd();
  }
  if (std::exception_ptr failure = std::exchange(state_->failure, nullptr)) {
    std::rethrow_exception(failure);
  }
}

}  // namespace Tessaria
