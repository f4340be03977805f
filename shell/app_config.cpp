#include "shell/app_config.hpp"

namespace rurored::shell {

const WindowConfig* AppConfig::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

const nlohmann::json& AppConfig::plugin(std::string_view name) const {
  static const nlohmann::json none;
  if (!plugins.is_object()) return none;
  const auto it = plugins.find(name);
  return it == plugins.end() ? none : *it;
}

}  // namespace rurored::shell
