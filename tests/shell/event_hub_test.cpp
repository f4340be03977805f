#include "shell/event_hub.hpp"

#include <set>

#include <gtest/gtest.h>

#include "shell/page_scripts.hpp"
#include "shell/text_edit.hpp"

namespace rurored::shell {
namespace {

JsonText text(std::string made) {
  return JsonText(std::move(made));
}

TEST(EventHub, WithoutAPageEmissionsAreDropped) {
  EventHub hub;
  for (int i = 0; i < 100; ++i)
    EXPECT_TRUE(hub.emit("status-changed", text(std::to_string(i))).empty());
  EXPECT_EQ(hub.queued(), 0u);
}

TEST(EventHub, QueueIsBoundedAndKeepsTheNewest) {
  EventHub hub(3);
  hub.load_started();
  for (int i = 0; i < 10; ++i) (void)hub.emit("status-changed", text(std::to_string(i)));
  EXPECT_EQ(hub.queued(), 3u);
  auto listened = hub.listen("status-changed", 1);
  ASSERT_EQ(listened.dispatches.size(), 3u);
  const auto& oldest = listened.dispatches[0];
  EXPECT_EQ(oldest.handler, 1u);
  EXPECT_EQ(oldest.event, "status-changed");
  EXPECT_EQ(oldest.event_id, listened.event_id);
  EXPECT_EQ(*oldest.payload.text, "7");
  EXPECT_EQ(hub.queued(), 0u);
}

TEST(EventHub, QueuedEmissionsGoToTheirOwnEventOnly) {
  EventHub hub;
  hub.load_started();
  (void)hub.emit("navigate", text("\"about\""));
  EXPECT_TRUE(hub.listen("status-changed", 1).dispatches.empty());
  EXPECT_EQ(hub.listen("navigate", 2).dispatches.size(), 1u);
}

TEST(EventHub, EverySubscriptionOfTheEventGetsTheEmission) {
  EventHub hub;
  hub.load_started();
  auto first = hub.listen("status-changed", 1);
  auto second = hub.listen("status-changed", 2);
  (void)hub.listen("navigate", 3);
  const auto payload = text(R"({"a":1})");
  auto dispatches = hub.emit("status-changed", payload);
  ASSERT_EQ(dispatches.size(), 2u);
  EXPECT_EQ(dispatches[0].handler, 1u);
  EXPECT_EQ(dispatches[0].event_id, first.event_id);
  EXPECT_EQ(dispatches[1].handler, 2u);
  EXPECT_EQ(dispatches[1].event_id, second.event_id);
  // The emitted text itself, shared: not a copy, not read and written again.
  EXPECT_EQ(dispatches[0].payload.text, payload.text);
  EXPECT_EQ(dispatches[1].payload.text, payload.text);
}

TEST(EventHub, UnlistenEndsOnlyThatSubscription) {
  EventHub hub;
  hub.load_started();
  auto first = hub.listen("status-changed", 1);
  (void)hub.listen("status-changed", 2);
  hub.unlisten("navigate", first.event_id);  // wrong event: kept
  EXPECT_EQ(hub.subscriptions(), 2u);
  hub.unlisten("status-changed", first.event_id);
  EXPECT_EQ(hub.emit("status-changed", text("1")).size(), 1u);
}

// The first show of a hidden window asks for the page; an emission made before its load starts
// (the tray's "navigate" to About) reaches it.
TEST(EventHub, EmissionsAfterALoadIsAskedForWaitForThatPage) {
  EventHub hub;
  hub.load_requested();
  (void)hub.emit("navigate", text("\"about\""));
  hub.load_started();
  auto listened = hub.listen("navigate", 1);
  ASSERT_EQ(listened.dispatches.size(), 1u);
  EXPECT_EQ(listened.dispatches[0].event_id, listened.event_id);
  EXPECT_EQ(*listened.dispatches[0].payload.text, "\"about\"");
}

TEST(EventHub, ANewLoadDropsSubscriptionsAndQueue) {
  EventHub hub;
  hub.load_started();
  (void)hub.listen("status-changed", 1);
  (void)hub.emit("navigate", text("\"about\""));
  hub.load_started();
  EXPECT_EQ(hub.subscriptions(), 0u);
  EXPECT_EQ(hub.queued(), 0u);
}

// A page whose web process was ended hears nothing more; the next show asks for a new page, and
// the tray's "navigate" to About waits for that one as after a hidden start.
TEST(EventHub, AnEndedPageDropsEverythingUntilTheNextLoadIsAskedFor) {
  EventHub hub;
  hub.load_started();
  (void)hub.listen("status-changed", 1);
  (void)hub.emit("navigate", text("\"about\""));
  hub.page_ended();
  EXPECT_EQ(hub.subscriptions(), 0u);
  EXPECT_EQ(hub.queued(), 0u);
  EXPECT_TRUE(hub.emit("status-changed", text("2")).empty());
  EXPECT_EQ(hub.queued(), 0u);

  hub.load_requested();
  (void)hub.emit("navigate", text("\"about\""));
  hub.load_started();
  auto listened = hub.listen("navigate", 3);
  ASSERT_EQ(listened.dispatches.size(), 1u);
  EXPECT_EQ(listened.dispatches[0].event_id, listened.event_id);
  EXPECT_EQ(*listened.dispatches[0].payload.text, "\"about\"");
}

// A text sent with its edit from an earlier one.
JsonText edited(const JsonText& earlier, std::string made) {
  auto edit = std::make_shared<const TextEdit>(TextEdit{
      .base = earlier.text, .runs = {-1, static_cast<std::int64_t>(made.size())}, .literal = made});
  return JsonText(std::make_shared<const std::string>(std::move(made)), std::move(edit));
}

// The page is sent an edit only when it holds the edit's base as the event's last text; every
// other delivery goes whole, so what the page rebuilds is always the emitted text.
TEST(EventHub, AnEditGoesOnlyToAPageHoldingItsBase) {
  EventHub hub;
  hub.load_started();
  (void)hub.listen("status-changed", 1);
  const auto first = text("1");
  const auto second = edited(first, "2");
  const auto third = edited(second, "3");

  // The page has no text of the event yet.
  auto whole = hub.emit("status-changed", second);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].edit, nullptr);
  EXPECT_EQ(whole[0].payload.text, second.text);

  auto as_edit = hub.emit("status-changed", third);
  ASSERT_EQ(as_edit.size(), 1u);
  EXPECT_EQ(as_edit[0].edit, third.edit);

  // A delivery that could not be made: the page still holds the text before it.
  const auto fourth = edited(third, "4");
  hub.forget("status-changed");
  EXPECT_EQ(hub.emit("status-changed", fourth)[0].edit, nullptr);

  // A new page holds nothing; another event's text is no base.
  hub.load_started();
  (void)hub.listen("status-changed", 2);
  (void)hub.listen("navigate", 3);
  EXPECT_EQ(hub.emit("navigate", fourth)[0].edit, nullptr);
  EXPECT_EQ(hub.emit("status-changed", edited(fourth, "5"))[0].edit, nullptr);
}

TEST(EventHub, CountsItsPageSubscriptionsWithTheListeners) {
  EventListeners listeners;
  auto first = std::make_unique<EventHub>(EVENT_QUEUE_LIMIT, &listeners);
  EventHub second(EVENT_QUEUE_LIMIT, &listeners);
  first->load_started();
  second.load_started();
  EXPECT_FALSE(listeners.any("status-changed"));
  const auto a = first->listen("status-changed", 1).event_id;
  (void)first->listen("navigate", 2);
  (void)second.listen("status-changed", 3);
  EXPECT_TRUE(listeners.any("status-changed"));
  first->unlisten("status-changed", a);
  first->unlisten("status-changed", a);  // once only
  EXPECT_TRUE(listeners.any("status-changed"));
  second.page_ended();
  EXPECT_FALSE(listeners.any("status-changed"));
  EXPECT_TRUE(listeners.any("navigate"));
  first->load_started();  // a reload drops the old page's subscriptions
  EXPECT_FALSE(listeners.any("navigate"));
  (void)first->listen("navigate", 4);
  first.reset();  // so does the window going
  EXPECT_FALSE(listeners.any("navigate"));
}

// Large texts, each differing from the one before in one object.
std::shared_ptr<const std::string> status_text(int version) {
  std::string made = "[";
  for (int n = 0; n < 4000; ++n)
    made += R"({"peer":)" + std::to_string(n) + R"(,"seen":)" +
            std::to_string(n == 7 ? version : 0) + "},";
  return std::make_shared<const std::string>(made + "{}]");
}

// The producer works an edit out only while a page listens. Whatever it decided before a page
// subscribed, or before the page was loaded again, the page gets a whole text first, then edits.
TEST(EventHub, EditsAreWorkedOutOnlyWhileAPageListens) {
  EventListeners listeners;
  EventHub hub(EVENT_QUEUE_LIMIT, &listeners);
  TextEdits edits;
  int version = 0;
  const auto produce = [&] {
    auto made = status_text(++version);
    auto edit = edits.next(made, listeners.any("status-changed"));
    return JsonText(std::move(made), std::move(edit));
  };
  // The edit the page is sent, if any.
  const auto delivered = [&](const JsonText& payload) -> std::shared_ptr<const TextEdit> {
    auto dispatches = hub.emit("status-changed", payload);
    EXPECT_EQ(dispatches.size(), 1u);
    return dispatches.empty() ? nullptr : dispatches[0].edit;
  };

  EXPECT_EQ(produce().edit, nullptr);
  EXPECT_EQ(produce().edit, nullptr);
  hub.load_requested();
  hub.load_started();
  const auto before = produce();  // checked before the page subscribes, delivered after
  EXPECT_EQ(before.edit, nullptr);
  (void)hub.listen("status-changed", 1);
  EXPECT_EQ(delivered(before), nullptr);
  const auto edited_one = produce();
  ASSERT_NE(edited_one.edit, nullptr);
  EXPECT_EQ(edited_one.edit->base, before.text);
  EXPECT_EQ(delivered(edited_one), edited_one.edit);

  // Worked out for the old page, delivered to a new one that holds nothing yet.
  const auto across_reload = produce();
  ASSERT_NE(across_reload.edit, nullptr);
  hub.load_started();
  (void)hub.listen("status-changed", 2);
  EXPECT_EQ(delivered(across_reload), nullptr);
  const auto after_reload = produce();
  EXPECT_EQ(delivered(after_reload), after_reload.edit);

  // The web process ended: nobody listens, nothing is worked out.
  hub.page_ended();
  EXPECT_FALSE(listeners.any("status-changed"));
  EXPECT_EQ(produce().edit, nullptr);
}

// Two subscriptions of one event: the first delivery makes the page hold the new text, so the
// second, whose edit starts from the old one, goes whole.
TEST(EventHub, ASecondSubscriptionGetsTheWholeText) {
  EventHub hub;
  hub.load_started();
  (void)hub.listen("status-changed", 1);
  (void)hub.listen("status-changed", 2);
  const auto first = text("1");
  (void)hub.emit("status-changed", first);
  auto dispatches = hub.emit("status-changed", edited(first, "2"));
  ASSERT_EQ(dispatches.size(), 2u);
  EXPECT_NE(dispatches[0].edit, nullptr);
  EXPECT_EQ(dispatches[1].edit, nullptr);
}

// A text above the hub's size goes by number: the page fetches it once, keeps it as no base, and
// the hub holds it only until it is fetched, a newer one pushes it out or the page goes.
TEST(EventHub, AHugeTextIsFetchedOnceAndIsNoBase) {
  EventHub hub(EVENT_QUEUE_LIMIT, nullptr, /*fetch_above=*/4);
  hub.load_started();
  (void)hub.listen("status-changed", 1);
  const auto small = text("[1]");
  (void)hub.emit("status-changed", small);
  const auto huge = edited(small, "[1,2,3]");

  auto fetched = hub.emit("status-changed", huge);
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].edit, nullptr);
  EXPECT_EQ(*fetched[0].payload.text, "");
  ASSERT_NE(fetched[0].text_id, 0u);
  // The very text, shared, once.
  EXPECT_EQ(hub.take_text(fetched[0].text_id), huge.text);
  EXPECT_EQ(hub.take_text(fetched[0].text_id), nullptr);
  EXPECT_EQ(hub.take_text(fetched[0].text_id + 1), nullptr);

  // The next text goes whole, though its edit starts from the huge one.
  auto after = hub.emit("status-changed", edited(huge, "[4]"));
  EXPECT_EQ(after[0].edit, nullptr);
  EXPECT_EQ(after[0].text_id, 0u);
  EXPECT_EQ(*after[0].payload.text, "[4]");
}

TEST(EventHub, UnfetchedHugeTextsAreBoundedAndGoWithThePage) {
  EventHub hub(EVENT_QUEUE_LIMIT, nullptr, /*fetch_above=*/4);
  hub.load_started();
  (void)hub.listen("status-changed", 1);
  std::vector<std::uint64_t> ids;
  std::vector<std::weak_ptr<const std::string>> texts;
  for (int n = 0; n < static_cast<int>(FETCHED_TEXT_LIMIT) + 2; ++n) {
    const auto huge = text("[" + std::to_string(n) + ",0,0]");
    texts.push_back(huge.text);
    ids.push_back(hub.emit("status-changed", huge)[0].text_id);
  }
  // Each number is its own; only the newest are kept, the older are let go.
  EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_TRUE(texts[0].expired());
  EXPECT_TRUE(texts[1].expired());
  EXPECT_EQ(hub.take_text(ids[0]), nullptr);
  EXPECT_EQ(*hub.take_text(ids[2]), "[2,0,0]");

  // Queued for a page that has not subscribed, a huge text is given a number when it goes.
  hub.load_requested();
  hub.load_started();
  EXPECT_TRUE(texts[3].expired());
  const auto queued = text("[9,9,9]");
  EXPECT_TRUE(hub.emit("status-changed", queued).empty());
  auto listened = hub.listen("status-changed", 2);
  ASSERT_EQ(listened.dispatches.size(), 1u);
  EXPECT_EQ(hub.take_text(listened.dispatches[0].text_id), queued.text);

  const auto last = text("[5,5,5]");
  const auto id = hub.emit("status-changed", last)[0].text_id;
  hub.page_ended();
  EXPECT_EQ(hub.take_text(id), nullptr);
}

struct ScriptCase {
  std::string name;
  std::string script;
  std::string want;
};

const ScriptCase kScriptCases[] = {
    // Quotes, a script end tag and line separators stay inside the JSON string.
    {.name = "settle_escapes_text",
     .script = settle_script(1, true, "</script>\"\u2028"),
     .want = "window.__ruroredIpcSettle && "
             R"(window.__ruroredIpcSettle(1, true, "</script>\"\u2028");)"},
    {.name = "settle_ok",
     .script = settle_script(3, true, nlohmann::json{{"k", nullptr}}),
     .want = R"(window.__ruroredIpcSettle && window.__ruroredIpcSettle(3, true, {"k":null});)"},
    {.name = "settle_error",
     .script = settle_script(4, false, "Command x not found"),
     .want = "window.__ruroredIpcSettle && "
             R"(window.__ruroredIpcSettle(4, false, "Command x not found");)"},
};

class PageScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(PageScript, EncodesEveryArgumentAsJson) {
  SCOPED_TRACE(GetParam().name);
  EXPECT_EQ(GetParam().script, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Table, PageScript, ::testing::ValuesIn(kScriptCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace rurored::shell
