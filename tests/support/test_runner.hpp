// The task runner of a test or benchmark program's jobs, for those that hand their stores a
// runner and need no runner of their own.
#pragma once

#include "core/task_runner.hpp"

namespace Tessaria::TestingSupport {

// Made on first use and never destroyed: jobs of a test may still run while the program exits.
inline TaskRunner& testTaskRunner() {
  static TaskRunner* const runner = new TaskRunner();
  return *runner;
}

}  // namespace Tessaria::TestingSupport
