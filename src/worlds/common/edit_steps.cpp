/*
 * Passes each reached step to one process-wide observer, if set.
 */
#include "worlds/common/edit_steps.hpp"

#include <atomic>

namespace Tessaria::EditSteps {
namespace {

std::atomic<Observer> current{nullptr};

}  // namespace

void observe(Observer observer) noexcept { current.store(observer); }

void reached(std::string_view step) noexcept {
  // Loaded once, so a concurrent observe(nullptr) cannot null it before the call.
  if (const Observer observer = current.load()) observer(step);
}

}  // namespace Tessaria::EditSteps
