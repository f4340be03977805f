#include "shell/page_scripts.hpp"

namespace rurored::shell {
namespace {

std::string encode(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string settle_script(std::uint64_t id, bool ok, const nlohmann::json& value) {
  return "window.__ruroredIpcSettle && window.__ruroredIpcSettle(" + encode(id) + ", " +
         encode(ok) + ", " + encode(value) + ");";
}

std::string dispatch_script(std::uint64_t handler, std::string_view event, std::uint64_t event_id,
                            const nlohmann::json& payload) {
  nlohmann::json record = {{"event", event}, {"id", event_id}, {"payload", payload}};
  return "window.__ruroredIpcDispatch && window.__ruroredIpcDispatch(" + encode(handler) + ", " +
         encode(record) + ");";
}

}  // namespace rurored::shell
