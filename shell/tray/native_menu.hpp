#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "shell/tray/menu.hpp"

namespace rurored::shell::tray {

struct WidgetUnref {
  void operator()(GtkWidget* widget) const { g_object_unref(widget); }
};
using WidgetPtr = std::unique_ptr<GtkWidget, WidgetUnref>;

// What a native menu reports, on the main thread.
struct MenuEvents {
  std::function<void(std::string_view id)> on_select;
  std::string secondary_id;  // the item a secondary activation selects
};

// A GtkMenu built from a menu model, with the element that carries the secondary activation.
struct NativeMenu {
  WidgetPtr menu;
  GtkWidget* secondary = nullptr;  // the item of `secondary_id`, owned by `menu`
};

// Builds the GtkMenu of `model`. A check item keeps showing the model's state when selected (the
// toolkit would flip it by itself); building fires no selection. `events` must outlive the menu.
[[nodiscard]] NativeMenu build_native_menu(const Menu& model, const MenuEvents& events);

}  // namespace rurored::shell::tray
