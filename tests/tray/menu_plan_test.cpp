#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menu_replay.hpp"
#include "shell/tray/menu_plan.hpp"

namespace rurored {
namespace {

using namespace shell::tray;
using tray_testing::replay;

struct Counts {
  std::size_t patched = 0;     // widgets that stay and show something else
  std::size_t structural = 0;  // widgets added, removed or replaced: the layout changes
  friend bool operator==(const Counts&, const Counts&) = default;
};

void count(const std::vector<MenuStep>& steps, Counts& out) {
  for (const auto& step : steps) {
    if (step.kind != MenuStep::Kind::patch) {
      ++out.structural;
    } else if (step.now->kind == Element::Kind::submenu) {
      if (step.was->label != step.now->label || step.was->enabled != step.now->enabled) {
        ++out.patched;
      }
      count(step.inner, out);
    } else {
      ++out.patched;
    }
  }
}

// "d<n>" devices as the exit-node submenu lists them: online ones first, "(offline)" ones off.
Menu exit_nodes(std::size_t count, const std::vector<std::size_t>& offline) {
  Menu online_part{check_item("exit:", "None", true, true), separator()};
  Menu offline_part;
  for (std::size_t n = 0; n < count; ++n) {
    const std::string name = "d" + std::to_string(n);
    const bool off = std::find(offline.begin(), offline.end(), n) != offline.end();
    (off ? offline_part : online_part)
        .push_back(check_item("exit:" + name, off ? name + " (offline)" : name, !off, false));
  }
  online_part.insert(online_part.end(), offline_part.begin(), offline_part.end());
  return online_part;
}

Menu peers(std::vector<std::string> names) {
  Menu out;
  for (const auto& name : names) out.push_back(item("copy:" + name, "\u25CF " + name));
  return out;
}

Menu many_peers(std::size_t count, std::size_t first = 0) {
  std::vector<std::string> names;
  for (std::size_t n = first; n < first + count; ++n) names.push_back("p" + std::to_string(n));
  return peers(names);
}

Menu top(Menu peer_items, Menu exits, std::string action = "disconnect") {
  return {item("status", "Ruroreded", false),
          separator(),
          item(action, action == "disconnect" ? "Disconnect" : "Rurored"),
          submenu("peers", "Peers", true, std::move(peer_items)),
          submenu("exitnodes", "Exit node", true, std::move(exits)),
          separator(),
          item("open", "Open"),
          item("quit", "Quit")};
}

std::vector<std::size_t> every(std::size_t step, std::size_t count, std::size_t from = 0) {
  std::vector<std::size_t> out;
  for (std::size_t n = from; n < count; n += step) out.push_back(n);
  return out;
}

struct Case {
  const char* name;
  Menu from;
  Menu to;
  Counts want;
};

const Case kCases[] = {
    // Nothing to do, nothing visited on the main thread.
    {.name = "same",
     .from = top(peers({"a"}), exit_nodes(3, {})),
     .to = top(peers({"a"}), exit_nodes(3, {})),
     .want = {}},
    // The action item changes its id: its widget stays and shows the other item.
    {.name = "action_changes",
     .from = top(peers({"a"}), exit_nodes(3, {})),
     .to = top(peers({"a"}), exit_nodes(3, {}), "rurored"),
     .want = {.patched = 1}},
    // A hundredth of 2,000 exit nodes go offline and move to the end: no widget comes or goes,
    // so the exported menu keeps its layout; the places that show another node are patched.
    {.name = "exit_nodes_trade_places",
     .from = top(peers({"a"}), exit_nodes(2000, {})),
     .to = top(peers({"a"}), exit_nodes(2000, every(100, 2000, 50))),
     .want = {.patched = 1950}},
    // Going offline near the end moves few: few patches, still no layout change.
    {.name = "exit_nodes_near_the_end_trade_places",
     .from = top(peers({"a"}), exit_nodes(2000, {})),
     .to = top(peers({"a"}), exit_nodes(2000, {1990, 1995})),
     .want = {.patched = 10}},
    // One device more at the front of 2,000: one widget in, none of the others touched.
    {.name = "one_in_at_the_front",
     .from = top(many_peers(2000, 1), exit_nodes(1, {})),
     .to = top(many_peers(2001, 0), exit_nodes(1, {})),
     .want = {.structural = 1}},
    // One gone from the middle of 2,000: one widget out.
    {.name = "one_gone",
     .from = top(peers({"a", "b", "c"}), exit_nodes(1, {})),
     .to = top(peers({"a", "c"}), exit_nodes(1, {})),
     .want = {.structural = 1}},
    {.name = "from_nothing", .from = {}, .to = top(peers({"a"}), {}), .want = {.structural = 8}},
    {.name = "to_nothing", .from = top(peers({"a"}), {}), .to = {}, .want = {.structural = 8}},
    {.name = "kind_changes",
     .from = {item("x", "X"), separator()},
     .to = {check_item("x", "X", true, true), separator()},
     .want = {.structural = 1}},
};

class MenuPlanCase : public testing::TestWithParam<Case> {};

TEST_P(MenuPlanCase, StepsLeadFromTheMenuOnShowToTheNewOneTouchingOnlyWhatChanged) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name);
  const MenuPlan plan =
      plan_menu(std::make_shared<const Menu>(c.from), std::make_shared<const Menu>(c.to));
  Menu shown = c.from;
  replay(shown, plan.steps);
  EXPECT_EQ(shown, c.to);
  Counts counts;
  count(plan.steps, counts);
  EXPECT_EQ(counts.patched, c.want.patched);
  EXPECT_EQ(counts.structural, c.want.structural);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuPlanCase, testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MenuPlanner, PlansEachMenuFromTheOnePlannedBefore) {
  MenuPlanner planner;
  const MenuPlan first = planner.plan(top(peers({"a"}), {}));
  EXPECT_EQ(first.base, nullptr);
  const MenuPlan second = planner.plan(top(peers({"a", "b"}), {}));
  EXPECT_EQ(second.base, first.menu);
  Menu shown = *first.menu;
  replay(shown, second.steps);
  EXPECT_EQ(shown, *second.menu);
}

// Most changes of the daemon's state leave the menu as it is: such a plan has no steps and ends at
// the menu on show, so the main thread neither applies nor plans anything for it.
TEST(MenuPlanner, PlansAMenuLikeTheOneBeforeAsThatOne) {
  MenuPlanner planner;
  const MenuPlan first = planner.plan(top(many_peers(3), exit_nodes(3, {})));
  const MenuPlan same = planner.plan(top(many_peers(3), exit_nodes(3, {})));
  EXPECT_TRUE(same.steps.empty());
  EXPECT_EQ(same.base, first.menu);
  EXPECT_EQ(same.menu, first.menu);
  const MenuPlan changed = planner.plan(top(many_peers(3), exit_nodes(3, {1})));
  EXPECT_EQ(changed.base, first.menu);
  Menu shown = *first.menu;
  replay(shown, changed.steps);
  EXPECT_EQ(shown, top(many_peers(3), exit_nodes(3, {1})));
}

}  // namespace
}  // namespace rurored
