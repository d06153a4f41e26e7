#pragma once
// The process's memory as the system counts it, for benchmarks that report
// how far a piece of work raised it.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// The process's memory in use ("VmRSS:") or its peak since the last reset
// ("VmHWM:"), in MiB.
inline double statusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  }
  return 0;
}

// Sets the peak back to the memory in use now.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
