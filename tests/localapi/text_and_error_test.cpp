// The small text rules under error details, and the fixed texts of every error kind.
#include <gtest/gtest.h>

#include "localapi/client.hpp"
#include "localapi/error.hpp"
#include "localapi/http/head.hpp"
#include "localapi/text.hpp"
#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::Error;
using localapi::IoError;

struct QuotedCase {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const QuotedCase& row, std::ostream* os) {
  *os << row.name;
}

const QuotedCase kQuoted[] = {
    {"plain", "HTTP/2 200 OK", "\"HTTP/2 200 OK\""},
    // The named escapes.
    {"named", std::string("a\"b\\c\td\re\nf\0g", 13), "\"a\\\"b\\\\c\\td\\re\\nf\\0g\""},
    // Other controls by code point in lower-case hex; the single quote stays.
    {"controls", "\x01'\x7f\x1b", "\"\\u{1}'\\u{7f}\\u{1b}\""},
    // A combining mark and a zero-width space are escaped, printable non-ASCII is not.
    {"unicode", "e\xcc\x81 \xe2\x80\x8b\xc3\xa9", "\"e\\u{301} \\u{200b}\xc3\xa9\""},
    {"at_the_limit", std::string(1024, 'a'), "\"" + std::string(1024, 'a') + "\""},
    // Past it, the head: a huge text would grow up to six times in every error quoting it.
    {"past_the_limit", std::string(1024, 'a') + "b", "\"" + std::string(1024, 'a') + "\"\u2026"},
    // Cut where a character ends, never inside it.
    {"cut_at_a_character_end", std::string(1023, 'a') + "\xc3\xa9",
     "\"" + std::string(1023, 'a') + "\"\u2026"},
    // A long run of stray continuation bytes is no character to keep whole: its head is shown,
    // not nothing.
    {"past_the_limit_in_stray_bytes", std::string(1030, '\x80'),
     [] {
       std::string out = "\"";
       for (int i = 0; i < 1024; ++i) out += "\\u{fffd}";
       return out + "\"\u2026";
     }()},
};

class QuotedTest : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedTest, Escapes) {
  EXPECT_EQ(localapi::quoted(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Text, QuotedTest, ::testing::ValuesIn(kQuoted),
                         [](const auto& row) { return std::string(row.param.name); });

// A daemon's huge text in the wrong place costs an error of bounded size, not six times the text:
// escaped whole, a string of DEL characters where a boolean belongs made an error text of six
// times the body, and copies of it in the snapshot and its JSON.
TEST(ErrorText, QuotesAtMostTheHeadOfAHugeText) {
  const std::string huge(std::size_t{1} << 20, '\x7f');
  const auto decoded =
      localapi::types::decode<localapi::types::Status>(R"({"Self":{"Online":")" + huge + "\"}}");
  ASSERT_FALSE(decoded);
  const std::string text = Error::decode(decoded.error()).text();
  EXPECT_TRUE(
      text.starts_with("could not decode response from Vevodivo Networking service: "
                       "invalid type: string \"\\u{7f}\\u{7f}"))
      << text.substr(0, 200);
  EXPECT_LT(text.size(), 8 * localapi::QUOTED_MAX_BYTES);

  const auto status = localapi::http::parse_status_line("HTTP/1.1 2" + huge);
  ASSERT_FALSE(status);
  EXPECT_LT(status.error().text().size(), 8 * localapi::QUOTED_MAX_BYTES);
}

TEST(Text, TrimAsciiKeepsVerticalTab) {
  EXPECT_EQ(localapi::trim_ascii(" \t\r\n\f{}\f\n "), "{}");
  EXPECT_EQ(localapi::trim_ascii("\v{}\v"), "\v{}\v");
  EXPECT_EQ(localapi::trim_ascii(" \r\n"), "");
  EXPECT_EQ(localapi::trim_ascii(""), "");
}

TEST(ErrorText, EveryKindHasItsFixedText) {
  EXPECT_EQ(
      Error::unreachable("/s", IoError::from_errno(2)).text(),
      "Vevodivo Networking service not reachable at /s: No such file or directory (os error 2)");
  EXPECT_EQ(Error::api(403, "denied").text(), "Vevodivo Networking service error 403: denied");
  EXPECT_EQ(Error::api(500, "").text(), "Vevodivo Networking service error 500: ");
  EXPECT_EQ(Error::malformed("response head too large").text(),
            "malformed response from Vevodivo Networking service: response head too large");
  EXPECT_EQ(Error::decode({"trailing characters", 1, 3}).text(),
            "could not decode response from Vevodivo Networking service: trailing characters at "
            "line 1 column 3");
  EXPECT_EQ(Error::timeout().text(), "Vevodivo Networking service did not answer in time");
  EXPECT_EQ(Error::io_error(IoError::other("write zero")).text(),
            "I/O error talking to Vevodivo Networking service: write zero");
}

TEST(ErrorText, OsErrorsIgnoreTheLocale) {
  ::setlocale(LC_ALL, "");
  EXPECT_EQ(IoError::from_errno(111).text(), "Connection refused (os error 111)");
}

struct MessageCase {
  const char* name;
  std::string body;
  std::string expected;
};

void PrintTo(const MessageCase& row, std::ostream* os) {
  *os << row.name;
}

const MessageCase kMessages[] = {
    {"error_member", R"({"error":"no such peer"})", "no such peer"},
    {"capital_error", R"({"Error":"no such peer","other":[1,{}]})", "no such peer"},
    // The record's text is taken as is: escapes resolved, not trimmed.
    {"escapes_kept", R"( {"error":" a\nb "} )", " a\nb "},
    {"array_form", R"(["one"])", "one"},
    // Both forms are a repeated member: the whole body is the message.
    {"both_members", R"({"error":"a","Error":"b"})", R"({"error":"a","Error":"b"})"},
    {"neither", R"( {"message":"x"} )", R"({"message":"x"})"},
    {"plain_text", "  forbidden\n", "forbidden"},
    {"invalid_utf8", "bad \xff", "bad \xef\xbf\xbd"},
    // Bad bytes at the ends are not white space, and the blanks beyond them stay.
    {"invalid_utf8_at_the_ends", " \xff \xe2\x80 ", "\xef\xbf\xbd \xef\xbf\xbd"},
    {"empty", "", ""},
    {"plain_text_at_the_limit", " " + std::string(64 * 1024, 'x') + " ",
     std::string(64 * 1024, 'x')},
    // A body no daemon sends: its head, cut where a character ends.
    // Each bad byte decodes to three: the limit counts the message, not the body.
    {"bad_bytes_past_the_limit", std::string(32 * 1024, '\xff'),
     [] {
       std::string head;
       for (int i = 0; i < 64 * 1024 / 3; ++i) head += "\xef\xbf\xbd";
       return head + "\u2026";
     }()},
    {"plain_text_past_the_limit", std::string(64 * 1024 - 1, 'x') + "\xc3\xa9",
     std::string(64 * 1024 - 1, 'x') + "\u2026"},
};

class ErrorMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ErrorMessageTest, ReadsTheDaemonsErrorBody) {
  EXPECT_EQ(localapi::error_message(GetParam().body), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Api, ErrorMessageTest, ::testing::ValuesIn(kMessages),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored
