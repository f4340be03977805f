#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rurored::shell {

// The event subscriptions of one page and the emissions waiting for it. Not thread-safe: the
// shell keeps one per webview and touches it on the main thread only.
//
// An emission goes to every subscription of its event. While a page is loaded or loading but has
// not yet subscribed to the event, it is queued (at most `queue_limit`, the oldest dropped first)
// and goes to the first subscription of that event. With no page at all it is dropped, since a
// page that loads later asks for the current state itself.
class EventHub {
 public:
  explicit EventHub(std::size_t queue_limit = 32) : queue_limit_(queue_limit) {}

  struct Listened {
    std::uint64_t event_id;
    std::vector<std::string> scripts;  // the queued emissions of the event, for this handler
  };
  // Subscribes page handler `handler` to `event`.
  [[nodiscard]] Listened listen(std::string event, std::uint64_t handler);
  // Ends subscription `event_id` of `event`; unknown ids are ignored.
  void unlisten(std::string_view event, std::uint64_t event_id);

  // A page load starts: the old page's subscriptions and queue are gone.
  void load_started();

  // Answers the scripts to run now for this emission (none when it was queued or dropped).
  [[nodiscard]] std::vector<std::string> emit(std::string_view event,
                                              const nlohmann::json& payload);

  [[nodiscard]] std::size_t queued() const { return queue_.size(); }
  [[nodiscard]] std::size_t subscriptions() const { return subscriptions_.size(); }

 private:
  struct Subscription {
    std::string event;
    std::uint64_t handler;
    std::uint64_t id;
  };
  struct Emission {
    std::string event;
    nlohmann::json payload;
  };

  std::size_t queue_limit_;
  bool page_ = false;
  std::vector<Subscription> subscriptions_;
  std::deque<Emission> queue_;
  std::uint64_t next_id_ = 1;
};

}  // namespace rurored::shell
