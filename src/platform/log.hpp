// A small process-wide log to standard error with levels. Loaders use it to say once why they
// refused a table; tests capture it through a sink.
#pragma once

#include <functional>
#include <string_view>

namespace Tessaria {

enum class LogLevel { debug, info, warning, error };

// Writes "tessaria <level>: <message>" to standard error when `level` is at or above the
// threshold (warning by default; the environment variable TESSARIA_LOG=debug|info|warning|error
// sets it at first use). Safe to call from any thread.
void logMessage(LogLevel level, std::string_view message);

// As logMessage, but only the first call with a given `onceKey` in this process writes.
void logOnce(LogLevel level, std::string_view onceKey, std::string_view message);

// Replaces the standard-error writer (every level reaches the sink, regardless of the
// threshold); an empty function restores it. For tests.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void setLogSink(LogSink sink);

}  // namespace Tessaria
