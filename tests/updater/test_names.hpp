#pragma once

#include <cctype>
#include <string>

namespace rurored::updater_testing {

// A table row's name as a test name: letters and digits, the rest underscores.
struct RowName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.name;
    for (auto& ch : name) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
  }
};

}  // namespace rurored::updater_testing
