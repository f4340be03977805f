#pragma once

#include <cstdint>
#include <string>

#include "localapi/io_error.hpp"
#include "localapi/types/json_error.hpp"

namespace rurored::localapi {

enum class ErrorKind {
  Unreachable,  // the socket could not be connected
  Api,          // the daemon answered outside 2xx
  Malformed,    // the answer broke HTTP/1.1 framing
  Decode,       // a 2xx body was not the expected record
  Timeout,      // the deadline passed first
  Io,           // reading or writing the socket failed
};

// The one failure of every local API operation. Only the members of its kind are meaningful.
struct Error {
  ErrorKind kind = ErrorKind::Io;
  std::string path;               // Unreachable: the socket path
  IoError io;                     // Unreachable, Io
  std::uint16_t status_code = 0;  // Api
  std::string message;            // Api: the daemon's message; Malformed: what was wrong
  types::JsonError json;          // Decode

  [[nodiscard]] static Error unreachable(std::string path, IoError io);
  [[nodiscard]] static Error api(std::uint16_t status_code, std::string message);
  [[nodiscard]] static Error malformed(std::string detail);
  [[nodiscard]] static Error decode(types::JsonError json);
  [[nodiscard]] static Error timeout();
  [[nodiscard]] static Error io_error(IoError io);

  // The fixed display text of the kind with its data filled in.
  [[nodiscard]] std::string text() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace rurored::localapi
