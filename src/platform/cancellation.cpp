/*
 * Keeps one stop token per thread, which scopes swap in and put back and the query functions read.
 */
#include "platform/cancellation.hpp"

#include <utility>

namespace Tessaria {
namespace {
thread_local std::stop_token runningToken;
}

std::stop_token currentStopToken() noexcept { return runningToken; }

bool isCancelled() noexcept { return runningToken.stop_requested(); }

bool isCancellation(const std::exception_ptr& failure) noexcept {
  // Rethrowing a null pointer below would be undefined behaviour.
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
  }
  return false;
}

void checkCancellation() {
  if (runningToken.stop_requested()) throw CancellationError();
}

CancellationScope::CancellationScope(std::stop_token token) noexcept
    : previous_(std::exchange(runningToken, std::move(token))) {}

// Nested scopes must end in reverse order, on the thread that opened them, to restore the right
// token.
CancellationScope::~CancellationScope() { runningToken = std::move(previous_); }

}  // namespace Tessaria
