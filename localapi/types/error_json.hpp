#pragma once

#include <string>

namespace rurored::localapi::types {

// The daemon's error body: {"error": text}; the key "Error" is accepted as the same member.
// Also read from a JSON array holding exactly one string.
struct ErrorJson {
  std::string error;
};

}  // namespace rurored::localapi::types
