// Named pipes for tests of readers that must never wait on one: makeNamedPipe puts a FIFO at a
// path, and finishesPromptly runs a step and tells whether it came back within a few seconds. A
// step that hangs is released by opening and closing the pipes for writing (a reader blocked in
// its open or read then sees the end of the file), so a faulty reader fails the test instead of
// stalling the whole run.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace Tessaria::TestingSupport {

inline bool makeNamedPipe(const std::filesystem::path& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

inline bool finishesPromptly(const std::function<void()>& step,
                             const std::vector<std::filesystem::path>& pipes,
                             std::chrono::seconds patience = std::chrono::seconds(5)) {
  std::packaged_task<void()> task(step);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool prompt = done.wait_for(patience) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const auto& pipe : pipes) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  runner.join();
  done.get();  // Rethrows what the step threw, so that the test sees it.
  return prompt;
}

}  // namespace Tessaria::TestingSupport
