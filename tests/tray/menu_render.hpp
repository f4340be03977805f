#pragma once

#include <string>
#include <vector>

#include "shell/tray/menu.hpp"

namespace rurored::tray_testing {

// A menu as lines of text, one per element, submenus indented: "id | label" with "(off)" for a
// disabled element and "[x]"/"[ ]" for check items; "---" for separators.
inline void render(const rurored::shell::tray::Menu& menu, const std::string& indent,
                   std::vector<std::string>& out) {
  using Kind = rurored::shell::tray::Element::Kind;
  for (const auto& e : menu) {
    if (e.kind == Kind::separator) {
      out.push_back(indent + "---");
      continue;
    }
    std::string line = indent;
    if (e.kind == Kind::check) line += e.checked ? "[x] " : "[ ] ";
    line += e.id + " | " + e.label;
    if (!e.enabled) line += " (off)";
    if (e.kind == Kind::submenu) line += " >";
    out.push_back(line);
    if (e.kind == Kind::submenu) render(e.elements, indent + "  ", out);
  }
}

inline std::vector<std::string> render(const rurored::shell::tray::Menu& menu) {
  std::vector<std::string> out;
  render(menu, "", out);
  return out;
}

}  // namespace rurored::tray_testing
