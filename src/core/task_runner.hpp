// The program's one owner of background threads: a pool of a fixed number of threads for
// detached jobs and parallel sections, one dedicated thread for work that must stay on one thread
// (the renderer's OpenGL context lives there), and the executor of the UI thread that results go
// back through. The application makes its runner first, hands it to the stores and view models
// that start work, and shuts it down before the services the jobs read are destroyed; tests and
// tools make runners of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tessaria {

class TaskRunner;

// A function run once, which may own move-only state (std::function needs copyable captures).
class TaskJob {
 public:
  TaskJob() = default;
  template <class Function>
    requires(!std::is_same_v<std::decay_t<Function>, TaskJob> && std::is_invocable_v<Function&>)
  TaskJob(Function function)  // NOLINT: implicit, like std::function
      : held_(std::make_unique<Held<Function>>(std::move(function))) {}

  explicit operator bool() const noexcept { return held_ != nullptr; }
  void operator()() { held_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class Function>
  struct Held final : Base {
    explicit Held(Function f) : function(std::move(f)) {}
    void run() override { function(); }
    Function function;
  };
  std::unique_ptr<Base> held_;
};

// One thread or several that take queued jobs in order. A job posted while a thread is idle is
// handed to the thread that went idle last, so that a run of jobs stays on few threads (their
// caches and allocator arenas warm) and the others sleep; the thread woken runs it without taking
// the queue's lock, so that threads woken together do not queue on it.
class JobQueue {
 public:
  // `owner`: the runner the threads belong to (TaskRunner::callingPool()), if any.
  explicit JobQueue(std::size_t threads, TaskRunner* owner = nullptr);
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Queues the job and gives back an empty one; once the queue has been shut down, gives the job
  // back unrun.
  TaskJob post(TaskJob job);
  // Lets the queued jobs run, then joins the threads. Posts after it fail.
  void shutdown();
  std::size_t threadCount() const noexcept { return threads_.size(); }
  // Whether the calling thread is one of this queue's.
  bool runsHere() const noexcept;

 private:
  // A thread's place to wait for work: the job handed to it (none: look at the queue again), set
  // under the queue's lock before `woken` goes to 1.
  struct Sleeper {
    std::atomic<std::uint32_t> woken{0};
    TaskJob handed;
  };
  void work(Sleeper& self);

  mutable std::mutex mutex_;
  std::deque<TaskJob> queued_;
  // The idle threads, the one that went idle last at the back. While one is idle nothing is
  // queued: a post hands its job over instead.
  std::vector<Sleeper*> idle_;
  bool closed_ = false;
  TaskRunner* owner_ = nullptr;
  // One for each thread, kept until the queue goes, so that a wake-up never outlives its sleeper.
  std::vector<std::unique_ptr<Sleeper>> sleepers_;
  std::vector<std::thread> threads_;
};

class TaskRunner {
 public:
  // Runs a function on the UI thread later (a queued call); empty: on the calling thread.
  using Executor = std::function<void(std::function<void()>)>;

  // `threads` pool threads (0: the hardware's thread count, at least 1).
  explicit TaskRunner(std::size_t threads = 0, Executor uiExecutor = {});
  // Shuts down (see shutdown()).
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // The runner one of whose pool threads is calling, else none: a parallel section inside a job
  // fans out over the pool the job runs on, and runs on its caller elsewhere unless told a runner.
  static TaskRunner* callingPool() noexcept;

  // Queues a job on the pool. After shutdown the job runs on the calling thread at once, with
  // stopToken() stopped, so that a job that only reports its cancellation still does.
  void submit(TaskJob job);
  // Queues a job on the dedicated thread; after shutdown as submit().
  void submitDedicated(TaskJob job);

  // Calls work(index) once for every index in [0, count) on up to `threads` threads (the
  // caller's one of them; 0 means the pool's size plus the caller). Returns when every call has
  // ended and rethrows the first exception of a call then (the other calls still run). Helpers
  // that have not started when the caller has run out of indices are dropped, so a section never
  // waits for a busy pool: a section inside a job of this pool cannot deadlock.
  void parallelFor(std::size_t count, std::size_t threads,
                   const std::function<void(std::size_t)>& work);

  // Stops: stopToken() is stopped, the jobs already queued run (they see the stop), the threads
  // are joined. Idempotent.
  void shutdown();

  std::size_t threadCount() const noexcept { return pool_.threadCount(); }
  // Stopped by shutdown(); the detached jobs forward it to their own tokens.
  std::stop_token stopToken() const noexcept { return stop_.get_token(); }
  const Executor& uiExecutor() const noexcept { return uiExecutor_; }
  // Whether the calling thread is one of the pool's.
  bool onPoolThread() const noexcept { return pool_.runsHere(); }
  bool onDedicatedThread() const noexcept { return dedicated_.runsHere(); }

 private:
  std::stop_source stop_;
  Executor uiExecutor_;
  JobQueue pool_;
  JobQueue dedicated_;
};

}  // namespace Tessaria
