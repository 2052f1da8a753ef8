/*
 * Filters and writes log lines through one process-wide state: sink, threshold and used keys.
 * Public calls fetch that state, take its mutex and hold it until the line is written or dropped,
 * so changing the sink and writing cannot overlap.
 */
#include "platform/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace Tessaria {

namespace {

struct LogState {
  std::mutex mutex;
  LogSink sink;
  std::set<std::string, std::less<>> onceKeys;
  LogLevel threshold = LogLevel::warning;
};

LogLevel thresholdFromEnvironment() {
  const char* value = std::getenv("TESSARIA_LOG");
  if (value == nullptr) return LogLevel::warning;
  const std::string_view text(value);
  if (text == "debug") return LogLevel::debug;
  if (text == "info") return LogLevel::info;
  if (text == "error") return LogLevel::error;
  return LogLevel::warning;
}

LogState& state() {
  // Allocated once and never deleted, so code that logs during process exit still finds a live
  // mutex and key set.
  static LogState* const instance = [] {
    auto* created = new LogState();
    created->threshold = thresholdFromEnvironment();
    return created;
  }();
  return *instance;
}

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::warning:
      return "warning";
    case LogLevel::error:
      return "error";
  }
  return "log";
}

// Called with the state's mutex held, so lines from several threads never interleave.
void write(LogState& log, LogLevel level, std::string_view message) {
  if (log.sink) {
    // The sink runs with the mutex held, so it must not call the log functions itself: it would
    // wait for its own lock.
    log.sink(level, message);
    return;
  }
  if (level < log.threshold) return;
  const std::string_view name = levelName(level);
  std::fprintf(stderr, "tessaria %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(message.size()), message.data());
}

}  // namespace

void logMessage(LogLevel level, std::string_view message) {
  LogState& log = state();
  const std::lock_guard lock(log.mutex);
  write(log, level, message);
}

void logOnce(LogLevel level, std::string_view onceKey, std::string_view message) {
  LogState& log = state();
  const std::lock_guard lock(log.mutex);
  // The key is recorded before the threshold is checked, so a message dropped as too low still
  // uses up its key.
  if (!log.onceKeys.emplace(onceKey).second) return;
  write(log, level, message);
}

void setLogSink(LogSink sink) {
  LogState& log = state();
  const std::lock_guard lock(log.mutex);
  log.sink = std::move(sink);
}

}  // namespace Tessaria
