// A text set into a longer line keeps its directional formatting to itself.
#include "base/bidi.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rurored::bidi {
namespace {

#define FSI "\u2068"
#define PDI "\u2069"
#define RLO "\u202E"

struct Case {
  const char* name;
  std::string text;
  std::string want;
};

void PrintTo(const Case& row, std::ostream* os) {
  *os << row.name;
}

const Case kCases[] = {
    {.name = "ascii_as_it_is", .text = "laptop_1", .want = "laptop_1"},
    // Right-to-left letters and marks are no formatting that outlives the text.
    {.name = "hebrew_as_it_is", .text = "\u05E9\u05E8\u05EA", .want = "\u05E9\u05E8\u05EA"},
    {.name = "marks_as_they_are", .text = "a\u200F\u061C", .want = "a\u200F\u061C"},
    {.name = "empty", .text = "", .want = ""},
    // An override left open: the isolate's pop ends it.
    {.name = "open_override", .text = RLO "evil", .want = FSI RLO "evil" PDI},
    {.name = "closed_embedding", .text = "\u202Bab\u202Cc", .want = FSI "\u202Bab\u202Cc" PDI},
    {.name = "closed_isolate", .text = "\u2067ab" PDI "c", .want = FSI "\u2067ab" PDI "c" PDI},
    // Each isolate left open gets its pop before the outer one.
    {.name = "open_isolates", .text = "\u2066a\u2067b", .want = FSI "\u2066a\u2067b" PDI PDI PDI},
    // A pop with nothing of the text's to close would close the outer isolate early.
    {.name = "stray_pop", .text = PDI RLO "x", .want = FSI RLO "x" PDI},
    {.name = "stray_pop_after_a_closed_isolate",
     .text = "\u2066a" PDI PDI "b",
     .want = FSI "\u2066a" PDI "b" PDI},
    // A line break starts a paragraph, which no isolate opened before it reaches: an override
    // after the break is isolated anew, and a pop there has nothing of the text's to close.
    {.name = "line_break_alone", .text = "a\nb", .want = "a\nb"},
    {.name = "override_after_a_line_break",
     .text = "a\n" RLO "x",
     .want = FSI "a" PDI "\n" FSI RLO "x" PDI},
    {.name = "crlf_is_one_break", .text = RLO "a\r\nb", .want = FSI RLO "a" PDI "\r\n" FSI "b" PDI},
    {.name = "isolate_open_at_a_paragraph_separator",
     .text = "\u2066a\u2029" PDI RLO "b",
     .want = FSI "\u2066a" PDI PDI "\u2029" FSI RLO "b" PDI},
    // Ill-formed bytes pass through; the text is scanned past them.
    {.name = "ill_formed_then_override", .text = "\xE2\x80" RLO, .want = FSI "\xE2\x80" RLO PDI},
    {.name = "ill_formed_alone", .text = "a\xE2\x80", .want = "a\xE2\x80"},
};

class Isolated : public testing::TestWithParam<Case> {};

TEST_P(Isolated, Text) {
  const Case& c = GetParam();
  EXPECT_EQ(isolated(c.text), c.want);
}

INSTANTIATE_TEST_SUITE_P(Texts, Isolated, testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored::bidi
