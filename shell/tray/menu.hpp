#pragma once

#include <string>
#include <vector>

namespace rurored::shell::tray {

// One element of a tray menu. Plain data: menus are compared and built whole, never edited.
struct Element {
  enum class Kind { item, check, separator, submenu };

  Kind kind = Kind::item;
  std::string id;  // what a selection delivers; empty for separators
  std::string label;
  bool enabled = true;
  bool checked = false;           // check items only
  std::vector<Element> elements;  // submenus only

  friend bool operator==(const Element&, const Element&) = default;
};

using Menu = std::vector<Element>;

[[nodiscard]] inline Element item(std::string id, std::string label, bool enabled = true) {
  Element element;
  element.id = std::move(id);
  element.label = std::move(label);
  element.enabled = enabled;
  return element;
}

[[nodiscard]] inline Element check_item(std::string id, std::string label, bool enabled,
                                        bool checked) {
  Element element = item(std::move(id), std::move(label), enabled);
  element.kind = Element::Kind::check;
  element.checked = checked;
  return element;
}

[[nodiscard]] inline Element separator() {
  Element element;
  element.kind = Element::Kind::separator;
  return element;
}

[[nodiscard]] inline Element submenu(std::string id, std::string label, bool enabled,
                                     Menu elements) {
  Element element = item(std::move(id), std::move(label), enabled);
  element.kind = Element::Kind::submenu;
  element.elements = std::move(elements);
  return element;
}

}  // namespace rurored::shell::tray
