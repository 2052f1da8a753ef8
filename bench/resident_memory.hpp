// The process's resident memory, page faults and system time as the benchmarks report them.
#pragma once

#include <sys/resource.h>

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

// The peak resident set since the last reset, in MiB.
inline double peakResidentMiB() { return statusMiB("VmHWM:"); }

// The page faults of the process so far (minor and major).
inline double pageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// The CPU time the system spent for the process so far (clearing fresh pages, mostly), in ms.
inline double systemMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace Tessaria::Bench
