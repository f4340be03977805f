#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu_replay.hpp"
#include "shell/tray/icon.hpp"
#include "shell/tray/menu_plan.hpp"

namespace rurored::tray_testing {

// Records what the tray asks of its icon. Lives in the registry; the test keeps a pointer.
class FakeIcon final : public rurored::shell::tray::Icon {
 public:
  explicit FakeIcon(rurored::shell::tray::IconOptions made) : options(std::move(made)) {
    menu = this->options.menu;
    shown_ = std::make_shared<const rurored::shell::tray::Menu>(menu);
    image = this->options.image;
    title = this->options.title;
  }
  std::expected<void, std::string> set_menu(const rurored::shell::tray::MenuPlan& plan) override {
    calls.push_back("menu");
    if (menu_failure) return std::unexpected(*menu_failure);
    // The steps are replayed as the native menu applies them; a plan from another menu than the
    // one on show is planned again from it, as there.
    if (plan.base == shown_) {
      replay(menu, plan.steps);
    } else {
      replay(menu, rurored::shell::tray::plan_menu(shown_, plan.menu).steps);
    }
    shown_ = plan.menu;
    return {};
  }
  std::expected<void, std::string> set_image(std::size_t index) override {
    calls.push_back("image");
    image = index;
    return {};
  }
  std::expected<void, std::string> set_title(std::string_view t) override {
    calls.push_back("title");
    title = std::string(t);
    return {};
  }

  rurored::shell::tray::IconOptions options;
  rurored::shell::tray::Menu menu;
  std::size_t image = 0;
  std::string title;
  std::vector<std::string> calls;
  std::optional<std::string> menu_failure;

 private:
  std::shared_ptr<const rurored::shell::tray::Menu> shown_;  // the model `menu` was brought to
};

}  // namespace rurored::tray_testing
