#include "shell/tray/native_menu.hpp"

#include <string_view>
#include <utility>

#include "base/utf8.hpp"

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

// The text of a label that reads mnemonics and shows `label`: each underscore doubled. The
// exported menu takes such a text as it is; from a plain label it makes the same text by
// compiling a pattern for every label it is handed, a quarter of what it spends on a relabel.
// The toolkit takes the text up to its first NUL byte, which a name may hold: each shows as
// U+FFFD, so that the rest of the label, an address say, still shows.
std::string mnemonic_text(std::string_view label) {
  std::string out;
  out.reserve(label.size() + 8);
  for (const char c : label) {
    if (c == '\0') {
      out.append(utf8::REPLACEMENT);
      continue;
    }
    if (c == '_') out.push_back('_');
    out.push_back(c);
  }
  return out;
}

NativeNode make(const Element& element, const MenuEvents& events) {
  NativeNode node;
  switch (element.kind) {
    case Element::Kind::separator:
      node.widget = gtk_separator_menu_item_new();
      return node;
    case Element::Kind::submenu: {
      node.widget = gtk_menu_item_new_with_mnemonic(mnemonic_text(element.label).c_str());
      GtkWidget* inner = gtk_menu_new();
      node.children = fill(GTK_MENU_SHELL(inner), element.elements, events);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(node.widget), inner);
      gtk_widget_set_sensitive(node.widget, element.enabled);
      return node;
    }
    case Element::Kind::check:
      node.widget = gtk_check_menu_item_new_with_mnemonic(mnemonic_text(element.label).c_str());
      // Before the handler exists: setting the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(node.widget), element.checked);
      break;
    case Element::Kind::item:
      node.widget = gtk_menu_item_new_with_mnemonic(mnemonic_text(element.label).c_str());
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

GtkWidget* find_secondary(const NativeMenu& menu, const MenuEvents& events) {
  if (events.secondary_id.empty()) return nullptr;
  for (std::size_t i = 0; i < menu.model->size(); ++i) {
    const auto& element = (*menu.model)[i];
    if (element.kind == Element::Kind::item && element.id == events.secondary_id) {
      return menu.nodes[i].widget;
    }
  }
  return nullptr;
}

void apply(GtkMenuShell* shell, std::vector<NativeNode>& nodes, const std::vector<MenuStep>& steps,
           const MenuEvents& events);

// Straight on the item's label: the exported menu follows that label, and the item would
// announce its own copy of the change besides, which the exported menu reads again.
void set_label(GtkWidget* widget, const std::string& label) {
  const std::string text = mnemonic_text(label);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (GTK_IS_LABEL(child)) {
    gtk_label_set_label(GTK_LABEL(child), text.c_str());
  } else {
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget), text.c_str());
  }
}

// Brings one element's widget from `was` to `now`, which stays in it.
void patch(NativeNode& node, const MenuStep& step, const MenuEvents& events) {
  const Element& was = *step.was;
  const Element& now = *step.now;
  if (now.kind == Element::Kind::separator) return;
  if (node.data != nullptr && was.id != now.id) node.data->id = now.id;
  if (was.label != now.label) set_label(node.widget, now.label);
  if (was.enabled != now.enabled) gtk_widget_set_sensitive(node.widget, now.enabled);
  if (now.kind == Element::Kind::submenu) {
    GtkWidget* inner = gtk_menu_item_get_submenu(GTK_MENU_ITEM(node.widget));
    apply(GTK_MENU_SHELL(inner), node.children, step.inner, events);
    return;
  }
  if (now.kind == Element::Kind::check && was.checked != now.checked) {
    node.data->checked = now.checked;
    g_signal_handler_block(node.widget, node.data->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(node.widget), now.checked);
    g_signal_handler_unblock(node.widget, node.data->handler);
  }
}

NativeNode insert(GtkMenuShell* shell, const Element& element, std::size_t place,
                  const MenuEvents& events) {
  NativeNode node = make(element, events);
  gtk_widget_show_all(node.widget);
  gtk_menu_shell_insert(shell, node.widget, static_cast<gint>(place));
  return node;
}

// Only the widgets the steps name are touched; the others are not visited.
void apply(GtkMenuShell* shell, std::vector<NativeNode>& nodes, const std::vector<MenuStep>& steps,
           const MenuEvents& events) {
  for (const auto& step : steps) {
    const auto at = nodes.begin() + static_cast<std::ptrdiff_t>(step.place);
    switch (step.kind) {
      case MenuStep::Kind::patch:
        patch(*at, step, events);
        break;
      case MenuStep::Kind::replace:
        gtk_widget_destroy(at->widget);
        *at = insert(shell, *step.now, step.place, events);
        break;
      case MenuStep::Kind::insert:
        nodes.insert(at, insert(shell, *step.now, step.place, events));
        break;
      case MenuStep::Kind::remove:
        gtk_widget_destroy(at->widget);
        nodes.erase(at);
        break;
    }
  }
}

}  // namespace

NativeMenu build_native_menu(const Menu& model, const MenuEvents& events) {
  return build_native_menu(std::make_shared<const Menu>(model), events);
}

NativeMenu build_native_menu(std::shared_ptr<const Menu> model, const MenuEvents& events) {
  NativeMenu out;
  GtkWidget* menu = gtk_menu_new();
  out.menu.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  out.nodes = fill(GTK_MENU_SHELL(menu), *model, events);
  out.model = std::move(model);
  out.secondary = find_secondary(out, events);
  gtk_widget_show_all(menu);
  return out;
}

bool update_native_menu(NativeMenu& menu, const MenuPlan& plan, const MenuEvents& events) {
  if (!menu.menu) return false;
  if (plan.base != menu.model) {
    // Planned from another menu than the one on show (a plan overtaken on its way here).
    return update_native_menu(menu, plan_menu(menu.model, plan.menu), events);
  }
  apply(GTK_MENU_SHELL(menu.menu.get()), menu.nodes, plan.steps, events);
  menu.model = plan.menu;
  menu.secondary = find_secondary(menu, events);
  return true;
}

bool update_native_menu(NativeMenu& menu, const Menu& model, const MenuEvents& events) {
  if (!menu.menu) return false;
  return update_native_menu(menu, plan_menu(menu.model, std::make_shared<const Menu>(model)),
                            events);
}

}  // namespace rurored::shell::tray
