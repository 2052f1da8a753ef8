// Start-up of the program: from spawning the process to its window's first paint, with settings
// in a scratch folder: on the X server of $DISPLAY through Qt's xcb platform with its default GLX
// when DISPLAY is set (run it under xvfb-run, as a desktop starts it), else on Qt's offscreen
// platform (the label says which). The program says "first paint" on its standard output once
// that paint has been handled and then quits; the time to that line is the benchmark's time, with
// the median and the fastest start as the counters "medianMs" and "fastestMs" (a shared machine's
// load drags the mean), the time to the exit of the process (its teardown included) the counter
// "exitMs". The disk is warm after the first iteration. Argument 0 starts on the sign-in gate, 1
// on the desktop shell of a local session. TESSARIA_START_PROGRAM names another build of the
// program to time in the same way (an earlier commit's, beside this one).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Reads the child's output until it has said "first paint"; false when it ends without that.
bool awaitFirstPaint(int fd) {
  std::string seen;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(count));
    if (seen.find("first paint\n") != std::string::npos) return true;
  }
}

void BM_StartToFirstPaint(benchmark::State& state) {
  char scratchPattern[] = "/tmp/tessaria-start-XXXXXX";
  const std::string scratch = ::mkdtemp(scratchPattern);
  const char* display = std::getenv("DISPLAY");
  const bool onX = display != nullptr && *display != '\0';
  state.SetLabel(onX ? "xcb" : "offscreen");
  std::vector<std::string> environment{
      onX ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen",
      "TESSARIA_EXIT_AFTER_FIRST_PAINT=1", "HOME=" + scratch,
      "XDG_CONFIG_HOME=" + scratch + "/config", "XDG_RUNTIME_DIR=" + scratch, "LANG=C.UTF-8",
      state.range(0) == 1 ? "TESSARIA_LOCAL_SESSION=1" : "TESSARIA_LOCAL_SESSION=0"};
  if (onX) environment.push_back(std::string("DISPLAY=") + display);
  // xvfb-run's server asks for the cookie in its own authority file.
  if (const char* authority = std::getenv("XAUTHORITY"); onX && authority != nullptr) {
    environment.push_back(std::string("XAUTHORITY=") + authority);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* otherProgram = std::getenv("TESSARIA_START_PROGRAM");
  std::string program = otherProgram != nullptr && *otherProgram != '\0' ? otherProgram
                                                                          : TESSARIA_APP_EXECUTABLE;
  char* argv[] = {program.data(), nullptr};
  double exitSeconds = 0;
  std::vector<double> paintSeconds;
  for (auto _ : state) {
    int output[2];
    if (::pipe(output) != 0) {
      state.SkipWithError("no pipe for the program's output");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
      ::close(output[0]);
      state.SkipWithError("the program could not be started");
      break;
    }
    const bool painted = awaitFirstPaint(output[0]);
    const Clock::time_point paint = Clock::now();
    // Drains what else it writes, so that it never blocks on a full pipe before its exit.
    char rest[4096];
    while (::read(output[0], rest, sizeof rest) > 0) {
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    exitSeconds += secondsBetween(start, Clock::now());
    if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not paint and exit cleanly");
      break;
    }
    paintSeconds.push_back(secondsBetween(start, paint));
    state.SetIterationTime(paintSeconds.back());
  }
  if (!paintSeconds.empty()) {
    state.counters["exitMs"] = 1000 * exitSeconds / static_cast<double>(paintSeconds.size());
    std::sort(paintSeconds.begin(), paintSeconds.end());
    const std::size_t middle = paintSeconds.size() / 2;
    const double median = paintSeconds.size() % 2 == 1
                              ? paintSeconds[middle]
                              : (paintSeconds[middle - 1] + paintSeconds[middle]) / 2;
    state.counters["medianMs"] = 1000 * median;
    state.counters["fastestMs"] = 1000 * paintSeconds.front();
  }
  std::filesystem::remove_all(scratch);
}
BENCHMARK(BM_StartToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

}  // namespace
