#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

#include "shell/page_scripts.hpp"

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
