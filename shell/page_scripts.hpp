#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/json_text.hpp"

namespace rurored::shell {

// How the shell calls the page's bridge. Every argument is written as JSON (ASCII-only, so no
// character can end the script early) or handed over as an argument, never pasted in as raw text.

// window.__ruroredIpcSettle(id, ok, value): the answer to a command sent as a script message.
[[nodiscard]] std::string settle_script(std::uint64_t id, bool ok, const nlohmann::json& value);

// One event to one subscription of the page.
struct Dispatch {
  std::uint64_t handler;
  std::string event;
  std::uint64_t event_id;
  JsonText payload;
  // When set, the page holds the edit's base as this event's last text and is sent the edit in
  // place of the whole text.
  std::shared_ptr<const TextEdit> edit{};
  // When not 0, the payload is empty and the page fetches the text by this number.
  std::uint64_t text_id = 0;
};

// The body of the function that delivers a `Dispatch`, called with the arguments `handler`,
// `event`, `id` (numbers and text), `payload` (the JSON text, which the page parses, or an
// edit's literal), `runs` (the edit's runs as a JSON array, empty for a whole text) and `text`
// (the number to fetch the text by, 0 when it is the payload): the payload is never compiled as
// script source, and the body is the same for every event.
inline constexpr std::string_view DISPATCH_FUNCTION =
    "if (window.__ruroredIpcDispatch) window.__ruroredIpcDispatch(handler, event, id, payload, "
    "runs, text);";

// The `payload` and `runs` a `Dispatch` is called with: the edit's literal and its runs as
// "[from,count,...]" (WebKit hands a function no arrays but as text), or the whole text and "".
struct DispatchTexts {
  const std::string& payload;  // lives as long as the `Dispatch`
  std::string runs;
};
[[nodiscard]] DispatchTexts dispatch_texts(const Dispatch& delivery);

}  // namespace rurored::shell
