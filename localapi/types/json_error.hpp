#pragma once

#include <cstddef>
#include <string>

namespace rurored::localapi::types {

// A failed record decode: the reader's message and the position just past the last byte it
// examined (line and column count from 1; the column counts bytes).
struct JsonError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 0;

  // "{message} at line {line} column {column}"
  [[nodiscard]] std::string text() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

}  // namespace rurored::localapi::types
