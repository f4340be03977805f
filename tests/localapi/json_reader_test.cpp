// The strict JSON reader under every record: syntax faults with their positions, numbers,
// generic values and the nesting budget.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::types::decode;
using localapi::types::JsonError;
using localapi::types::Prefs;
using nlohmann::json;

// The error text of decoding `input` as a generic value, or "ok".
std::string generic_error(std::string_view input) {
  // Decoding to json keeps the whole value, so nested input counts against the depth budget here,
  // unlike a value skipped under an unknown key.
  const auto result = decode<json>(input);
  return result ? "ok" : result.error().text();
}

// The expected text includes the position, so a row fails when the right message is reported at
// the wrong byte.
struct RejectCase {
  const char* name;
  std::string input;
  std::string expected;  // the whole error text
};

void PrintTo(const RejectCase& row, std::ostream* os) {
  *os << row.name;
}

const RejectCase kRejects[] = {
    // Nothing where a value must start.
    {"empty", "", "EOF while parsing a value at line 1 column 0"},
    {"only_blanks", " \t\r", "EOF while parsing a value at line 1 column 3"},
    // The line feed moves the position to the next line, column 0.
    {"only_newline", "\n", "EOF while parsing a value at line 2 column 0"},
    // Lines and columns count bytes after the last line feed.
    {"bad_byte_third_line", "\n\n  x", "expected value at line 3 column 3"},
    {"bad_byte", "@", "expected value at line 1 column 1"},
    // Arrays.
    {"open_array", "[", "EOF while parsing a list at line 1 column 1"},
    {"array_no_close", "[1", "EOF while parsing a list at line 1 column 2"},
    {"array_comma_eof", "[1,", "EOF while parsing a value at line 1 column 3"},
    {"array_trailing_comma", "[1,]", "trailing comma at line 1 column 4"},
    {"array_missing_comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"array_leading_comma", "[,1]", "expected value at line 1 column 2"},
    // Objects.
    {"open_object", "{", "EOF while parsing an object at line 1 column 1"},
    {"name_then_eof", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"missing_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"object_trailing_comma", "{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"object_missing_comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"numeric_name", "{1:2}", "key must be a string at line 1 column 2"},
    {"member_value_missing", "{\"a\":}", "expected value at line 1 column 6"},
    // Literals: lower case and complete only.
    {"null_cut", "nul", "EOF while parsing a value at line 1 column 3"},
    {"null_misspelt", "nulx", "expected ident at line 1 column 4"},
    {"true_capital", "True", "expected value at line 1 column 1"},
    {"false_misspelt", "fals3", "expected ident at line 1 column 5"},
    // Strings.
    {"string_open", "\"abc", "EOF while parsing a string at line 1 column 4"},
    {"escape_unknown", "\"a\\x\"", "invalid escape at line 1 column 4"},
    {"escape_eof", "\"a\\", "EOF while parsing a string at line 1 column 3"},
    {"hex_short", "\"\\u12\"", "unexpected end of hex escape at line 1 column 6"},
    {"hex_eof", "\"\\u12", "EOF while parsing a string at line 1 column 5"},
    {"lone_high", "\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"lone_low", "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"high_then_bmp", "\"\\ud800\\u0041\"",
     "lone leading surrogate in hex escape at line 1 column 13"},
    {"raw_control", "\"a\x01\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"raw_newline", "\"a\nb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"not_utf8", "\"\xff\"", "invalid unicode code point at line 1 column 2"},
    {"overlong_utf8", "\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
    {"utf8_cut", "\"\xe2\x82\"", "invalid unicode code point at line 1 column 2"},
    // Numbers.
    {"leading_zero", "01", "invalid number at line 1 column 2"},
    {"minus_alone", "-", "EOF while parsing a value at line 1 column 1"},
    {"minus_letter", "-x", "invalid number at line 1 column 2"},
    {"plus_sign", "+1", "expected value at line 1 column 1"},
    {"point_eof", "1.", "EOF while parsing a value at line 1 column 2"},
    {"point_letter", "1.x", "invalid number at line 1 column 3"},
    {"point_first", ".5", "expected value at line 1 column 1"},
    {"exponent_eof", "1e+", "EOF while parsing a value at line 1 column 3"},
    {"exponent_letter", "1ex", "invalid number at line 1 column 3"},
    {"too_large", "1e400", "number out of range at line 1 column 5"},
    {"too_large_negative", "-2e308", "number out of range at line 1 column 6"},
    // After the value.
    {"second_value", "1 2", "trailing characters at line 1 column 3"},
    {"garbage_after", "{}x", "trailing characters at line 1 column 3"},
};

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, FailsWithMessageAndPosition) {
  const RejectCase& c = GetParam();
  SCOPED_TRACE(c.input);
  // Input that is wrongly accepted yields "ok", which matches no row, so it fails here as well.
  EXPECT_EQ(generic_error(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(JsonReader, RejectTest, ::testing::ValuesIn(kRejects),
                         [](const auto& row) { return std::string(row.param.name); });

// Whether decode<T> can be called for T at all.
template <class T>
constexpr bool kDecodable = requires(std::string_view bytes) {
  // A requires expression checks the call against the declaration and does not look into the
  // function body. The false results below therefore depend on decode being constrained in its
  // signature; an error raised inside its body would not turn this false.
  decode<T>(bytes);
};

// A type without a reader is refused when the program is compiled, not when it is linked.
TEST(JsonReader, OnlyRecordsWithAReaderDecode) {
  EXPECT_TRUE(kDecodable<localapi::types::Status>);
  EXPECT_TRUE(kDecodable<localapi::types::ErrorJson>);
  EXPECT_TRUE(kDecodable<json>);
  EXPECT_FALSE(kDecodable<int>);
  EXPECT_FALSE(kDecodable<std::string>);
  // PeerStatus is read as part of a Status but is not a top-level record, so decoding it directly
  // is refused.
  EXPECT_FALSE(kDecodable<localapi::types::PeerStatus>);
}

TEST(JsonReader, ErrorTextHasLineAndColumn) {
  // Line and column differ, so swapping them in the text would be noticed.
  const JsonError error{"trailing characters", 3, 7};
  EXPECT_EQ(error.text(), "trailing characters at line 3 column 7");
}

TEST(JsonReader, GenericObjectsSortKeysAndKeepTheLaterDuplicate) {
  // Generic objects accept a repeated key and the later value wins, whereas a record such as
  // Notify refuses a repeated field as a duplicate.
  const auto value = decode<json>(R"({"b":1,"a":[true,null,"x"],"b":2})");
  ASSERT_TRUE(value) << value.error().text();
  EXPECT_EQ(value->dump(), R"({"a":[true,null,"x"],"b":2})");
}

TEST(JsonReader, GenericIntegersStayExact) {
  // The values are 2^64 - 1, -2^63, 2^53 + 1 and 2^64. Reading the third through a double would
  // give 9007199254740992, so integers must not take that route while they fit in 64 bits.
  const auto value = decode<json>(
      "[18446744073709551615,-9223372036854775808,9007199254740993,18446744073709551616]");
  ASSERT_TRUE(value) << value.error().text();
  EXPECT_EQ((*value)[0].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_EQ((*value)[1].get<std::int64_t>(), INT64_MIN);
  // Beyond double precision, yet exact.
  EXPECT_EQ((*value)[2].get<std::uint64_t>(), 9007199254740993ULL);
  // Past 2^64 - 1 only a double can hold it.
  EXPECT_TRUE((*value)[3].is_number_float());
}

TEST(JsonReader, GenericMinusZeroIsAFloat) {
  // An integer has no negative zero, so storing this as one would lose the sign.
  const auto value = decode<json>("-0");
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->is_number_float());
  // signbit is needed because -0.0 == 0.0 is true.
  EXPECT_TRUE(std::signbit(value->get<double>()));
}

TEST(JsonReader, TinyNumbersReadAsZero) {
  // These lie below the smallest double, about 4.9e-324. Underflow is accepted and keeps the sign,
  // while overflow such as 1e400 is an error.
  const auto value = decode<json>("[1e-400,-1e-400]");
  ASSERT_TRUE(value) << value.error().text();
  EXPECT_EQ((*value)[0].get<double>(), 0.0);
  EXPECT_TRUE(std::signbit((*value)[1].get<double>()));
}

TEST(JsonReader, StringsDecodeEscapesAndSurrogatePairs) {
  // The raw literal passes the backslashes to the reader undecoded. The pair d83d, de00 combines
  // to 0x10000 + (0x3d << 10) + 0x200 = U+1F600, which takes four bytes in UTF-8.
  const auto value = decode<json>(R"(["\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "\u0000"])");
  ASSERT_TRUE(value) << value.error().text();
  EXPECT_EQ((*value)[0].get<std::string>(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ((*value)[1].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80");
  // Built with an explicit length, because a plain literal would end at the zero byte and compare
  // as empty.
  EXPECT_EQ((*value)[2].get<std::string>(), std::string(1, '\0'));
}

// Form feed and vertical tab count as blanks for isspace but not in JSON, so they are refused both
// before and after a value.
TEST(JsonReader, WhitespaceIsOnlyTheFourBytes) {
  EXPECT_EQ(generic_error(" \t\r\n[ 1 , 2 ] \n"), "ok");
  EXPECT_EQ(generic_error("\f1"), "expected value at line 1 column 1");
  EXPECT_EQ(generic_error("1\v"), "trailing characters at line 1 column 2");
}

// The innermost array is empty. The depth must be at least 1 for the result to be a JSON value.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, GenericNestingStopsAtTheBudget) {
  // The 128th open level is the one refused, and the error is placed at its opening bracket.
  EXPECT_EQ(generic_error(nested_arrays(127)), "ok");
  EXPECT_EQ(generic_error(nested_arrays(128)), "recursion limit exceeded at line 1 column 128");
  // Objects and arrays draw on the same budget: one array, one object and 126 more arrays make 128
  // levels. The 128th bracket follows a 6-byte prefix, hence column 6 + 126 = 132.
  EXPECT_EQ(generic_error("[{\"a\":" + nested_arrays(126) + "}]"),
            "recursion limit exceeded at line 1 column 132");
}

TEST(JsonReader, HostileNestingNeverOverflowsTheStack) {
  // The same text is read twice, once as a value to keep and once as a value to skip, since the
  // two take different paths with different depth rules.
  const std::string deep = nested_arrays(100'000);
  // Kept: the budget ends it early.
  EXPECT_EQ(generic_error(deep), "recursion limit exceeded at line 1 column 128");
  // Skipped under an unknown key: read to the end without recursion.
  const auto skipped = decode<Prefs>("{\"Unknown\":" + deep + "}");
  EXPECT_TRUE(skipped) << skipped.error().text();
  // Unbalanced, it still fails cleanly.
  const auto open = decode<Prefs>("{\"Unknown\":" + std::string(100'000, '[') + "}");
  ASSERT_FALSE(open);
  // The closing brace arrives where the innermost array still needs an element.
  EXPECT_EQ(open.error().message, "expected value");
}

}  // namespace
}  // namespace rurored
