#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "shell/tray/menu.hpp"
#include "shell/tray/menu_plan.hpp"

namespace rurored::shell::tray {

struct WidgetUnref {
  void operator()(GtkWidget* widget) const { g_object_unref(widget); }
};
using WidgetPtr = std::unique_ptr<GtkWidget, WidgetUnref>;

// What a native menu reports, on the main thread.
struct MenuEvents {
  std::function<void(std::string_view id)> on_select;
  std::string secondary_id;  // the top-level item a secondary activation selects
};

struct ItemData;

// One element's widget, beside the model element it shows.
struct NativeNode {
  GtkWidget* widget = nullptr;  // owned by its menu
  ItemData* data = nullptr;     // plain and check items; owned by the widget
  std::vector<NativeNode> children;
};

// A GtkMenu built from a menu model, the model it shows, and the item that carries the
// secondary activation.
struct NativeMenu {
  WidgetPtr menu;
  std::shared_ptr<const Menu> model;
  std::vector<NativeNode> nodes;
  GtkWidget* secondary = nullptr;  // the top-level item of `secondary_id`, owned by `menu`
};

// Builds the GtkMenu of `model`. A check item keeps showing the model's state when selected (the
// toolkit would flip it by itself); building fires no selection. `events` must outlive the menu.
[[nodiscard]] NativeMenu build_native_menu(std::shared_ptr<const Menu> model,
                                           const MenuEvents& events);
[[nodiscard]] NativeMenu build_native_menu(const Menu& model, const MenuEvents& events);

// Brings a built menu to `plan.menu` by the plan's steps, touching only the widgets they name:
// the result shows what `build_native_menu` would make. A plan from another menu than the one on
// show is planned again here. False, with nothing done, for a menu never built.
[[nodiscard]] bool update_native_menu(NativeMenu& menu, const MenuPlan& plan,
                                      const MenuEvents& events);

// The same, planned here from the menu on show to `model`.
[[nodiscard]] bool update_native_menu(NativeMenu& menu, const Menu& model,
                                      const MenuEvents& events);

}  // namespace rurored::shell::tray
