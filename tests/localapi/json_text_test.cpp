// The one JSON writer: what it escapes, what it leaves alone, and the order of members.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/utf8.hpp"
#include "localapi/json_text.hpp"
#include "localapi/types/prefs_patch.hpp"

namespace rurored {
namespace {

struct StringCase {
  const char* name;
  std::string text;
  std::string want;
};

void PrintTo(const StringCase& row, std::ostream* os) {
  *os << row.name;
}

const StringCase kStrings[] = {
    {.name = "plain", .text = "laptop", .want = R"("laptop")"},
    // Only the quote, the backslash and control characters are escaped.
    {.name = "quote_backslash", .text = R"(a"b\c)", .want = R"("a\"b\\c")"},
    {.name = "named_controls", .text = "\b\f\n\r\t", .want = R"("\b\f\n\r\t")"},
    {.name = "other_controls",
     .text = std::string("\x01\x1f\0", 3),
     .want = R"("\u0001\u001f\u0000")"},
    // DEL, the slash and non-ASCII stay as they are.
    {.name = "left_alone",
     .text = "\x7f/\xc3\xa9\xe2\x80\xa6",
     .want = "\"\x7f/\xc3\xa9\xe2\x80\xa6\""},
    // Bytes that are not UTF-8 become U+FFFD, one per invalid sequence.
    {.name = "invalid_utf8",
     .text = "a\xff"
             "b\xe2\x82",
     .want = "\"a\xef\xbf\xbd"
             "b\xef\xbf\xbd\""},
};

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, Written) {
  EXPECT_EQ(localapi::json_text(localapi::json_string(GetParam().text)), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(JsonText, JsonStringTest, ::testing::ValuesIn(kStrings),
                         [](const auto& row) { return std::string(row.param.name); });

// Random texts made of the pieces that need care, each written in one piece and in runs long
// enough for the word-at-a-time path: the same bytes as nlohmann's writer gives for the text made
// well-formed first, and that text read back.
TEST(JsonText, AnyTextIsWrittenAsNlohmannWritesItsRepairedForm) {
  const std::string pieces[] = {
      "a",
      "plain text",
      "\"",
      "\\",
      std::string(1, '\0'),
      "\x01",
      "\x1f",
      "\x7f",
      "\n",
      "\xc3\xa9",
      "\xe2\x80\xa6",
      "\xf0\x9f\x98\x80",  // characters of 2, 3 and 4 bytes
      "\xed\xa0\x80",
      "\xed\xbf\xbf",
      "\xed\xa0\xbd\xed\xb8\x80",  // surrogates, alone and paired
      "\xc0\x80",
      "\xc1\xbf",
      "\xe0\x80\xaf",
      "\xf0\x80\x80\x80",  // overlong forms
      "\xf4\x90\x80\x80",
      "\xf5\x80",
      "\xff",
      "\xfe",
      "\x80",
      "\xbf\xbf",  // beyond and stray
      "\xc3",
      "\xe2\x80",
      "\xf0\x9f\x98",  // cut short
  };
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 24)(random);
    for (int n = 0; n < count; ++n) {
      text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::string want = nlohmann::ordered_json(utf8::lossy(text)).dump(-1, ' ', false);
    const std::string written = localapi::JsonWriter().string(text).take();
    ASSERT_EQ(written, want);
    ASSERT_EQ(nlohmann::json::parse(written).get<std::string>(), utf8::lossy(text));
  }
}

TEST(JsonText, OrderedMembersKeepTheirOrderOthersAreSorted) {
  nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
  ordered["z"] = 1;
  ordered["a"] = nullptr;
  EXPECT_EQ(localapi::json_text(ordered), R"({"z":1,"a":null})");
  EXPECT_EQ(localapi::json_text(nlohmann::json{{"z", -1}, {"a", 1.5}}), R"({"a":1.5,"z":-1})");
}

TEST(JsonText, LongTextsAcrossStepsReadBackWhole) {
  // Escapes, multi-byte characters and a broken sequence placed across every few thousand bytes.
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += i % 7 == 0 ? "\n\xc3\xa9\"" : i % 11 == 0 ? "\xe2\x82" : "ab";
  const std::string written = localapi::json_text(localapi::json_string(text));
  EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json(utf8::lossy(text)));
}

TEST(JsonText, TreesReadBackToTheSameValue) {
  const auto tree = nlohmann::json::parse(
      R"({"a":[1,-2,18446744073709551615,-9223372036854775808,0.5,2.0,1e300,true,null],)"
      R"("b":{"":"\u0000\u001f\"\\"},"c":[],"d":{}})");
  const std::string written = localapi::json_text(tree);
  EXPECT_EQ(nlohmann::json::parse(written), tree);
  EXPECT_NE(written.find("2.0"), std::string::npos);  // a fraction stays one
  EXPECT_EQ(localapi::json_text(nlohmann::json(std::nan(""))), "null");
}

TEST(JsonText, StartOptionsInTheirOrderAbsentOnesLeftOut) {
  localapi::types::StartOptions options;
  EXPECT_EQ(options.to_json_text(), "{}");
  options.auth_key = "k";
  options.update_prefs = nlohmann::json{{"b", nullptr}, {"a", 1.5}};
  options.frontend_log_id = "id";
  EXPECT_EQ(options.to_json_text(),
            R"({"FrontendLogId":"id","UpdatePrefs":{"a":1.5,"b":null},"AuthKey":"k"})");
}

}  // namespace
}  // namespace rurored
