#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace rurored::localapi::types {

// The member names of one JSON object, each with the place its value was given: finds a repeated
// name without a text or a node of its own per name. Names are views that must outlive the index.
class NameIndex {
 public:
  NameIndex() = default;
  // Room for `names` names made at once.
  explicit NameIndex(std::size_t names);

  // The place given with `name` before, or none after recording `name` at the next place (the
  // number of names recorded so far).
  [[nodiscard]] std::optional<std::size_t> find_or_add(std::string_view name);

 private:
  void grow();

  std::vector<std::string_view> names_;  // by place
  std::vector<std::size_t> slots_;       // open addressing: place + 1, or 0 when free
};

}  // namespace rurored::localapi::types
