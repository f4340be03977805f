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

}  // namespace rurored::shell
