/*
 * Renders a failed decode as one line of text, message first, then position.
 */
#include "localapi/types/json_error.hpp"

namespace rurored::localapi::types {

std::string JsonError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace rurored::localapi::types
