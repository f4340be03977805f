/*
 * Builds an Error for each kind of failure and words it for display. Each factory sets the kind
 * and just the fields that text reads for that kind, leaving the others at their defaults, so the
 * two must be changed together.
 */
#include "localapi/error.hpp"

namespace rurored::localapi {

// Client::send uses this for a failed connect; io_error fills the same io field but has no path.
Error Error::unreachable(std::string path, IoError io) {
  Error e;
  e.kind = ErrorKind::Unreachable;
  e.path = std::move(path);
  e.io = std::move(io);
  return e;
}

Error Error::api(std::uint16_t status_code, std::string message) {
  Error e;
  e.kind = ErrorKind::Api;
  e.status_code = status_code;
  e.message = std::move(message);
  return e;
}

Error Error::malformed(std::string detail) {
  Error e;
  e.kind = ErrorKind::Malformed;
  // Shares the message field with Api, so check the kind before reading it.
  e.message = std::move(detail);
  return e;
}

Error Error::decode(types::JsonError json) {
  Error e;
  e.kind = ErrorKind::Decode;
  e.json = std::move(json);
  return e;
}

Error Error::timeout() {
  Error e;
  e.kind = ErrorKind::Timeout;
  return e;
}

Error Error::io_error(IoError io) {
  Error e;
  e.kind = ErrorKind::Io;
  e.io = std::move(io);
  return e;
}

std::string Error::text() const {
  switch (kind) {
    case ErrorKind::Unreachable:
      return "Vevodivo Networking service not reachable at " + path + ": " + io.text();
    case ErrorKind::Api:
      return "Vevodivo Networking service error " + std::to_string(status_code) + ": " + message;
    case ErrorKind::Malformed:
      return "malformed response from Vevodivo Networking service: " + message;
    case ErrorKind::Decode:
      return "could not decode response from Vevodivo Networking service: " + json.text();
    case ErrorKind::Timeout:
      return "Vevodivo Networking service did not answer in time";
    case ErrorKind::Io:
      return "I/O error talking to Vevodivo Networking service: " + io.text();
  }
  // Reached only if kind holds none of the values above.
  return {};
}

}  // namespace rurored::localapi
