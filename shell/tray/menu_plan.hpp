#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/tray/menu.hpp"

namespace rurored::shell::tray {

// One change to a shell (the menu or a submenu), at a place counted in the shell as it stands
// when the steps before it have been applied.
struct MenuStep {
  enum class Kind {
    patch,    // the widget at `place` shows `now` instead of `was` (same kind)
    replace,  // the widget at `place` goes; a new one shows `now`
    insert,   // a new widget for `now` comes in at `place`
    remove,   // the widget at `place` goes
  };

  Kind kind = Kind::patch;
  std::size_t place = 0;
  const Element* was = nullptr;  // patch
  const Element* now = nullptr;  // patch, replace, insert
  std::vector<MenuStep> inner;   // patch of a submenu: its elements' steps
};

// What bringing the menu `base` to `menu` changes: only elements that differ have a step. The
// plan keeps both menus alive, since its steps point into them.
struct MenuPlan {
  std::shared_ptr<const Menu> base;
  std::shared_ptr<const Menu> menu;
  std::vector<MenuStep> steps;
};

// Works out the steps from `base` (none: an empty menu) to `menu`; pure, any thread. Elements
// that keep their kind and id keep their widgets. Where many elements of a submenu trade places,
// widgets keep their places and show the element now there instead: a widget added or removed
// makes the exported menu announce a new layout, which its host then reads whole, while a label,
// state or check costs one property.
[[nodiscard]] MenuPlan plan_menu(std::shared_ptr<const Menu> base,
                                 std::shared_ptr<const Menu> menu);

// Plans each menu from the one planned before it, from any thread, so that the main thread
// only applies the steps. The first plan starts from no menu; a menu equal to the one before is
// planned as that one, with no steps.
class MenuPlanner {
 public:
  [[nodiscard]] MenuPlan plan(Menu menu);

 private:
  std::mutex mutex_;
  std::shared_ptr<const Menu> last_;
};

}  // namespace rurored::shell::tray
