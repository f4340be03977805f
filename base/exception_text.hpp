#pragma once

#include <exception>
#include <string>

namespace rurored {

// What a caught failure says: its what() text, or "unknown failure" for one that is no
// std::exception.
[[nodiscard]] inline std::string exception_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace rurored
