// A packaged window may set only what the window honours; any other setting away from its default
// is refused at start with a text naming it, rather than passing silently.
#include <gtest/gtest.h>

#include <functional>

#include "shell/app_config.hpp"

namespace rurored::shell {
namespace {

struct Case {
  std::string name;
  std::function<void(WindowConfig&)> change;
  std::string want_error = {};  // empty: accepted
};

const Case kCases[] = {
    {.name = "defaults", .change = [](WindowConfig&) {}},
    // What the packaged window sets: all honoured.
    {.name = "honoured_settings",
     .change =
         [](WindowConfig& w) {
           w.title = "Vevodivo Rurored";
           w.width = 360;
           w.height = 480;
           w.resizable = false;
           w.visible = false;
           w.skip_taskbar = true;
           w.background_color = Rgba{.red = 10, .green = 20, .blue = 16};
         }},
    {.name = "fullscreen",
     .change = [](WindowConfig& w) { w.fullscreen = true; },
     .want_error = "window main: the setting fullscreen is not supported"},
    {.name = "position",
     .change = [](WindowConfig& w) { w.x = 10; },
     .want_error = "window main: the setting x is not supported"},
    {.name = "user_agent",
     .change = [](WindowConfig& w) { w.user_agent = "x"; },
     .want_error = "window main: the setting user_agent is not supported"},
    // A default switched off counts as much as one switched on.
    {.name = "no_decorations",
     .change = [](WindowConfig& w) { w.decorations = false; },
     .want_error = "window main: the setting decorations is not supported"},
    {.name = "javascript_disabled",
     .change =
         [](WindowConfig& w) {
           w.label = "about";
           w.javascript_disabled = true;
         },
     .want_error = "window about: the setting javascript_disabled is not supported"},
};

class WindowCheck : public ::testing::TestWithParam<Case> {};

TEST_P(WindowCheck, Decides) {
  const auto& c = GetParam();
  WindowConfig window;
  c.change(window);
  auto supported = check_window_supported(window);
  if (c.want_error.empty()) {
    EXPECT_TRUE(supported.has_value()) << supported.error();
    return;
  }
  ASSERT_FALSE(supported.has_value());
  EXPECT_EQ(supported.error(), c.want_error);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowCheck, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace rurored::shell
