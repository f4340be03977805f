#include "shell/tray/native_menu.hpp"

namespace rurored::shell::tray {
namespace {

// Per widget: what a selection reports. Freed with the widget's signal connection.
struct ItemData {
  const MenuEvents* events;
  std::string id;
  bool checked = false;
  gulong handler = 0;
};

void on_activate(GtkMenuItem* widget, gpointer user_data) {
  auto* data = static_cast<ItemData*>(user_data);
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    // The toolkit has flipped the mark already; the model decides it, until a new menu comes.
    g_signal_handler_block(widget, data->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), data->checked);
    g_signal_handler_unblock(widget, data->handler);
  }
  if (data->events->on_select) data->events->on_select(data->id);
}

void free_data(gpointer user_data, GClosure*) {
  delete static_cast<ItemData*>(user_data);
}

void fill(GtkMenuShell* shell, const Menu& model, const MenuEvents& events, NativeMenu& out);

GtkWidget* make(const Element& element, const MenuEvents& events, NativeMenu& out) {
  GtkWidget* widget = nullptr;
  switch (element.kind) {
    case Element::Kind::separator:
      return gtk_separator_menu_item_new();
    case Element::Kind::submenu: {
      widget = gtk_menu_item_new_with_label(element.label.c_str());
      GtkWidget* inner = gtk_menu_new();
      fill(GTK_MENU_SHELL(inner), element.elements, events, out);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), inner);
      gtk_widget_set_sensitive(widget, element.enabled);
      return widget;
    }
    case Element::Kind::check:
      widget = gtk_check_menu_item_new_with_label(element.label.c_str());
      // Before the handler exists: setting the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), element.checked);
      break;
    case Element::Kind::item:
      widget = gtk_menu_item_new_with_label(element.label.c_str());
      break;
  }
  gtk_widget_set_sensitive(widget, element.enabled);
  auto* data = new ItemData{.events = &events, .id = element.id, .checked = element.checked};
  data->handler = g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), data,
                                        free_data, GConnectFlags{});
  if (out.secondary == nullptr && !events.secondary_id.empty() &&
      element.kind == Element::Kind::item && element.id == events.secondary_id) {
    out.secondary = widget;
  }
  return widget;
}

void fill(GtkMenuShell* shell, const Menu& model, const MenuEvents& events, NativeMenu& out) {
  for (const auto& element : model) gtk_menu_shell_append(shell, make(element, events, out));
}

}  // namespace

NativeMenu build_native_menu(const Menu& model, const MenuEvents& events) {
  NativeMenu out;
  GtkWidget* menu = gtk_menu_new();
  out.menu.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  fill(GTK_MENU_SHELL(menu), model, events, out);
  gtk_widget_show_all(menu);
  return out;
}

}  // namespace rurored::shell::tray
