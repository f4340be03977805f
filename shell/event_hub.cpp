/*
 * Hands emissions to a page's subscriptions and holds those that none took in a bounded queue,
 * which a later subscription to the event drains. Both paths build their dispatches in one method,
 * which remembers the last text per event to choose between an edit, the whole text and a number
 * to fetch. A load start or page end resets that memory along with the subscriptions.
 */
#include "shell/event_hub.hpp"

#include <algorithm>

namespace rurored::shell {

EventHub::Listened EventHub::listen(std::string event, std::uint64_t handler) {
  Listened listened{.event_id = next_id_++, .dispatches = {}};
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->event != event) {
      ++it;
      continue;
    }
    listened.dispatches.push_back(
        delivery(handler, event, listened.event_id, std::move(it->payload)));
    it = queue_.erase(it);
  }
  // Counted before the next line moves `event` away.
  if (listeners_) listeners_->add(event);
  subscriptions_.push_back({std::move(event), handler, listened.event_id});
  return listened;
}

void EventHub::unlisten(std::string_view event, std::uint64_t event_id) {
  auto it = std::ranges::find_if(
      subscriptions_, [&](const Subscription& s) { return s.id == event_id && s.event == event; });
  if (it == subscriptions_.end()) return;
  // Reached only for a subscription that was found, so the shared count stays in step.
  if (listeners_) listeners_->remove(event);
  subscriptions_.erase(it);
}

void EventHub::load_requested() {
  page_ = true;
  requested_ = true;
}

void EventHub::load_started() {
  drop_subscriptions();
  delivered_.clear();
  fetched_.clear();
  if (!requested_) queue_.clear();
  // One request covers one start: a second start without a new request clears the queue.
  requested_ = false;
  page_ = true;
}

void EventHub::page_ended() {
  drop_subscriptions();
  delivered_.clear();
  fetched_.clear();
  queue_.clear();
  requested_ = false;
  page_ = false;
}

std::vector<Dispatch> EventHub::emit(std::string_view event, const JsonText& payload) {
  std::vector<Dispatch> dispatches;
  for (const auto& s : subscriptions_) {
    if (s.event == event) dispatches.push_back(delivery(s.handler, s.event, s.id, payload));
  }
  // The zero test also keeps pop_front below from running on an empty queue.
  if (!dispatches.empty() || !page_ || queue_limit_ == 0) return dispatches;
  if (queue_.size() == queue_limit_) queue_.pop_front();
  queue_.push_back({std::string(event), payload});
  return dispatches;
}

void EventHub::forget(std::string_view event) {
  if (auto it = delivered_.find(event); it != delivered_.end()) delivered_.erase(it);
}

std::shared_ptr<const std::string> EventHub::take_text(std::uint64_t text_id) {
  auto it = std::ranges::find(fetched_, text_id, &decltype(fetched_)::value_type::first);
  if (it == fetched_.end()) return nullptr;
  auto text = std::move(it->second);
  fetched_.erase(it);
  return text;
}

void EventHub::drop_subscriptions() {
  if (listeners_) {
    for (const auto& s : subscriptions_) listeners_->remove(s.event);
  }
  subscriptions_.clear();
}

Dispatch EventHub::delivery(std::uint64_t handler, const std::string& event, std::uint64_t id,
                            JsonText payload) {
  auto& delivered = delivered_[event];
  if (payload.text->size() > fetch_above_) {
    delivered = nullptr;
    // With a limit of 2, a third unfetched text pushes out the first, whose number then answers
    // null.
    if (fetched_.size() == FETCHED_TEXT_LIMIT) fetched_.pop_front();
    const auto text_id = next_text_id_++;
    fetched_.emplace_back(text_id, payload.text);
    return Dispatch{handler, event,  id, JsonText(std::make_shared<const std::string>()),
                    nullptr, text_id};
  }
  // The base is compared by pointer, not by content, so an equal text held in another string goes
  // whole.
  auto edit = payload.edit && payload.edit->base == delivered ? payload.edit : nullptr;
  // Recorded before the payload is moved into the dispatch, so a further subscription to the same
  // event compares against this text.
  delivered = payload.text;
  return Dispatch{handler, event, id, std::move(payload), std::move(edit)};
}

}  // namespace rurored::shell
