#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace rurored::shell {

// How many page subscriptions each event has across all pages. The pages' event hubs keep it on
// the main thread as subscriptions come and go; any thread may ask, so a producer can skip work
// that only a listening page needs.
class EventListeners {
 public:
  void add(std::string_view event);
  void remove(std::string_view event);
  [[nodiscard]] bool any(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t, std::less<>> counts_;
};

}  // namespace rurored::shell
