#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rurored::shell {

// Script texts that call the page's bridge. Every argument is written as JSON (ASCII-only, so
// no character can end the script early), never pasted in as raw text.

// window.__ruroredIpcSettle(id, ok, value): the answer to a command sent as a script message.
[[nodiscard]] std::string settle_script(std::uint64_t id, bool ok, const nlohmann::json& value);

// window.__ruroredIpcDispatch(handler, {event, id, payload}): one event to one subscription.
[[nodiscard]] std::string dispatch_script(std::uint64_t handler, std::string_view event,
                                          std::uint64_t event_id, const nlohmann::json& payload);

}  // namespace rurored::shell
