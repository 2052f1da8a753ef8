// Runs one blocking computation on a fresh thread of its own (the detached task) and awaits its
// result, forwarding the caller's cancellation to it and passing results and errors through.
#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/cancellation.hpp"

namespace tessaria {

// A work function without arguments whose result is nothing or a movable value (no reference).
template <class Work>
concept DetachedWork = std::invocable<Work&> && !std::is_reference_v<std::invoke_result_t<Work&>> &&
                       (std::is_void_v<std::invoke_result_t<Work&>> ||
                        std::is_move_constructible_v<std::invoke_result_t<Work&>>);

// Runs `work` on a new thread with a stop source of its own and blocks the calling thread until
// that thread has ended; returns the work's value or rethrows its exception unchanged.
//
// The calling thread waits, so call it from a worker (a store's task thread), never from the UI
// thread; the value arrives on the calling thread, which hands it on as it usually does.
//
// Cancellation (cooperative, the one CancellationError of the platform):
//   - `callerToken` already stopped: throws CancellationError and never starts the work;
//   - a stop request on `callerToken` while the work runs requests a stop of the detached task,
//     whose token the work sees through currentStopToken()/checkCancellation(); a running work is
//     not interrupted, it ends early only where it polls;
//   - the detached task checks its own token before the work runs and after it returns: a value
//     finished after a stop is discarded and CancellationError thrown; an error of the work is
//     passed on as it is, even after a stop;
//   - after the work returned a value, `callerToken` is checked once more: stopped means the value
//     is discarded and CancellationError thrown.
// The forwarding of the caller's stop lasts exactly as long as the call. The work and what it
// captured are moved to the new thread and destroyed there before runDetached returns; the work
// must not touch state that the caller's thread owns. The new thread does not see the caller's
// thread-local state (its running token in particular). Each call has its own thread: there is no
// queue, pool or limit; concurrent calls run in parallel, at the default thread priority (on the
// desktop that is the priority of work a user waits for).
template <DetachedWork Work>
std::invoke_result_t<Work&> runDetached(Work work,
                                        std::stop_token callerToken = currentStopToken()) {
  using Result = std::invoke_result_t<Work&>;
  if (callerToken.stop_requested()) throw CancellationError();

  std::stop_source detachedStop;
  // Written by the detached thread only, read here after join.
  std::exception_ptr failure;
  std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;

  std::thread detached(
      [work = std::move(work), token = detachedStop.get_token(), &failure, &value]() mutable {
        const CancellationScope scope(token);
        try {
          if (token.stop_requested()) throw CancellationError();
          if constexpr (std::is_void_v<Result>) {
            work();
            value.emplace(true);
          } else {
            value.emplace(work());
          }
          if (token.stop_requested()) {
            value.reset();
            throw CancellationError();
          }
        } catch (...) {
          failure = std::current_exception();
        }
      });
  {
    // The cancellation handler: its one action is to stop the detached task. Registered after
    // the thread exists; a caller stopped meanwhile runs it at once.
    const std::stop_callback forward(callerToken,
                                     [&detachedStop]() noexcept { detachedStop.request_stop(); });
    detached.join();
  }
  if (failure) std::rethrow_exception(failure);
  if (callerToken.stop_requested()) throw CancellationError();
  if constexpr (!std::is_void_v<Result>) return std::move(*value);
}

}  // namespace tessaria
