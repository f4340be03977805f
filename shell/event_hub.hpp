#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/event_listeners.hpp"
#include "shell/page_scripts.hpp"
#include "shell/text_edit.hpp"

namespace rurored::shell {

// Emissions kept for a page that has not subscribed yet.
inline constexpr std::size_t EVENT_QUEUE_LIMIT = 32;
// Texts above this size, which only a daemon sending huge texts makes, are not handed to the page
// in its call: WebKit keeps a copy of a call's arguments. The page fetches them instead.
inline constexpr std::size_t FETCHED_TEXT_SIZE = TEXT_EDIT_MAX_SIZE;
// Fetched texts kept for a page that has not fetched them yet; the oldest goes first.
inline constexpr std::size_t FETCHED_TEXT_LIMIT = 2;

// The event subscriptions of one page and the emissions waiting for it. Not thread-safe: the
// shell keeps one per webview and touches it on the main thread only.
//
// An emission goes to every subscription of its event. While a page is loaded, loading or asked
// for but has not yet subscribed to the event, it is queued (at most `queue_limit`, the oldest
// dropped first) and goes to the first subscription of that event. With no page at all it is
// dropped, since a page that loads later asks for the current state itself.
//
// It keeps the text each event last went to the page with: an emission whose edit starts from
// that text goes as the edit. Deliveries reach the page in the order they are made, so the page
// holds the same text.
//
// A text above `fetch_above` goes as a number the page fetches it by (`take_text`), and is no
// base of an edit: the page keeps no such text, so the next delivery of the event goes whole.
//
// Given `listeners`, it counts its subscriptions there as they come and go.
class EventHub {
 public:
  explicit EventHub(std::size_t queue_limit = EVENT_QUEUE_LIMIT,
                    EventListeners* listeners = nullptr,
                    std::size_t fetch_above = FETCHED_TEXT_SIZE)
      : queue_limit_(queue_limit), listeners_(listeners), fetch_above_(fetch_above) {}
  ~EventHub() { drop_subscriptions(); }
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  struct Listened {
    std::uint64_t event_id;
    std::vector<Dispatch> dispatches;  // the queued emissions of the event, for this handler
  };
  // Subscribes page handler `handler` to `event`.
  [[nodiscard]] Listened listen(std::string event, std::uint64_t handler);
  // Ends subscription `event_id` of `event`; unknown ids are ignored.
  void unlisten(std::string_view event, std::uint64_t event_id);

  // The window asks for a page: emissions from now on wait for it, also before its load starts.
  void load_requested();
  // A page load starts: the old page's subscriptions and queue are gone; what was emitted since
  // the load was asked for stays queued for the new page.
  void load_started();
  // The page is gone and none is asked for (its web process was ended): its subscriptions and
  // queue go, and emissions are dropped until a load is asked for again.
  void page_ended();

  // Answers the deliveries to make now for this emission (none when it was queued or dropped).
  [[nodiscard]] std::vector<Dispatch> emit(std::string_view event, const JsonText& payload);
  // A delivery of `event` could not be made: the next one goes whole.
  void forget(std::string_view event);
  // The text of delivery `text_id`, once: null for a number not given out, already taken, let go
  // for a newer one or from a page that is gone.
  [[nodiscard]] std::shared_ptr<const std::string> take_text(std::uint64_t text_id);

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
    JsonText payload;
  };

  void drop_subscriptions();
  Dispatch delivery(std::uint64_t handler, const std::string& event, std::uint64_t id,
                    JsonText payload);

  std::size_t queue_limit_;
  EventListeners* listeners_;
  std::size_t fetch_above_;
  bool page_ = false;
  bool requested_ = false;  // a load was asked for and has not started yet
  std::vector<Subscription> subscriptions_;
  std::deque<Emission> queue_;
  std::uint64_t next_id_ = 1;
  // Each event's text as the page last received it.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> delivered_;
  // The texts the page is to fetch, by number, oldest first.
  std::deque<std::pair<std::uint64_t, std::shared_ptr<const std::string>>> fetched_;
  std::uint64_t next_text_id_ = 1;
};

}  // namespace rurored::shell
