#include "shell/tray/native_menu.hpp"

namespace rurored::shell::tray {

// Per widget: what a selection reports. Freed with the widget's signal connection.
struct ItemData {
  const MenuEvents* events;
  std::string id;
  bool checked = false;
  gulong handler = 0;
};

namespace {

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

std::vector<NativeNode> fill(GtkMenuShell* shell, const Menu& model, const MenuEvents& events);

NativeNode make(const Element& element, const MenuEvents& events) {
  NativeNode node;
  switch (element.kind) {
    case Element::Kind::separator:
      node.widget = gtk_separator_menu_item_new();
      return node;
    case Element::Kind::submenu: {
      node.widget = gtk_menu_item_new_with_label(element.label.c_str());
      GtkWidget* inner = gtk_menu_new();
      node.children = fill(GTK_MENU_SHELL(inner), element.elements, events);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(node.widget), inner);
      gtk_widget_set_sensitive(node.widget, element.enabled);
      return node;
    }
    case Element::Kind::check:
      node.widget = gtk_check_menu_item_new_with_label(element.label.c_str());
      // Before the handler exists: setting the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(node.widget), element.checked);
      break;
    case Element::Kind::item:
      node.widget = gtk_menu_item_new_with_label(element.label.c_str());
      break;
  }
  gtk_widget_set_sensitive(node.widget, element.enabled);
  node.data = new ItemData{.events = &events, .id = element.id, .checked = element.checked};
  node.data->handler = g_signal_connect_data(node.widget, "activate", G_CALLBACK(on_activate),
                                             node.data, free_data, GConnectFlags{});
  return node;
}

std::vector<NativeNode> fill(GtkMenuShell* shell, const Menu& model, const MenuEvents& events) {
  std::vector<NativeNode> nodes;
  nodes.reserve(model.size());
  for (const auto& element : model) {
    nodes.push_back(make(element, events));
    gtk_menu_shell_append(shell, nodes.back().widget);
  }
  return nodes;
}

// Whether an element can stay in its widget: same kind and, but for separators, same id.
bool same_item(const Element& a, const Element& b) {
  return a.kind == b.kind && (a.kind == Element::Kind::separator || a.id == b.id);
}

GtkWidget* find_secondary(const NativeMenu& menu, const MenuEvents& events) {
  if (events.secondary_id.empty()) return nullptr;
  for (std::size_t i = 0; i < menu.model.size(); ++i) {
    const auto& element = menu.model[i];
    if (element.kind == Element::Kind::item && element.id == events.secondary_id) {
      return menu.nodes[i].widget;
    }
  }
  return nullptr;
}

void sync(GtkMenuShell* shell, std::vector<NativeNode>& nodes, const Menu& old, const Menu& model,
          const MenuEvents& events);

// Brings one element's widget from `was` to `now`, which may stay in it.
void patch(NativeNode& node, const Element& was, const Element& now, const MenuEvents& events) {
  if (now.kind == Element::Kind::separator) return;
  if (was.label != now.label) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(node.widget), now.label.c_str());
  }
  if (was.enabled != now.enabled) gtk_widget_set_sensitive(node.widget, now.enabled);
  if (now.kind == Element::Kind::submenu) {
    GtkWidget* inner = gtk_menu_item_get_submenu(GTK_MENU_ITEM(node.widget));
    sync(GTK_MENU_SHELL(inner), node.children, was.elements, now.elements, events);
    return;
  }
  if (now.kind == Element::Kind::check && was.checked != now.checked) {
    node.data->checked = now.checked;
    g_signal_handler_block(node.widget, node.data->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(node.widget), now.checked);
    g_signal_handler_unblock(node.widget, node.data->handler);
  }
}

// How far ahead `sync` looks for an element that stays, past insertions and removals.
constexpr std::size_t LOOKAHEAD = 8;

// Brings a shell from `old` to `model`: elements that stay (found within a few places of where
// they were) keep their widgets and are patched, the others are inserted or removed. One peer
// more or less, or a changed action item, touches one or two widgets.
void sync(GtkMenuShell* shell, std::vector<NativeNode>& nodes, const Menu& old, const Menu& model,
          const MenuEvents& events) {
  std::vector<NativeNode> out;
  out.reserve(model.size());
  std::size_t i = 0, j = 0;
  const auto insert = [&] {
    NativeNode node = make(model[j++], events);
    gtk_widget_show_all(node.widget);
    gtk_menu_shell_insert(shell, node.widget, static_cast<gint>(out.size()));
    out.push_back(std::move(node));
  };
  const auto remove = [&] { gtk_widget_destroy(nodes[i++].widget); };
  while (i < old.size() && j < model.size()) {
    if (same_item(old[i], model[j])) {
      patch(nodes[i], old[i], model[j], events);
      out.push_back(std::move(nodes[i++]));
      ++j;
      continue;
    }
    std::size_t inserted = 0, removed = 0;
    for (std::size_t d = 1; d <= LOOKAHEAD && !inserted && !removed; ++d) {
      if (j + d < model.size() && same_item(old[i], model[j + d]))
        inserted = d;
      else if (i + d < old.size() && same_item(old[i + d], model[j]))
        removed = d;
    }
    if (inserted) {
      while (inserted--) insert();
    } else if (removed) {
      while (removed--) remove();
    } else {
      remove();
      insert();
    }
  }
  while (i < old.size()) remove();
  while (j < model.size()) insert();
  nodes = std::move(out);
}

}  // namespace

NativeMenu build_native_menu(const Menu& model, const MenuEvents& events) {
  NativeMenu out;
  GtkWidget* menu = gtk_menu_new();
  out.menu.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  out.nodes = fill(GTK_MENU_SHELL(menu), model, events);
  out.model = model;
  out.secondary = find_secondary(out, events);
  gtk_widget_show_all(menu);
  return out;
}

bool update_native_menu(NativeMenu& menu, const Menu& model, const MenuEvents& events) {
  if (!menu.menu) return false;
  sync(GTK_MENU_SHELL(menu.menu.get()), menu.nodes, menu.model, model, events);
  menu.model = model;
  menu.secondary = find_secondary(menu, events);
  return true;
}

}  // namespace rurored::shell::tray
