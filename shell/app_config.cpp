/*
 * Looks up windows and plugin settings in the application's configuration, and refuses window
 * declarations that ask for more than the window honours. Lookups answer pointers or references
 * into the configuration instead of copies, so their results hold only while it lives unchanged. A
 * missing window is a null pointer, a missing plugin a null JSON value.
 */
#include "shell/app_config.hpp"

namespace rurored::shell {

const WindowConfig* AppConfig::window(std::string_view label) const {
  // The first declaration wins when two share a label. Adding to `windows` may move its elements
  // and invalidate the pointer.
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

const nlohmann::json& plugin_settings(const nlohmann::json& plugins, std::string_view name) {
  // Static, so that the reference returned for a missing plugin outlives the call.
  static const nlohmann::json none;
  // Anything but an object, null included, counts as holding no plugins.
  if (!plugins.is_object()) return none;
  const auto it = plugins.find(name);
  return it == plugins.end() ? none : *it;
}

const nlohmann::json& AppConfig::plugin(std::string_view name) const {
  return plugin_settings(plugins, name);
}

std::expected<void, std::string> check_window_supported(const WindowConfig& window) {
  // A default declaration is the yardstick, so a new default in WindowConfig also changes what is
  // refused here. Writing out a default passes: `closable` set to true is fine, false is refused.
  const WindowConfig d;
  const WindowConfig& w = window;
  // The window honours the label, the page, the title, the size, `resizable`, `visible`,
  // `skip_taskbar`, the background colour and `create`; every other setting keeps its default.
  const std::pair<std::string_view, bool> changed[] = {
      {"x", w.x != d.x},
      {"y", w.y != d.y},
      {"min_width", w.min_width != d.min_width},
      {"min_height", w.min_height != d.min_height},
      {"max_width", w.max_width != d.max_width},
      {"max_height", w.max_height != d.max_height},
      {"decorations", w.decorations != d.decorations},
      {"focus", w.focus != d.focus},
      {"center", w.center != d.center},
      {"shadow", w.shadow != d.shadow},
      {"drag_drop_enabled", w.drag_drop_enabled != d.drag_drop_enabled},
      {"maximizable", w.maximizable != d.maximizable},
      {"minimizable", w.minimizable != d.minimizable},
      {"closable", w.closable != d.closable},
      {"focusable", w.focusable != d.focusable},
      {"allow_link_preview", w.allow_link_preview != d.allow_link_preview},
      {"general_autofill_enabled", w.general_autofill_enabled != d.general_autofill_enabled},
      {"fullscreen", w.fullscreen != d.fullscreen},
      {"transparent", w.transparent != d.transparent},
      {"maximized", w.maximized != d.maximized},
      {"always_on_bottom", w.always_on_bottom != d.always_on_bottom},
      {"always_on_top", w.always_on_top != d.always_on_top},
      {"visible_on_all_workspaces", w.visible_on_all_workspaces != d.visible_on_all_workspaces},
      {"content_protected", w.content_protected != d.content_protected},
      {"hidden_title", w.hidden_title != d.hidden_title},
      {"incognito", w.incognito != d.incognito},
      {"zoom_hotkeys_enabled", w.zoom_hotkeys_enabled != d.zoom_hotkeys_enabled},
      {"browser_extensions_enabled", w.browser_extensions_enabled != d.browser_extensions_enabled},
      {"use_https_scheme", w.use_https_scheme != d.use_https_scheme},
      {"javascript_disabled", w.javascript_disabled != d.javascript_disabled},
      {"user_agent", w.user_agent != d.user_agent},
  };
  // Stops at the first difference in table order: a window that sets both `x` and `fullscreen` is
  // told about `x` only.
  for (const auto& [setting, differs] : changed) {
    if (differs) {
      return std::unexpected("window " + w.label + ": the setting " + std::string(setting) +
                             " is not supported");
    }
  }
  return {};
}

}  // namespace rurored::shell
