#include "localapi/types/name_index.hpp"

#include <bit>
#include <functional>

namespace rurored::localapi::types {

NameIndex::NameIndex(std::size_t names) {
  if (names == 0) return;
  names_.reserve(names);
  // At most half full with all of them in.
  slots_.assign(std::bit_ceil((names + 1) * 2), 0);
}

std::optional<std::size_t> NameIndex::find_or_add(std::string_view name) {
  // At most half full, so that a probe ends soon at a free slot.
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(name)&mask;; at = (at + 1) & mask) {
    const std::size_t slot = slots_[at];
    if (slot == 0) {
      names_.push_back(name);
      slots_[at] = names_.size();
      return std::nullopt;
    }
    if (names_[slot - 1] == name) return slot - 1;
  }
}

void NameIndex::grow() {
  slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t place = 0; place < names_.size(); ++place) {
    std::size_t at = std::hash<std::string_view>{}(names_[place]) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = place + 1;
  }
}

}  // namespace rurored::localapi::types
