// The native menu against a real GTK on an X server of the test's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "base/bidi.hpp"
#include "shell/tray/native_menu.hpp"

namespace {

using namespace rurored::shell::tray;
using Lines = std::vector<std::string>;

// What the widgets show, one line each, with the id that selecting the element delivers:
// "[x] label = id", "label (off) = id", "---", submenus indented.
struct Reader {
  std::string selected;
  MenuEvents events{.on_select = [this](std::string_view id) { selected = std::string(id); }};

  void read(GtkWidget* shell, const std::string& indent, Lines& out) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* at = children; at != nullptr; at = at->next) {
      auto* widget = GTK_WIDGET(at->data);
      if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
        out.push_back(indent + "---");
        continue;
      }
      std::string line = indent;
      const bool check = GTK_IS_CHECK_MENU_ITEM(widget);
      if (check) {
        line += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) ? "[x] " : "[ ] ";
      }
      line += gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))));
      if (!gtk_widget_get_sensitive(widget)) line += " (off)";
      if (!gtk_widget_get_visible(widget)) line += " (hidden)";
      GtkWidget* inner = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget));
      if (inner != nullptr) {
        out.push_back(line + " >");
        read(inner, indent + "  ", out);
        continue;
      }
      // Selecting reports the id and leaves a check mark as it was.
      const bool before = check && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
      selected = "(none)";
      gtk_menu_item_activate(GTK_MENU_ITEM(widget));
      line += " = " + selected;
      if (check && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != before) {
        line += " (flipped)";
      }
      out.push_back(line);
    }
    g_list_free(children);
  }

  Lines read(const NativeMenu& menu) {
    Lines out;
    read(menu.menu.get(), "", out);
    return out;
  }
};

Menu peers(std::vector<std::string> names) {
  Menu out;
  for (const auto& name : names) out.push_back(item("copy:" + name, "● " + name));
  return out;
}

Menu top(Menu peer_items, std::string action = "disconnect", bool none_checked = true) {
  return {item("status", "Ruroreded", false),
          separator(),
          item(action, action == "disconnect" ? "Disconnect" : "Rurored"),
          submenu("peers", "Peers", true, std::move(peer_items)),
          submenu("exitnodes", "Exit node", true,
                  {check_item("exit:", "None", true, none_checked), separator(),
                   check_item("exit:a", "a", true, !none_checked)}),
          separator(),
          item("open", "Open"),
          item("quit", "Quit")};
}

// An exit-node list: "None", then the names as check items, `current` checked, offline ones
// (a trailing '-') off.
Menu exits(std::vector<std::string> names, const std::string& current) {
  Menu out{check_item("exit:", "None", true, current.empty()), separator()};
  for (const auto& name : names) {
    const bool offline = name.back() == '-';
    const std::string id = offline ? name.substr(0, name.size() - 1) : name;
    out.push_back(check_item("exit:" + id, offline ? id + " (offline)" : id,
                             !offline || id == current, id == current));
  }
  return out;
}

struct Change {
  const char* name;
  Menu from;
  Menu to;
};

const Change kChanges[] = {
    {.name = "same", .from = top(peers({"a", "b"})), .to = top(peers({"a", "b"}))},
    {.name = "peer_first", .from = top(peers({"b", "c"})), .to = top(peers({"a", "b", "c"}))},
    {.name = "peer_gone", .from = top(peers({"a", "b", "c"})), .to = top(peers({"a", "c"}))},
    // A window of peers sliding by one: one in at the front, one out at the end.
    {.name = "window_slides",
     .from = top(peers({"b", "c", "d"})),
     .to = top(peers({"a", "b", "c"}))},
    {.name = "many_in",
     .from = top(peers({"z"})),
     .to = top(peers({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "z"}))},
    {.name = "all_new", .from = top(peers({"a", "b"})), .to = top(peers({"x", "y", "z"}))},
    {.name = "to_empty", .from = top(peers({"a", "b"})), .to = top({})},
    {.name = "action_changes", .from = top(peers({"a"})), .to = top(peers({"a"}), "rurored")},
    {.name = "checks_change",
     .from = top(peers({"a"})),
     .to = top(peers({"a"}), "disconnect", false)},
    {.name = "labels_and_states",
     .from = {item("status", "Ruroreded", false), item("copy:1", "This device: x (1)")},
     .to = {item("status", "Disconnected", true), item("copy:1", "This device: y (1)", false)}},
    // An id that stays but changes kind gets a new widget.
    {.name = "kind_changes",
     .from = {item("x", "X"), separator()},
     .to = {check_item("x", "X", true, true), separator()}},
    {.name = "separators_move",
     .from = {separator(), item("a", "A"), separator()},
     .to = {item("a", "A"), separator(), separator()}},
    {.name = "from_nothing", .from = {}, .to = top(peers({"a"}))},
    // Many trade places (going offline moves a device to the end): widgets stay in their places
    // and show the element now there, ids and checks included.
    {.name = "many_trade_places",
     .from = {submenu("exitnodes", "Exit node", true,
                      exits({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                             "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"},
                            "c"))},
     .to = {submenu("exitnodes", "Exit node", true,
                    exits({"a", "d", "e", "g",  "h",  "j",  "k",  "m",  "n",  "p",
                           "q", "s", "t", "b-", "c-", "f-", "i-", "l-", "o-", "r-"},
                          "c"))}},
    {.name = "many_trade_places_and_fewer",
     .from = top(peers({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"})),
     .to = top(peers({"l", "k", "j", "i", "h", "g", "f", "e", "d", "c"}))},
};

class NativeMenuChange : public testing::TestWithParam<Change> {};

TEST_P(NativeMenuChange, UpdatedInPlaceShowsWhatABuildWouldShow) {
  const Change& c = GetParam();
  SCOPED_TRACE(c.name);
  Reader reader;
  NativeMenu fresh = build_native_menu(c.to, reader.events);
  const Lines want = reader.read(fresh);
  NativeMenu updated = build_native_menu(c.from, reader.events);
  ASSERT_TRUE(update_native_menu(updated, c.to, reader.events));
  EXPECT_EQ(reader.read(updated), want);
  EXPECT_EQ(updated.secondary, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Changes, NativeMenuChange, testing::ValuesIn(kChanges),
                         [](const auto& row) { return std::string(row.param.name); });

// Labels read mnemonics so that the exported menu takes their text as it is: an underscore in a
// name shows as written, when the widget is made and when it is relabelled, and marks nothing.
TEST(NativeMenu, UnderscoresShowAsWritten) {
  Reader reader;
  NativeMenu menu = build_native_menu(
      {item("copy:a", "\u25cf db_1 __x_"), check_item("exit:a", "_a", true, false)}, reader.events);
  EXPECT_EQ(reader.read(menu), (Lines{"\u25cf db_1 __x_ = copy:a", "[ ] _a = exit:a"}));
  ASSERT_TRUE(update_native_menu(
      menu, Menu{item("copy:b", "\u25cb b_2 (offline)"), check_item("exit:b", "b__", true, false)},
      reader.events));
  EXPECT_EQ(reader.read(menu), (Lines{"\u25cb b_2 (offline) = copy:b", "[ ] b__ = exit:b"}));
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(menu.nodes[0].widget));
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(label)), guint{GDK_KEY_VoidSymbol});
}

// A name may hold a NUL byte, where the toolkit's text ends: the rest of the label still shows,
// when the widget is made and when it is relabelled.
TEST(NativeMenu, ALabelShowsWholePastANulByte) {
  Reader reader;
  using namespace std::string_literals;
  NativeMenu menu = build_native_menu({item("copy:a", "This device: a\0b (100.64.0.12)"s),
                                       check_item("exit:a", "\0x_"s, true, false)},
                                      reader.events);
  EXPECT_EQ(reader.read(menu),
            (Lines{"This device: a\uFFFDb (100.64.0.12) = copy:a", "[ ] \uFFFDx_ = exit:a"}));
  ASSERT_TRUE(
      update_native_menu(menu, Menu{item("copy:a", "\u25CB c\0 (offline)"s)}, reader.events));
  EXPECT_EQ(reader.read(menu), (Lines{"\u25CB c\uFFFD (offline) = copy:a"}));
}

// Where the toolkit lays out each character of `part` inside the label of `widget`, left to
// right on screen or not.
bool laid_out_left_to_right(GtkWidget* widget, const std::string& label, const std::string& part) {
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))));
  const std::size_t at = label.find(part);
  int last = -1;
  for (std::size_t i = at; i < at + part.size(); ++i) {
    PangoRectangle box;
    pango_layout_index_to_pos(layout, static_cast<int>(i), &box);
    if (box.x <= last) return false;
    last = box.x;
  }
  return true;
}

// A device named with a right-to-left override it leaves open: the address after the name reads
// backwards in the label, unless the name stands in an isolate of its own, also where a line
// break in the name starts a new paragraph, which ends every isolate opened before it.
TEST(NativeMenu, AnAddressAfterANameThatOverridesDirectionReadsLeftToRight) {
  const struct {
    std::string name;
    bool bare_backwards;  // whether the address reads backwards after the name as it is
  } names[] = {
      {"\u202Eevil", true},
      {"a\n\u202Eevil", true},
      {"a\r\n\u202Eevil", true},
      {"a\u2029\u202Eevil", true},
      // The break ends the override: nothing to mend, and the isolate keeps it so.
      {"\u202Ea\nevil", false},
  };
  for (const auto& [name, bare_backwards] : names) {
    SCOPED_TRACE(name);
    Reader reader;
    const std::string bare = "This device: " + name + " (100.64.0.12)";
    const std::string isolated = "This device: " + rurored::bidi::isolated(name) + " (100.64.0.12)";
    NativeMenu menu =
        build_native_menu({item("copy:a", bare), item("copy:b", isolated)}, reader.events);
    EXPECT_EQ(laid_out_left_to_right(menu.nodes[0].widget, bare, "100.64.0.12"), !bare_backwards);
    EXPECT_TRUE(laid_out_left_to_right(menu.nodes[1].widget, isolated, "100.64.0.12"));
  }
}

// A plan overtaken on its way to the main thread starts from a menu that never came on show.
TEST(NativeMenu, APlanFromAnotherMenuIsPlannedAgainFromTheOneOnShow) {
  Reader reader;
  NativeMenu menu = build_native_menu(top(peers({"a", "b"})), reader.events);
  const MenuPlan plan = plan_menu(std::make_shared<const Menu>(top(peers({"x", "y", "z"}))),
                                  std::make_shared<const Menu>(top(peers({"b", "c"}))));
  ASSERT_TRUE(update_native_menu(menu, plan, reader.events));
  EXPECT_EQ(menu.model, plan.menu);
  NativeMenu fresh = build_native_menu(top(peers({"b", "c"})), reader.events);
  EXPECT_EQ(reader.read(menu), reader.read(fresh));
}

TEST(NativeMenu, ShowsTheModelAndSelectingChecksNeverFlipsThem) {
  Reader reader;
  NativeMenu menu = build_native_menu(top(peers({"a"})), reader.events);
  EXPECT_EQ(reader.read(menu),
            (Lines{"Ruroreded (off) = status", "---", "Disconnect = disconnect", "Peers >",
                   "  ● a = copy:a", "Exit node >", "  [x] None = exit:", "  ---",
                   "  [ ] a = exit:a", "---", "Open = open", "Quit = quit"}));
}

TEST(NativeMenu, BuildingAndUpdatingSelectNothing) {
  int selections = 0;
  MenuEvents events{.on_select = [&](std::string_view) { ++selections; }};
  NativeMenu menu = build_native_menu(top(peers({"a"}), "disconnect", false), events);
  ASSERT_TRUE(update_native_menu(menu, top(peers({"a"}), "disconnect", true), events));
  ASSERT_TRUE(update_native_menu(menu, top(peers({"a"}), "disconnect", false), events));
  EXPECT_EQ(selections, 0);
}

TEST(NativeMenu, TheSecondaryItemFollowsItsId) {
  Reader reader;
  reader.events.secondary_id = "open";
  NativeMenu menu = build_native_menu(top({}), reader.events);
  ASSERT_NE(menu.secondary, nullptr);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(menu.secondary)), "Open");
  ASSERT_TRUE(update_native_menu(menu, {item("open", "Open again")}, reader.events));
  ASSERT_NE(menu.secondary, nullptr);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(menu.secondary)), "Open again");
  ASSERT_TRUE(update_native_menu(menu, {item("quit", "Quit")}, reader.events));
  EXPECT_EQ(menu.secondary, nullptr);
}

// A random menu of the tray's shape, drawn from few ids so that menus in a row share many:
// items, check items and separators, and submenus whose elements are drawn the same way.
class RandomMenus {
 public:
  explicit RandomMenus(unsigned seed) : random_(seed) {}

  Menu menu() {
    Menu out;
    const std::size_t count = pick(12);
    for (std::size_t n = 0; n < count; ++n) {
      if (pick(6) == 0) {
        out.push_back(submenu(pick_of(kSubmenuIds), pick_of(kLabels), pick(3) != 0, elements()));
      } else {
        out.push_back(element());
      }
    }
    return out;
  }

 private:
  static constexpr const char* kIds[] = {"a", "b", "c", "d", "e", "f", "exit:", "copy:"};
  static constexpr const char* kSubmenuIds[] = {"peers", "exitnodes"};
  static constexpr const char* kLabels[] = {"A", "B", "b_1", "__", "\u25cf x", "x (offline)", ""};

  std::size_t pick(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
  }
  template <std::size_t N>
  std::string pick_of(const char* const (&from)[N]) {
    return from[pick(N)];
  }

  Element element() {
    switch (pick(4)) {
      case 0:
        return separator();
      case 1:
        return check_item(pick_of(kIds), pick_of(kLabels), pick(3) != 0, pick(2) == 0);
      default:
        return item(pick_of(kIds), pick_of(kLabels), pick(3) != 0);
    }
  }

  Menu elements() {
    Menu out;
    // Now and then a long list, where widgets may keep their places and show other elements.
    const std::size_t count = pick(4) == 0 ? 20 + pick(30) : pick(8);
    for (std::size_t n = 0; n < count; ++n) out.push_back(element());
    return out;
  }

  std::mt19937 random_;
};

// Menus in a row, each planned from the one before as the tray plans them, and applied step by
// step: after every step the widgets show what a menu built afresh shows.
TEST(NativeMenu, AnySequenceOfPlansShowsWhatABuildWouldShow) {
  Reader reader;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomMenus random(seed);
    MenuPlanner planner;
    const MenuPlan first = planner.plan(random.menu());
    NativeMenu shown = build_native_menu(first.menu, reader.events);
    Menu menu = *first.menu;
    for (int change = 0; change < 25; ++change) {
      // Most changes of state leave the menu as it was, also after an overtaken plan.
      if (change % 3 != 1) menu = random.menu();
      const MenuPlan plan = planner.plan(menu);
      // Now and then a plan is overtaken: the next one starts from a menu never on show.
      if (change % 7 == 3) continue;
      ASSERT_TRUE(update_native_menu(shown, plan, reader.events));
      NativeMenu fresh = build_native_menu(*plan.menu, reader.events);
      ASSERT_EQ(reader.read(shown), reader.read(fresh)) << "change " << change;
    }
  }
}

// An X server for the whole binary, on a display number it picks itself.
class XServer : public testing::Environment {
 public:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      const std::string fd = std::to_string(ends[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    ::close(ends[1]);
    std::string number;
    char c;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

const auto* const x_server = testing::AddGlobalTestEnvironment(new XServer);

}  // namespace
