// Cooperative cancellation of long work: the running task's stop token lives in a thread-local
// slot, and checkCancellation() turns a stop request into the one CancellationError.
#pragma once

#include <exception>
#include <stop_token>

#include "platform/error.hpp"

namespace Tessaria {

class CancellationError : public Error {
 public:
  CancellationError() : Error("error.cancelled") {}
};

// The stop token of the task running on this thread (a token that never stops when none is set).
std::stop_token currentStopToken() noexcept;

bool isCancelled() noexcept;

// Whether a failure is a cancellation (a stopped task, shown as nothing rather than an error).
bool isCancellation(const std::exception_ptr& failure) noexcept;

// Throws CancellationError when the running task has been asked to stop.
void checkCancellation();

// Installs a stop token as the running task's token for the lifetime of the scope.
class CancellationScope {
 public:
  explicit CancellationScope(std::stop_token token) noexcept;
  ~CancellationScope();
  CancellationScope(const CancellationScope&) = delete;
  CancellationScope& operator=(const CancellationScope&) = delete;

 private:
  std::stop_token previous_;
};

}  // namespace Tessaria
