#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "shell/tray/menu_plan.hpp"

namespace rurored::tray_testing {

// The steps replayed on plain elements, as the native menu replays them on widgets: a patch
// keeps the element in its place and takes the new one's fields (its submenu by its own steps).
inline void replay(shell::tray::Menu& menu, const std::vector<shell::tray::MenuStep>& steps) {
  using Kind = shell::tray::MenuStep::Kind;
  for (const auto& step : steps) {
    const auto at = menu.begin() + static_cast<std::ptrdiff_t>(step.place);
    switch (step.kind) {
      case Kind::patch: {
        ASSERT_LT(step.place, menu.size());
        ASSERT_EQ(*at, *step.was) << "a patch starts from the element at its place";
        ASSERT_FALSE(*step.was == *step.now) << "a patch only where something changed";
        shell::tray::Menu children = std::move(at->elements);
        replay(children, step.inner);
        *at = *step.now;
        EXPECT_EQ(children, step.now->elements);
        break;
      }
      case Kind::replace:
        ASSERT_LT(step.place, menu.size());
        *at = *step.now;
        break;
      case Kind::insert:
        ASSERT_LE(step.place, menu.size());
        menu.insert(at, *step.now);
        break;
      case Kind::remove:
        ASSERT_LT(step.place, menu.size());
        menu.erase(at);
        break;
    }
  }
}

}  // namespace rurored::tray_testing
