// The cancellable pieces of work of the placement screen's objects: a task is a stop source that
// the owner shares with the background work and the delayed steps it starts. Cancelling a task
// stops its work (through runDetached's stop token) and drops its delayed steps; the owner's
// Lifetime drops whatever still arrives after the owner is gone.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "core/lifetime.hpp"

namespace Tessaria {

using PlacementTask = std::shared_ptr<std::stop_source>;

// Runs an action on the owner's thread after a delay.
using PlacementScheduler = std::function<void(std::chrono::nanoseconds, std::function<void()>)>;

inline PlacementTask startPlacementTask() { return std::make_shared<std::stop_source>(); }

inline void cancelPlacementTask(PlacementTask& task) {
  if (task) task->request_stop();
  task.reset();
}

// `step` behind `task`: called, it runs unless the task was cancelled by then.
template <class Step>
auto unlessCancelled(PlacementTask task, Step step) {
  return [task = std::move(task), step = std::move(step)]() mutable {
    if (task->stop_requested()) return;
    step();
  };
}

// Runs `step` on the owner's thread through `schedule` after `delay`, unless `task` was cancelled
// or the owner's `life` has ended by then.
template <class Step>
void afterDelay(const PlacementScheduler& schedule, std::chrono::nanoseconds delay,
                const Lifetime& life, PlacementTask task, Step step) {
  schedule(delay, life.guard(unlessCancelled(std::move(task), std::move(step))));
}

}  // namespace Tessaria
