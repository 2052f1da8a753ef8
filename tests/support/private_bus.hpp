// A D-Bus session bus of a test's own, started with dbus-daemon and stopped when the test is done.
#pragma once

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tessaria::TestingSupport {

// The first line a shell command prints, without its line end; empty when it prints nothing.
inline std::string firstLineOf(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::array<char, 512> buffer{};
  std::string line;
  if (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) line = buffer.data();
  pclose(pipe);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

struct PrivateBus {
  std::string address;
  int pid = 0;

  // Starts a bus; `pid` stays 0 when dbus-daemon is missing or does not start.
  static PrivateBus start() {
    // "address,pid" (the address has commas of its own).
    const std::string started =
        firstLineOf("dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd,");
    const std::size_t comma = started.rfind(',');
    if (comma == std::string::npos) return {};
    return {started.substr(0, comma), std::atoi(started.c_str() + comma + 1)};
  }
  void stop() {
    if (pid > 0) kill(pid, SIGTERM);
    pid = 0;
  }
};

}  // namespace Tessaria::TestingSupport
