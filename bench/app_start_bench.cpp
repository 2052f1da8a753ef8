// Start-up of the program: from spawning the process to its window's first paint on Qt's
// offscreen platform (the program quits right after that paint), with settings in a scratch
// folder. The disk is warm after the first iteration. Argument 0 starts on the sign-in gate,
// 1 on the desktop shell of a local session.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void BM_StartToFirstPaint(benchmark::State& state) {
  char scratchPattern[] = "/tmp/tessaria-start-XXXXXX";
  const std::string scratch = ::mkdtemp(scratchPattern);
  std::vector<std::string> environment{
      "QT_QPA_PLATFORM=offscreen", "TESSARIA_EXIT_AFTER_FIRST_PAINT=1", "HOME=" + scratch,
      "XDG_CONFIG_HOME=" + scratch + "/config", "XDG_RUNTIME_DIR=" + scratch, "LANG=C.UTF-8",
      state.range(0) == 1 ? "TESSARIA_LOCAL_SESSION=1" : "TESSARIA_LOCAL_SESSION=0"};
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = TESSARIA_APP_EXECUTABLE;
  char* argv[] = {program.data(), nullptr};
  for (auto _ : state) {
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("the program could not be started");
      break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not exit cleanly");
      break;
    }
  }
  std::filesystem::remove_all(scratch);
}
BENCHMARK(BM_StartToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
