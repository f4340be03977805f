#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgba_image.hpp"
#include "shell/tray/menu.hpp"
#include "shell/tray/menu_plan.hpp"

namespace rurored::shell::tray {

// A system-tray icon with a native menu. Every call is made on the toolkit's main thread.
class Icon {
 public:
  virtual ~Icon() = default;

  // Brings the menu to `plan.menu` by the plan's steps, worked out before on any thread; on
  // failure the old menu stays.
  [[nodiscard]] virtual std::expected<void, std::string> set_menu(const MenuPlan& plan) = 0;
  // Shows the image `index` of those the icon was created with.
  [[nodiscard]] virtual std::expected<void, std::string> set_image(std::size_t index) = 0;
  // The text the tray host shows for the icon (its title, in tooltips and lists).
  [[nodiscard]] virtual std::expected<void, std::string> set_title(std::string_view title) = 0;
};

// What an icon is made of. The callbacks run on the main thread.
struct IconOptions {
  std::string id;
  std::vector<RgbaImage> images;  // every image the icon will show, written out once
  std::size_t image = 0;
  std::string title;
  Menu menu;
  // A menu element was selected; receives its id.
  std::function<void(std::string_view id)> on_select;
  // The plain item that the host's secondary activation (a middle click on the icon) selects;
  // the indicator delivers it as a selection of that item, so it must be in the menu.
  std::string secondary_id;
};

}  // namespace rurored::shell::tray
