#include "localapi/io_error.hpp"

#include <cstring>

namespace rurored::localapi {

IoError IoError::from_errno(int code) {
  return IoError{code, {}};
}

IoError IoError::other(std::string message) {
  return IoError{0, std::move(message)};
}

std::string IoError::text() const {
  if (code == 0) return message;
  // strerrordesc_np ignores the locale, unlike strerror, which the GUI's setlocale would change.
  const char* description = ::strerrordesc_np(code);
  std::string out = description != nullptr ? description : "Unknown error";
  out += " (os error ";
  out += std::to_string(code);
  out += ')';
  return out;
}

}  // namespace rurored::localapi
