// The process's resident memory as the memory benchmarks report it.
#pragma once

#include <fstream>
#include <string>

namespace Tessaria::Bench {

// A /proc/self/status field in MiB (VmHWM: the peak resident set since the last reset; VmRSS).
inline double statusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

// Resets the peak resident set (VmHWM) to the current one.
inline void resetPeakResidentMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace Tessaria::Bench
