#include "shell/text_edit.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace rurored::shell {
namespace {

// The text as the page holds it: UTF-16 code units.
std::u16string units(std::string_view text) {
  std::u16string out;
  while (!text.empty()) {
    const auto step = utf8::next(text);
    char32_t c = step.code_point;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    text.remove_prefix(step.length);
  }
  return out;
}

// The page's side: the runs applied to the base, in the page's units.
std::u16string applied(const TextEdit& edit) {
  const auto base = units(*edit.base);
  const auto literal = units(edit.literal);
  std::u16string out;
  std::size_t taken = 0;
  for (std::size_t i = 0; i + 1 < edit.runs.size(); i += 2) {
    const auto from = edit.runs[i];
    const auto count = static_cast<std::size_t>(edit.runs[i + 1]);
    if (from < 0) {
      out += literal.substr(taken, count);
      taken += count;
    } else {
      out += base.substr(static_cast<std::size_t>(from), count);
    }
  }
  EXPECT_EQ(taken, literal.size()) << "the literal is taken whole";
  return out;
}

// A list of `count` objects like the engine's peers, each with its own name.
std::string peers(int count, const std::function<std::string(int)>& name) {
  std::string text = R"({"state":"connected","peers":[)";
  for (int n = 0; n < count; ++n) {
    if (n > 0) text += ',';
    text += R"({"id":"n)" + std::to_string(n) + R"(","name":")" + name(n) +
            R"(","online":true,"ips":["100.64.0.1"]})";
  }
  return text + "]}";
}

std::string plain(int n) {
  return "host-" + std::to_string(n);
}

struct EditCase {
  std::string name;
  std::string base;
  std::string target;
  bool want_edit = true;
};

const std::string kBase = peers(1000, plain);

std::string flipped(std::string text, int every) {
  int seen = 0;
  for (auto at = text.find("\"online\":true"); at != std::string::npos;
       at = text.find("\"online\":true", at + 1)) {
    if (seen++ % every == 0) text.replace(at, 13, "\"online\":false");
  }
  return text;
}

const EditCase kEditCases[] = {
    // A few objects changed, each one byte longer: everything after them moves.
    {.name = "scattered_changes", .base = kBase, .target = flipped(kBase, 100)},
    // The same text: one run over the whole base.
    {.name = "unchanged", .base = kBase, .target = kBase},
    // Objects gone and new ones at the front and in the middle.
    {.name = "removed_and_added",
     .base = kBase,
     .target = peers(1000, [](int n) { return n % 50 == 0 ? "new-" + plain(n) : plain(n); })},
    // Offsets count UTF-16 units: names with two-, three- and four-byte characters before the
    // change.
    {.name = "beyond_ascii",
     .base =
         peers(1000, [](int n) { return n % 3 == 0 ? "Zoë-😀-" + plain(n) : "東京-" + plain(n); }),
     .target = flipped(
         peers(1000, [](int n) { return n % 3 == 0 ? "Zoë-😀-" + plain(n) : "東京-" + plain(n); }),
         70)},
    // Mostly new text goes whole.
    {.name = "mostly_new",
     .base = kBase,
     .target = peers(1000, [](int n) { return "other-" + plain(n); }),
     .want_edit = false},
    // A short text goes whole.
    {.name = "short", .base = peers(3, plain), .target = peers(4, plain), .want_edit = false},
    // Bytes that are not UTF-8 have no UTF-16 offsets.
    {.name = "not_utf8", .base = kBase, .target = kBase + "\xff", .want_edit = false},
};

class EditBetween : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditBetween, RebuildsTheTargetOrSendsItWhole) {
  const auto& row = GetParam();
  SCOPED_TRACE(row.name);
  auto edit = edit_between(std::make_shared<const std::string>(row.base), row.target);
  ASSERT_EQ(edit.has_value(), row.want_edit);
  if (!edit) return;
  EXPECT_EQ(applied(*edit), units(row.target));
  EXPECT_LE(edit->literal.size(), row.target.size() / 4);
  // Runs are joined where they go on: a change of a few objects costs a few runs.
  EXPECT_LE(edit->runs.size(), 4u * 30u);
}

INSTANTIATE_TEST_SUITE_P(Table, EditBetween, ::testing::ValuesIn(kEditCases),
                         [](const auto& row) { return row.param.name; });

TEST(TextEdits, EachEditStartsFromTheTextBefore) {
  TextEdits edits;
  auto first = std::make_shared<const std::string>(kBase);
  auto second = std::make_shared<const std::string>(flipped(kBase, 10));
  EXPECT_EQ(edits.next(first), nullptr);  // nothing before it
  auto edit = edits.next(second);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->base, first);  // the very text, not a copy
  EXPECT_EQ(applied(*edit), units(*second));
}

// With no page listening, the edits hold no text of their own: a huge one goes with its sender.
TEST(TextEdits, AnUnwantedTextStaysOnlyWhileOthersHoldIt) {
  TextEdits edits;
  auto first = std::make_shared<const std::string>(kBase);
  const std::weak_ptr<const std::string> seen = first;
  EXPECT_EQ(edits.next(first, false), nullptr);
  // Still held by its sender (as when a page subscribed while it was on its way): the base.
  auto edit = edits.next(std::make_shared<const std::string>(flipped(kBase, 10)));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->base, first);
  edit = nullptr;
  (void)edits.next(first, false);
  first = nullptr;
  EXPECT_TRUE(seen.expired());
}

// A text above the largest base goes to the page by fetch, which keeps no base: the edits keep
// it only while its sender holds it, and no edit starts or ends at it.
TEST(TextEdits, AHugeTextIsNoBaseAndStaysOnlyWhileOthersHoldIt) {
  TextEdits edits;
  (void)edits.next(std::make_shared<const std::string>(kBase));
  std::string made(TEXT_EDIT_MAX_SIZE + 1, ' ');
  made.replace(0, kBase.size(), kBase);
  auto huge = std::make_shared<const std::string>(std::move(made));
  const std::weak_ptr<const std::string> seen = huge;
  EXPECT_EQ(edits.next(huge), nullptr);
  EXPECT_EQ(edits.next(std::make_shared<const std::string>(kBase)), nullptr);
  (void)edits.next(huge);
  huge = nullptr;
  EXPECT_TRUE(seen.expired());
}

// Each text is indexed as it comes and its index serves the next edit; a text nobody wanted an
// edit to, or one that is not UTF-8, leaves no index, and the edit from it is made without one.
TEST(TextEdits, EditsInTurnMatchTheirTextsWhateverCameBetween) {
  const auto beyond_ascii =
      peers(1000, [](int n) { return n % 3 == 0 ? "Zoë-😀-" + plain(n) : "東京-" + plain(n); });
  struct Step {
    std::string text;
    bool wanted = true;
    bool want_edit = true;
  };
  const std::vector<Step> steps = {
      {.text = kBase, .want_edit = false},  // nothing before it
      {.text = flipped(kBase, 100)},
      {.text = flipped(kBase, 50)},
      {.text = flipped(kBase, 30), .wanted = false, .want_edit = false},
      {.text = flipped(kBase, 20)},
      {.text = kBase + "\xff", .want_edit = false},
      {.text = kBase, .want_edit = false},         // the text before is not UTF-8
      {.text = beyond_ascii, .want_edit = false},  // mostly new
      {.text = flipped(beyond_ascii, 70)},
  };
  TextEdits edits;
  std::shared_ptr<const std::string> before;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    auto text = std::make_shared<const std::string>(steps[i].text);
    auto edit = edits.next(text, steps[i].wanted);
    ASSERT_EQ(edit != nullptr, steps[i].want_edit);
    if (edit) {
      EXPECT_EQ(edit->base, before);
      EXPECT_EQ(applied(*edit), units(*text));
    }
    before = text;
  }
}

}  // namespace
}  // namespace rurored::shell
