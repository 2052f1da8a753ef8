#include "core/task_runner.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/cancellation.hpp"

namespace Tessaria {

namespace {

// The queue whose thread is running the current job, for runsHere(), and the runner it belongs
// to, for callingPool().
thread_local const JobQueue* currentQueue = nullptr;
thread_local TaskRunner* currentOwner = nullptr;

// The pool's size when none is asked for: the hardware's threads, but at least four, so that a
// few jobs that wait on the network cannot hold every thread of a small machine.
std::size_t defaultThreads() {
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

}  // namespace

JobQueue::JobQueue(std::size_t threads, TaskRunner* owner) : owner_(owner) {
  sleepers_.reserve(threads);
  threads_.reserve(threads);
  for (std::size_t index = 0; index < threads; ++index) {
    Sleeper& sleeper = *sleepers_.emplace_back(std::make_unique<Sleeper>());
    threads_.emplace_back([this, &sleeper] { work(sleeper); });
  }
}

JobQueue::~JobQueue() { shutdown(); }

namespace {

void wake(std::atomic<std::uint32_t>& woken) {
  woken.store(1, std::memory_order_release);
  woken.notify_one();
}

}  // namespace

TaskJob JobQueue::post(TaskJob job) {
  Sleeper* sleeper = nullptr;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return job;
    if (idle_.empty()) {
      queued_.push_back(std::move(job));
      return {};
    }
    sleeper = idle_.back();
    idle_.pop_back();
    sleeper->handed = std::move(job);
  }
  wake(sleeper->woken);
  return {};
}

void JobQueue::shutdown() {
  std::vector<Sleeper*> idle;
  {
    const std::lock_guard lock(mutex_);
    if (closed_ && threads_.empty()) return;
    closed_ = true;
    idle.swap(idle_);
  }
  for (Sleeper* sleeper : idle) wake(sleeper->woken);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

bool JobQueue::runsHere() const noexcept { return currentQueue == this; }

void JobQueue::work(Sleeper& self) {
  currentQueue = this;
  currentOwner = owner_;
  for (;;) {
    TaskJob job;
    {
      const std::lock_guard lock(mutex_);
      if (!queued_.empty()) {
        job = std::move(queued_.front());
        queued_.pop_front();
      } else if (closed_) {
        return;  // nothing left to run
      } else {
        self.woken.store(0, std::memory_order_relaxed);
        idle_.push_back(&self);
      }
    }
    if (!job) {
      self.woken.wait(0, std::memory_order_acquire);
      job = std::move(self.handed);
      if (!job) continue;  // shut down: drain what is queued, then end
    }
    // A job reports its own errors; one that escapes must not end the thread that others need.
    try {
      job();
    } catch (...) {
    }
  }
}

TaskRunner::TaskRunner(std::size_t threads, Executor uiExecutor)
    : uiExecutor_(std::move(uiExecutor)),
      pool_(threads == 0 ? defaultThreads() : threads, this),
      dedicated_(1) {}

TaskRunner::~TaskRunner() { shutdown(); }

TaskRunner* TaskRunner::callingPool() noexcept { return currentOwner; }

void TaskRunner::submit(TaskJob job) {
  if (TaskJob refused = pool_.post(std::move(job))) refused();
}

void TaskRunner::submitDedicated(TaskJob job) {
  if (TaskJob refused = dedicated_.post(std::move(job))) refused();
}

void TaskRunner::shutdown() {
  stop_.request_stop();
  pool_.shutdown();
  dedicated_.shutdown();
}

namespace {

// The state of one parallel section shared with its helpers, which may start after the caller
// has returned (and then do nothing).
struct Section {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* work = nullptr;
  std::stop_token token;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;
  bool closed = false;
  std::exception_ptr failure;
  // The helpers still to be asked for.
  std::atomic<std::size_t> unasked{0};

  void runIndices() {
    const CancellationScope scope(token);
    for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
      try {
        (*work)(index);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  }

  // Asks the pool for up to `more` of the helpers still unasked; none once it refuses work.
  static void askHelpers(const std::shared_ptr<Section>& section, JobQueue& pool,
                         std::size_t more) {
    for (; more > 0; --more) {
      std::size_t left = section->unasked.load(std::memory_order_relaxed);
      do {
        if (left == 0) return;
      } while (!section->unasked.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
      if (pool.post([section, &pool] { help(section, pool); })) {
        section->unasked.store(0, std::memory_order_relaxed);
        return;
      }
    }
  }

  // A helper's part: nothing once the section is closed. Each helper asks for two more before it
  // takes indices, so that waking the pool's threads is spread over the threads woken (a wake-up
  // is a system call, and a section of a millisecond or two would wait for fourteen of them in a
  // row on the caller).
  static void help(const std::shared_ptr<Section>& section, JobQueue& pool) {
    {
      const std::lock_guard lock(section->mutex);
      if (section->closed) return;
      ++section->running;
    }
    askHelpers(section, pool, 2);
    section->runIndices();
    {
      const std::lock_guard lock(section->mutex);
      --section->running;
    }
    section->idle.notify_all();
  }
};

}  // namespace

void TaskRunner::parallelFor(std::size_t count, std::size_t threads,
                             const std::function<void(std::size_t)>& work) {
  if (threads == 0) threads = threadCount() + 1;
  const std::size_t helpers = std::min({count, threads, threadCount() + 1}) - (count == 0 ? 0 : 1);
  if (helpers == 0 || stop_.stop_requested()) {
    for (std::size_t index = 0; index < count; ++index) work(index);
    return;
  }
  auto section = std::make_shared<Section>();
  section->count = count;
  section->work = &work;
  section->token = currentStopToken();
  section->unasked.store(helpers, std::memory_order_relaxed);
  Section::askHelpers(section, pool_, 2);
  section->runIndices();
  std::unique_lock lock(section->mutex);
  section->closed = true;
  section->idle.wait(lock, [&] { return section->running == 0; });
  if (section->failure) std::rethrow_exception(section->failure);
}

}  // namespace Tessaria
