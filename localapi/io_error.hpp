#pragma once

#include <string>

namespace rurored::localapi {

// An I/O failure: either one the operating system reported (code is its errno) or one this
// library made up (code 0, the text says what happened).
struct IoError {
  int code = 0;
  std::string message;

  [[nodiscard]] static IoError from_errno(int code);
  [[nodiscard]] static IoError other(std::string message);

  // "<description> (os error N)" for system errors, the message otherwise. The description is
  // the C library's English text, whatever locale the process runs in.
  [[nodiscard]] std::string text() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

}  // namespace rurored::localapi
