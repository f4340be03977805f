/*
 * Counts subscriptions per event name under one mutex; an entry exists only while its count is
 * above zero, so looking for the entry is enough to tell whether anyone listens.
 */
#include "shell/event_listeners.hpp"

namespace rurored::shell {

void EventListeners::add(std::string_view event) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(event);
  if (it == counts_.end()) it = counts_.emplace(std::string(event), 0).first;
  ++it->second;
}

void EventListeners::remove(std::string_view event) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(event);
  if (it == counts_.end()) return;
  if (--it->second == 0) counts_.erase(it);
}

bool EventListeners::any(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return counts_.contains(event);
}

}  // namespace rurored::shell
