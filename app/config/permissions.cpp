/*
 * Holds the command lists of the core families and the plugins as constant tables, and turns the
 * part the page may use into resolved permissions. The entry "core" lists names of family sets
 * instead of commands, so resolving takes two steps: from "core" to each family, then from the
 * family to its commands. Only default sets reached from "core" are granted; the other lists are
 * there for callers of catalogues() to read. Nothing here changes at run time.
 */
#include "app/config/permissions.hpp"

#include <array>
#include <string>

#include "app/config/app_config.hpp"

namespace rurored::config {
namespace {

using namespace std::string_view_literals;

// The families the core default set names, in its order.
constexpr std::array kCoreDefault = {
    "core:path:default"sv,      "core:event:default"sv, "core:window:default"sv,
    "core:webview:default"sv,   "core:app:default"sv,   "core:image:default"sv,
    "core:resources:default"sv, "core:menu:default"sv,  "core:tray:default"sv,
};

// Each family's default set: read-only queries and the calls the page's own widgets need.
constexpr std::array kApp = {
    "bundle_type"sv,       "identifier"sv,      "name"sv,
    "register_listener"sv, "remove_listener"sv, "supports_multiple_windows"sv,
    "version"sv,           "shell_version"sv,
};
constexpr std::array kEvent = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
// Names such as "new" and "set_icon" occur in more than one family. They stay apart because
// page_permissions puts the family into each key, giving "plugin:image|new" and "plugin:menu|new".
constexpr std::array kImage = {"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
constexpr std::array kMenu = {
    "append"sv,
    "create_default"sv,
    "get"sv,
    "insert"sv,
    "is_checked"sv,
    "is_enabled"sv,
    "items"sv,
    "new"sv,
    "popup"sv,
    "prepend"sv,
    "remove"sv,
    "remove_at"sv,
    "set_accelerator"sv,
    "set_as_app_menu"sv,
    "set_as_help_menu_for_nsapp"sv,
    "set_as_window_menu"sv,
    "set_as_windows_menu_for_nsapp"sv,
    "set_checked"sv,
    "set_enabled"sv,
    "set_icon"sv,
    "set_text"sv,
    "text"sv,
};
constexpr std::array kPath = {"basename"sv, "dirname"sv,   "extname"sv, "is_absolute"sv,
                              "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array kResources = {"close"sv};
constexpr std::array kTray = {
    "get_by_id"sv,
    "new"sv,
    "remove_by_id"sv,
    "set_icon"sv,
    "set_icon_as_template"sv,
    "set_icon_with_as_template"sv,
    "set_menu"sv,
    "set_show_menu_on_left_click"sv,
    "set_temp_dir_path"sv,
    "set_title"sv,
    "set_tooltip"sv,
    "set_visible"sv,
};
constexpr std::array kWebview = {"get_all_webviews"sv, "internal_toggle_devtools"sv,
                                 "webview_position"sv, "webview_size"sv};
// Being in this list is what grants a command, whatever its name suggests:
// "internal_toggle_maximize" is allowed here, while "maximize" stands in kWindowOther and is not.
constexpr std::array kWindow = {
    "activity_name"sv,
    "available_monitors"sv,
    "current_monitor"sv,
    "cursor_position"sv,
    "get_all_windows"sv,
    "inner_position"sv,
    "inner_size"sv,
    "internal_toggle_maximize"sv,
    "is_always_on_top"sv,
    "is_closable"sv,
    "is_decorated"sv,
    "is_enabled"sv,
    "is_focused"sv,
    "is_fullscreen"sv,
    "is_maximizable"sv,
    "is_maximized"sv,
    "is_minimizable"sv,
    "is_minimized"sv,
    "is_resizable"sv,
    "is_visible"sv,
    "monitor_from_point"sv,
    "outer_position"sv,
    "outer_size"sv,
    "primary_monitor"sv,
    "scale_factor"sv,
    "scene_identifier"sv,
    "theme"sv,
    "title"sv,
};

// Commands of the granted families left out of their default sets (changing windows, ending the
// application), and the plugins' commands: the grant names none of them.
constexpr std::array kAppOther = {"app_hide"sv,
                                  "app_show"sv,
                                  "exit"sv,
                                  "restart"sv,
                                  "default_window_icon"sv,
                                  "set_app_theme"sv,
                                  "set_dock_visibility"sv,
                                  "fetch_data_store_identifiers"sv,
                                  "remove_data_store"sv};
// Moving a name from here to kWindow would grant it to the page, since page_permissions reads
// default sets alone.
constexpr std::array kWindowOther = {
    "create"sv,       "destroy"sv,  "close"sv,    "show"sv,     "hide"sv,      "center"sv,
    "set_position"sv, "set_size"sv, "maximize"sv, "minimize"sv, "set_focus"sv, "start_dragging"sv};
constexpr std::array kWebviewOther = {"create_webview"sv, "webview_close"sv,    "webview_show"sv,
                                      "webview_hide"sv,   "set_webview_zoom"sv, "print"sv};
// The plugins' commands stand in their catalogues as default sets, yet the page gets none of them:
// kCoreDefault names no plugin, so page_permissions never reaches these entries.
constexpr std::array kAutostart = {"enable"sv, "disable"sv, "is_enabled"sv};
constexpr std::array kClipboard = {"read_text"sv,   "write_text"sv, "read_image"sv,
                                   "write_image"sv, "write_html"sv, "clear"sv};
constexpr std::array kNotification = {"is_permission_granted"sv, "request_permission"sv,
                                      "notify"sv};
constexpr std::array kOpener = {"open_url"sv, "open_path"sv, "reveal_item_in_dir"sv};
constexpr std::array kUpdater = {"check"sv, "download"sv, "install"sv, "download_and_install"sv};
// The type is written out because an empty initializer leaves nothing to deduce the element type
// and size from.
constexpr std::array<std::string_view, 0> kNone{};

// The entries hold spans over the arrays above, not copies, so those arrays must have static
// storage. A family named in kCoreDefault needs an entry here whose key is that name without
// ":default".
constexpr std::array kCatalogues = {
    Catalogue{.key = "autostart", .default_set = kAutostart, .other_commands = kNone},
    Catalogue{.key = "clipboard-manager", .default_set = kClipboard, .other_commands = kNone},
    Catalogue{.key = "core", .default_set = kCoreDefault, .other_commands = kNone},
    Catalogue{.key = "core:app", .default_set = kApp, .other_commands = kAppOther},
    Catalogue{.key = "core:event", .default_set = kEvent, .other_commands = kNone},
    Catalogue{.key = "core:image", .default_set = kImage, .other_commands = kNone},
    Catalogue{.key = "core:menu", .default_set = kMenu, .other_commands = kNone},
    Catalogue{.key = "core:path", .default_set = kPath, .other_commands = kNone},
    Catalogue{.key = "core:resources", .default_set = kResources, .other_commands = kNone},
    Catalogue{.key = "core:tray", .default_set = kTray, .other_commands = kNone},
    Catalogue{.key = "core:webview", .default_set = kWebview, .other_commands = kWebviewOther},
    Catalogue{.key = "core:window", .default_set = kWindow, .other_commands = kWindowOther},
    Catalogue{.key = "notification", .default_set = kNotification, .other_commands = kNone},
    Catalogue{.key = "opener", .default_set = kOpener, .other_commands = kNone},
    Catalogue{.key = "updater", .default_set = kUpdater, .other_commands = kNone},
};

// A linear search by exact key, giving null for an unknown one. The pointer leads into the
// constant table and stays valid for the whole run.
const Catalogue* find(std::string_view key) {
  for (const auto& c : kCatalogues) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

}  // namespace

std::span<const Catalogue> catalogues() {
  return kCatalogues;
}

// Builds the result afresh on each call by walking the core default set. Both lookups dereference
// what find returns without a test, so "core" and each family it names must be in kCatalogues.
shell::ResolvedPermissions page_permissions() {
  // One value copied into every entry below, so all allowed commands share the same conditions.
  // The label comes from MAIN_WINDOW, the constant the window's own configuration uses, which
  // keeps the two equal.
  const shell::Grant grant{
      .local = true, .windows = {std::string(MAIN_WINDOW)}, .webviews = {}, .scope = std::nullopt};
  shell::ResolvedPermissions resolved;
  // The grant names the core default set; each family set allows its commands one by one.
  for (const auto set : find("core")->default_set) {
    // Cuts the ending by length without comparing it, so each name in kCoreDefault must end in
    // ":default". For "core:window:default", 19 characters less 8 leave "core:window", the
    // catalogue key.
    const auto family_key = set.substr(0, set.size() - std::string_view(":default").size());
    // Drops the five characters of "core:", so "core:window" becomes "window", the form used in
    // the permission key.
    const auto family = family_key.substr(std::string_view("core:").size());
    for (const auto command : find(family_key)->default_set) {
      // For the family "window" and the command "title" the key is "plugin:window|title". The
      // entry is assigned a list of one grant, not appended to, so a command listed twice in a
      // family would still have a single grant.
      resolved.allowed["plugin:" + std::string(family) + "|" + std::string(command)] = {grant};
    }
  }
  return resolved;
}

}  // namespace rurored::config
