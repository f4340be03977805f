#include "shell/tray/native_menu.hpp"

#include <algorithm>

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
  if (node.data != nullptr && was.id != now.id) node.data->id = now.id;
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

// How far ahead `match` looks for an element that stays, past insertions and removals.
constexpr std::size_t LOOKAHEAD = 8;

// Past two elements that differ at places `i` and `j`: how many new elements come before the next
// one that stays, or how many old ones go before it; neither when none is within reach.
struct Step {
  std::size_t inserted = 0;
  std::size_t removed = 0;
};
Step next_match(const Menu& old, const Menu& model, std::size_t i, std::size_t j) {
  for (std::size_t d = 1; d <= LOOKAHEAD; ++d) {
    if (j + d < model.size() && same_item(old[i], model[j + d])) return {.inserted = d};
    if (i + d < old.size() && same_item(old[i + d], model[j])) return {.removed = d};
  }
  return {};
}

// The widgets that matching by id would add and remove: elements that stay are found within a
// few places of where they were.
std::size_t widgets_matching_adds_and_removes(const Menu& old, const Menu& model) {
  std::size_t changes = 0, i = 0, j = 0;
  while (i < old.size() && j < model.size()) {
    if (same_item(old[i], model[j])) {
      ++i, ++j;
      continue;
    }
    auto [inserted, removed] = next_match(old, model, i, j);
    if (inserted) {
      changes += inserted, j += inserted;
    } else if (removed) {
      changes += removed, i += removed;
    } else {
      changes += 2, ++i, ++j;
    }
  }
  return changes + (old.size() - i) + (model.size() - j);
}

// Whether the widget at a place can show another element there: same kind, and a submenu only
// its own (its children are brought along by id).
bool reusable(const Element& was, const Element& now) {
  return was.kind == now.kind && (now.kind != Element::Kind::submenu || was.id == now.id);
}

// The slots whose element differs, when each place keeps its widget.
std::size_t places_changed(const Menu& old, const Menu& model) {
  std::size_t changed = 0;
  for (std::size_t s = 0; s < std::min(old.size(), model.size()); ++s) {
    if (!(old[s] == model[s])) ++changed;
  }
  return changed;
}

// A widget added to or removed from a shell costs the exported menu a walk over all of that
// shell's items (the toolkit's D-Bus layer looks the child's place up in a fresh list of them);
// a changed label, state or check costs one property. Reusing widgets in place is chosen when
// the walks would cost more than the properties.
bool reuse_in_place(const Menu& old, const Menu& model) {
  const std::size_t walk = 1 + std::max(old.size(), model.size()) / 16;
  const std::size_t ends =
      old.size() > model.size() ? old.size() - model.size() : model.size() - old.size();
  const std::size_t by_id = widgets_matching_adds_and_removes(old, model);
  if (by_id <= ends) return false;  // nothing but what comes or goes
  return places_changed(old, model) + ends * walk < by_id * walk;
}

// Brings a shell from `old` to `model` keeping each place's widget where it can: the widget at a
// place shows the element now there (label, state, check and the id a selection delivers); only
// a place whose kind changes, and places past the end of the shorter menu, get new widgets or
// lose theirs. Peers that trade places touch labels only, never the shell's list of children.
void sync_in_place(GtkMenuShell* shell, std::vector<NativeNode>& nodes, const Menu& old,
                   const Menu& model, const MenuEvents& events) {
  const std::size_t kept = std::min(old.size(), model.size());
  for (std::size_t s = 0; s < kept; ++s) {
    if (reusable(old[s], model[s])) {
      patch(nodes[s], old[s], model[s], events);
      continue;
    }
    gtk_widget_destroy(nodes[s].widget);
    nodes[s] = make(model[s], events);
    gtk_widget_show_all(nodes[s].widget);
    gtk_menu_shell_insert(shell, nodes[s].widget, static_cast<gint>(s));
  }
  // From the end backwards: the toolkit's list is shortest to walk that way.
  while (nodes.size() > model.size()) {
    gtk_widget_destroy(nodes.back().widget);
    nodes.pop_back();
  }
  for (std::size_t s = kept; s < model.size(); ++s) {
    nodes.push_back(make(model[s], events));
    gtk_widget_show_all(nodes.back().widget);
    gtk_menu_shell_append(shell, nodes.back().widget);
  }
}

// Brings a shell from `old` to `model`: elements that stay (found within a few places of where
// they were) keep their widgets and are patched, the others are inserted or removed. One peer
// more or less, or a changed action item, touches one or two widgets. When many elements trade
// places (peers going offline move to the end), widgets stay in their places instead.
void sync(GtkMenuShell* shell, std::vector<NativeNode>& nodes, const Menu& old, const Menu& model,
          const MenuEvents& events) {
  if (reuse_in_place(old, model)) {
    sync_in_place(shell, nodes, old, model, events);
    return;
  }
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
    auto [inserted, removed] = next_match(old, model, i, j);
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
