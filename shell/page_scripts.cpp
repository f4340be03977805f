/*
 * Builds the script text and call arguments that carry answers and events to the page.
 */
#include "shell/page_scripts.hpp"

namespace rurored::shell {
namespace {

std::string encode(const nlohmann::json& value) {
  // Compact and ASCII-only; invalid UTF-8 is replaced, where the default handler would throw.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string settle_script(std::uint64_t id, bool ok, const nlohmann::json& value) {
  return "window.__ruroredIpcSettle && window.__ruroredIpcSettle(" + encode(id) + ", " +
         encode(ok) + ", " + encode(value) + ");";
}

DispatchTexts dispatch_texts(const Dispatch& delivery) {
  if (!delivery.edit) return {.payload = *delivery.payload.text, .runs = {}};
  std::string runs = "[";
  for (const auto run : delivery.edit->runs) {
    // Anything beyond the opening bracket means a number precedes: 0, 5 gives "[0,5]".
    if (runs.size() > 1) runs.push_back(',');
    runs += std::to_string(run);
  }
  runs.push_back(']');
  return {.payload = delivery.edit->literal, .runs = std::move(runs)};
}

}  // namespace rurored::shell
