#include "shell/tray/menu_plan.hpp"

#include <algorithm>
#include <utility>

namespace rurored::shell::tray {
namespace {

using Steps = std::vector<MenuStep>;

MenuStep step(MenuStep::Kind kind, std::size_t place, const Element* now = nullptr) {
  MenuStep out;
  out.kind = kind;
  out.place = place;
  out.now = now;
  return out;
}

// Whether an element can stay in its widget: same kind and, but for separators, same id.
bool same_item(const Element& a, const Element& b) {
  return a.kind == b.kind && (a.kind == Element::Kind::separator || a.id == b.id);
}

// How far ahead matching looks for an element that stays, past insertions and removals.
constexpr std::size_t LOOKAHEAD = 8;

// Past two elements that differ at places `i` and `j`: how many new elements come before the next
// one that stays, or how many old ones go before it; neither when none is within reach.
struct Skip {
  std::size_t inserted = 0;
  std::size_t removed = 0;
};
Skip next_match(const Menu& old, const Menu& model, std::size_t i, std::size_t j) {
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

// The places whose element differs, when each place keeps its widget.
std::size_t places_changed(const Menu& old, const Menu& model) {
  std::size_t changed = 0;
  for (std::size_t s = 0; s < std::min(old.size(), model.size()); ++s) {
    if (!(old[s] == model[s])) ++changed;
  }
  return changed;
}

std::size_t elements_in(const Menu& menu) {
  std::size_t count = menu.size();
  for (const auto& element : menu) count += elements_in(element.elements);
  return count;
}

// Costs in changed properties. A widget added to or removed from a shell costs a walk over that
// shell's items (the toolkit's D-Bus layer looks the child's place up in a fresh list of them),
// and any such change makes the exported menu announce a new layout, which its host reads whole:
// every element of the whole menu, `whole`. Widgets keep their places where that costs less.
bool reuse_in_place(const Menu& old, const Menu& model, std::size_t whole) {
  const std::size_t walk = 1 + std::max(old.size(), model.size()) / 16;
  const std::size_t ends =
      old.size() > model.size() ? old.size() - model.size() : model.size() - old.size();
  const std::size_t by_id = widgets_matching_adds_and_removes(old, model);
  if (by_id <= ends) return false;  // nothing but what comes or goes
  const std::size_t in_place = places_changed(old, model) + ends * walk + (ends > 0 ? whole : 0);
  return in_place < by_id * walk + whole;
}

void plan_shell(const Menu& old, const Menu& model, std::size_t whole, Steps& out);

// The step for an element that keeps its widget at `place`, if it changed at all.
void patch(std::size_t place, const Element& was, const Element& now, std::size_t whole,
           Steps& out) {
  if (was == now) return;
  MenuStep patched = step(MenuStep::Kind::patch, place, &now);
  patched.was = &was;
  if (now.kind == Element::Kind::submenu) {
    plan_shell(was.elements, now.elements, whole, patched.inner);
  }
  out.push_back(std::move(patched));
}

// Each place keeps its widget where it can: the widget at a place shows the element now there
// (label, state, check and the id a selection delivers); only a place whose kind changes, and
// places past the end of the shorter menu, get new widgets or lose theirs.
void plan_in_place(const Menu& old, const Menu& model, std::size_t whole, Steps& out) {
  const std::size_t kept = std::min(old.size(), model.size());
  for (std::size_t s = 0; s < kept; ++s) {
    if (reusable(old[s], model[s])) {
      patch(s, old[s], model[s], whole, out);
    } else {
      out.push_back(step(MenuStep::Kind::replace, s, &model[s]));
    }
  }
  // From the end backwards: the toolkit's list is shortest to walk that way.
  for (std::size_t s = old.size(); s > model.size(); --s) {
    out.push_back(step(MenuStep::Kind::remove, s - 1));
  }
  for (std::size_t s = kept; s < model.size(); ++s) {
    out.push_back(step(MenuStep::Kind::insert, s, &model[s]));
  }
}

// Elements that stay (found within a few places of where they were) keep their widgets; the
// others are inserted or removed. The place of each step is `j`: the new elements before it are
// all in place by then, and the old ones not yet reached follow.
void plan_by_id(const Menu& old, const Menu& model, std::size_t whole, Steps& out) {
  std::size_t i = 0, j = 0;
  const auto insert = [&] {
    out.push_back(step(MenuStep::Kind::insert, j, &model[j]));
    ++j;
  };
  const auto remove = [&] {
    out.push_back(step(MenuStep::Kind::remove, j));
    ++i;
  };
  while (i < old.size() && j < model.size()) {
    if (same_item(old[i], model[j])) {
      patch(j, old[i], model[j], whole, out);
      ++i, ++j;
      continue;
    }
    auto [inserted, removed] = next_match(old, model, i, j);
    if (inserted) {
      while (inserted--) insert();
    } else if (removed) {
      while (removed--) remove();
    } else {
      out.push_back(step(MenuStep::Kind::replace, j, &model[j]));
      ++i, ++j;
    }
  }
  while (i < old.size()) remove();
  while (j < model.size()) insert();
}

void plan_shell(const Menu& old, const Menu& model, std::size_t whole, Steps& out) {
  if (old == model) return;
  if (reuse_in_place(old, model, whole)) {
    plan_in_place(old, model, whole, out);
  } else {
    plan_by_id(old, model, whole, out);
  }
}

}  // namespace

MenuPlan plan_menu(std::shared_ptr<const Menu> base, std::shared_ptr<const Menu> menu) {
  MenuPlan plan;
  plan.base = std::move(base);
  plan.menu = std::move(menu);
  static const Menu nothing;
  const Menu& from = plan.base ? *plan.base : nothing;
  plan_shell(from, *plan.menu, elements_in(*plan.menu), plan.steps);
  return plan;
}

MenuPlan MenuPlanner::plan(Menu menu) {
  auto next = std::make_shared<const Menu>(std::move(menu));
  std::shared_ptr<const Menu> base;
  {
    std::lock_guard lock(mutex_);
    // A menu like the one before keeps that one as its own: the menu on show is then already at
    // the plan's end, and the main thread has nothing to apply or plan again.
    if (last_ && *last_ == *next) return MenuPlan{.base = last_, .menu = last_, .steps = {}};
    base = std::exchange(last_, next);
  }
  return plan_menu(std::move(base), std::move(next));
}

}  // namespace rurored::shell::tray
