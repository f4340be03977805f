#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace rurored::testing_support {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS", ...); 0 where it is missing.
inline std::size_t status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
  }
  return 0;
}

}  // namespace rurored::testing_support
