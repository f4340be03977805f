// The pure rules of the autostart entry: reading on or off, quoting the Exec value, the content.
#include <gtest/gtest.h>

#include <string>

#include "app/autostart/xdg.hpp"

namespace {

using rurored::autostart::xdg::active_text;
using rurored::autostart::xdg::entry_text;
using rurored::autostart::xdg::exec_line;

// One row of the reading table. The outcome has three states: true for on, false for off, and
// nullopt for bytes that cannot be read as an entry at all.
struct ActiveCase {
  std::string name = {};
  std::string bytes = {};
  std::optional<bool> want = {};
};

// GoogleTest finds this overload through the row's namespace. Without it, a failing row would be
// printed as a dump of the struct's raw bytes.
void PrintTo(const ActiveCase& row, std::ostream* os) {
  *os << row.name;
}

class ActiveTextTest : public testing::TestWithParam<ActiveCase> {};

TEST_P(ActiveTextTest, ReadsTheEntry) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  // The comparison is between optionals, so nullopt and false are different answers: an unreadable
  // entry must not pass for one that is switched off.
  EXPECT_EQ(active_text(c.bytes), c.want);
}

// The rows that expect nullopt place the bad bytes where no relevant key stands, such as 0xFF on a
// line after a well-formed Hidden=false. The text is therefore judged as a whole, and one bad byte
// anywhere leaves the entry without an answer.
const ActiveCase ACTIVE_CASES[] = {
    // Nothing says off, so an empty entry is on.
    {.name = "empty", .bytes = "", .want = true},
    {.name = "enabled", .bytes = "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", .want = true},
    {.name = "disabled",
     .bytes = "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n",
     .want = false},
    {.name = "hidden", .bytes = "[Desktop Entry]\nHidden=true\n", .want = false},
    {.name = "hidden_false", .bytes = "Hidden=false\n", .want = true},
    // Letter case is ignored on both sides of the '='.
    {.name = "hidden_other_case", .bytes = "hIDDEN=TRUE\n", .want = false},
    {.name = "disabled_capitals_indented",
     .bytes = "   X-GNOME-AUTOSTART-ENABLED=FALSE\t\n",
     .want = false},
    // A CR before the LF belongs to the line ending.
    {.name = "crlf", .bytes = "[Desktop Entry]\r\nHidden=true\r\n", .want = false},
    {.name = "last_line_without_lf", .bytes = "Type=Application\nHidden=true", .want = false},
    // Unicode white space is trimmed too.
    {.name = "no_break_space", .bytes = "\xC2\xA0Hidden=true\xE3\x80\x80\n", .want = false},
    // Blanks around the '=' make another line.
    {.name = "blank_around_equals", .bytes = "Hidden = true\n", .want = true},
    {.name = "blank_inside_value", .bytes = "X-GNOME-Autostart-enabled=fal se\n", .want = true},
    // The section is not considered.
    {.name = "other_section", .bytes = "[Desktop Action x]\nHidden=true\n", .want = false},
    {.name = "comment", .bytes = "# Hidden=true\n", .want = true},
    {.name = "not_utf8", .bytes = "Hidden=false\n\xFF\n", .want = std::nullopt},
    {.name = "truncated_utf8", .bytes = "Name=\xE2\x82", .want = std::nullopt},
    {.name = "surrogate", .bytes = "Name=\xED\xA0\x80\n", .want = std::nullopt},
};
// The row's name becomes the test's suffix, so it must be unique in its table and hold only
// letters, digits and underscores; GoogleTest rejects other names.
INSTANTIATE_TEST_SUITE_P(Lines, ActiveTextTest, testing::ValuesIn(ACTIVE_CASES),
                         [](const auto& row) { return row.param.name; });

// A row pairs a plain file system path with the Exec value that must stand in the entry, after
// quoting and escaping.
struct ExecCase {
  std::string name = {};
  std::string path = {};
  std::string want = {};
};

void PrintTo(const ExecCase& row, std::ostream* os) {
  *os << row.name;
}

class ExecLineTest : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecLineTest, QuotesThePath) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const auto line = exec_line(c.path);
  // Stops here on a refusal, since the next line dereferences the result.
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(*line, c.want);
}

// Two layers of escaping add up inside the quotes. For /opt/$HOME/app, quoting puts one backslash
// before the dollar sign, and the entry's string format doubles that backslash, so two are
// written. A single backslash in the path becomes two by quoting and then four. A percent sign is
// doubled instead, and a single quote or a non-ASCII letter only makes the quotes necessary. An
// empty path gives an empty value, without quotes or an error.
const ExecCase EXEC_CASES[] = {
    {.name = "bare", .path = "/usr/bin/vevodivo-rurored", .want = "/usr/bin/vevodivo-rurored"},
    {.name = "bare_specials", .path = "/opt/a_b-c+d.9/X", .want = "/opt/a_b-c+d.9/X"},
    {.name = "blank", .path = "/opt/My Apps/app", .want = "\"/opt/My Apps/app\""},
    {.name = "dollar", .path = "/opt/$HOME/app", .want = R"("/opt/\\$HOME/app")"},
    {.name = "backtick", .path = "/opt/`id`/app", .want = R"("/opt/\\`id\\`/app")"},
    {.name = "double_quote", .path = "/opt/a\"b", .want = R"("/opt/a\\"b")"},
    {.name = "backslash", .path = "/opt/a\\b", .want = R"("/opt/a\\\\b")"},
    // A lone '%' would start a field code.
    {.name = "percent", .path = "/opt/100%/app", .want = "\"/opt/100%%/app\""},
    {.name = "percent_field_code", .path = "/opt/%f", .want = "\"/opt/%%f\""},
    {.name = "single_quote", .path = "/opt/it's", .want = "\"/opt/it's\""},
    {.name = "non_ascii", .path = "/opt/caf\xC3\xA9", .want = "\"/opt/caf\xC3\xA9\""},
    {.name = "empty", .path = "", .want = ""},
};
INSTANTIATE_TEST_SUITE_P(Paths, ExecLineTest, testing::ValuesIn(EXEC_CASES),
                         [](const auto& row) { return row.param.name; });

// The default error suits the control character rows, which give only a path; the UTF-8 rows
// override it.
struct RefusedCase {
  std::string name = {};
  std::string path = {};
  std::string want_error = "control character";  // a part of the error text
};

void PrintTo(const RefusedCase& row, std::ostream* os) {
  *os << row.name;
}

class ExecLineRefusalTest : public testing::TestWithParam<RefusedCase> {};

// A line break would give the entry keys of its own; no control character is written. A path
// that is not UTF-8 cannot be written into the entry as it is, and another would run something
// else.
TEST_P(ExecLineRefusalTest, RefusesWhatAnEntryCannotCarry) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const auto line = exec_line(c.path);
  ASSERT_FALSE(line);
  // Matches a part of the message, so a row may hold a short fragment or, like the last one, the
  // full text.
  EXPECT_NE(line.error().find(c.want_error), std::string::npos) << line.error();
}

// Two literals are built with care. The nul row passes the length 8, because a plain literal would
// end at the nul and leave only /opt/a. The overlong_slash row splits its literal before app,
// because the letter a would otherwise be read as another digit of the hex escape.
const RefusedCase REFUSED_CASES[] = {
    {.name = "line_feed", .path = "/opt/app\nHidden=true"},
    {.name = "carriage_return", .path = "/opt/app\r"},
    {.name = "tab", .path = "/opt/my\tapp"},
    {.name = "nul", .path = std::string("/opt/a\0b", 8)},
    {.name = "delete", .path = "/opt/a\x7F"},
    {.name = "c1_next_line", .path = "/opt/a\xC2\x85"},
    {.name = "not_utf8", .path = "/opt/\xFF", .want_error = "not valid UTF-8"},
    {.name = "truncated_utf8", .path = "/opt/caf\xC3", .want_error = "not valid UTF-8"},
    {.name = "overlong_slash", .path = "/opt\xC0\xAF" "app", .want_error = "not valid UTF-8"},
    {.name = "surrogate", .path = "/opt/\xED\xA0\x80", .want_error = "not valid UTF-8"},
    // Not UTF-8 comes first, whatever else the path holds.
    {.name = "not_utf8_and_line_feed",
     .path = "/opt/\xFF\nHidden=true",
     .want_error = "cannot start at login: the app's path is not valid UTF-8, which an autostart "
                   "entry cannot carry"},
};
INSTANTIATE_TEST_SUITE_P(Paths, ExecLineRefusalTest, testing::ValuesIn(REFUSED_CASES),
                         [](const auto& row) { return row.param.name; });

// The whole text is compared, so the order of the keys and the final line break count too. The
// command goes in as given: quoting and the --hidden argument are the caller's part.
TEST(EntryTextTest, AnEnabledEntryHasTenLines) {
  EXPECT_EQ(entry_text("/usr/bin/app --hidden", true),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vevodivo Rurored\n"
            "Comment=Vevodivo Networking tray app\n"
            "Exec=/usr/bin/app --hidden\n"
            "Icon=io.vevodivo.rurored\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "X-GNOME-Autostart-enabled=true\n"
            "X-GNOME-Autostart-Delay=3\n");
}

// Switching off keeps the Exec line and adds Hidden=true as the last line, next to the enabled key
// set to false.
TEST(EntryTextTest, ADisabledEntryAlsoHides) {
  const auto text = entry_text("\"/opt/My Apps/app\" --hidden", false);
  EXPECT_TRUE(
      text.ends_with("X-GNOME-Autostart-enabled=false\n"
                     "X-GNOME-Autostart-Delay=3\n"
                     "Hidden=true\n"));
  // The line breaks on both sides make this match a complete line, so nothing may be added to the
  // command.
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/app\" --hidden\n"), std::string::npos);
  // What the writer produces must be read back by active_text with the same meaning. The --hidden
  // in the Exec line must not count as the Hidden key, or the enabled entry below would read as
  // off.
  EXPECT_EQ(active_text(text), false);
  EXPECT_EQ(active_text(entry_text("app --hidden", true)), true);
}

}  // namespace
