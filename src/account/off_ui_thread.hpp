// The way the account and marketplace stores wait for a blocking step (a request, a wait for a
// sign-in page): the step runs on the task runner's pool and the step after it, a named
// continuation, runs on the UI thread with the step's value or error. The continuation is tied to
// its owner's life: a reply that comes back after the owner has ended is dropped unrun.
#pragma once

#include <exception>
#include <functional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/lifetime.hpp"
#include "core/run_detached.hpp"

namespace Tessaria {

// Runs a function on the UI thread, later (a queued call).
using UIExecutor = DetachedExecutor;

// A step's value or its error, as the step after it gets it.
template <class T>
using Reply = std::variant<T, std::exception_ptr>;
template <class T>
using ReplyHandler = std::function<void(Reply<T>)>;

// The value of `reply`; rethrows its error.
template <class T>
T valueOf(Reply<T>&& reply) {
  if (auto* failure = std::get_if<std::exception_ptr>(&reply)) std::rethrow_exception(*failure);
  return std::get<T>(std::move(reply));
}

// What `step` returns, or the error it throws.
template <class Step>
Reply<std::invoke_result_t<Step&>> replyFrom(Step step) {
  using Result = Reply<std::invoke_result_t<Step&>>;
  try {
    return Result(std::in_place_index<0>, step());
  } catch (...) {
    return Result(std::in_place_index<1>, std::current_exception());
  }
}

// The error `step` throws; none when it returns.
template <class Step>
std::exception_ptr failureOf(Step step) {
  try {
    step();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// Runs `work` on `runner`'s pool and hands its value or error to `next` on `executor`, unless
// `owner` has ended by then: `next` is then dropped unrun, and so is it when the executor drops
// the call (an event loop that has ended).
template <class Work>
void runOffUIThread(TaskRunner& runner, Work work, UIExecutor executor, LifetimeToken owner,
                    ReplyHandler<std::invoke_result_t<Work&>> next) {
  using Result = std::invoke_result_t<Work&>;
  runDetached(runner, std::move(work), std::stop_token())
      .then(
          [next = std::move(next)](DetachedOutcome<Result> outcome) {
            next(replyFrom([&outcome] { return std::move(outcome).get(); }));
          },
          std::move(executor), std::move(owner));
}

}  // namespace Tessaria
