// The daemon's error body: which shapes count as its error record.
#include <gtest/gtest.h>

#include <string>

#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::types::decode;
using localapi::types::ErrorJson;

// Feeds fixed response bodies to the JSON decoder and compares the outcome with one string, so a
// decoded message and a failure share the same column. Each row becomes its own named test, and
// the single test body turns a failure into "!" plus the error text before comparing, which pins
// the reported line and column too.
struct ErrorJsonCase {
  // Ends up as the test's name suffix, so it must be unique among the rows and use only letters,
  // digits and underscores.
  const char* name;
  std::string body;
  std::string expected;  // the message, or "!" and the whole error text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the row type's namespace;
// without it a failing row would print as raw bytes.
void PrintTo(const ErrorJsonCase& row, std::ostream* os) {
  *os << row.name;
}

// Columns count bytes from 1: in both_spellings the second key's closing quote is byte 20, where
// the duplicate is reported. In too_deep_member five bytes precede the brackets, so column 132 is
// the 127th bracket; with the outer object that is level 128, while deep_member stops at 127 and
// passes.
const ErrorJsonCase kCases[] = {
    {"lower_key", R"({"error":"denied"})", "denied"},
    {"capital_key", R"({"Error":"denied"})", "denied"},
    // Escapes resolved, nothing trimmed, empty allowed.
    {"escapes_kept_spaces", R"({"error":" a\nb\u00e9 "})", " a\nb\xc3\xa9 "},
    {"empty_text", R"({"error":""})", ""},
    {"other_members_skipped", R"({"code":[1,{"x":null}],"error":"e","error2":5})", "e"},
    {"surrounding_whitespace", " \r\n\t{\"error\":\"e\"}\n ", "e"},
    {"array_of_one", R"(["boom"])", "boom"},
    // Both spellings together are one member repeated.
    {"both_spellings", R"({"error":"a","Error":"b"})",
     "!duplicate field `error` at line 1 column 20"},
    {"lower_twice", R"({"error":"a","error":"b"})", "!duplicate field `error` at line 1 column 20"},
    {"other_case", R"({"ERROR":"a"})", "!missing field `error` at line 1 column 13"},
    {"value_number", R"({"error":5})",
     "!invalid type: integer `5`, expected a string at line 1 column 10"},
    {"value_null", R"({"error":null})",
     "!invalid type: null, expected a string at line 1 column 13"},
    {"empty_array", "[]",
     "!invalid length 0, expected struct ErrorJson with 1 element at line 1 column 2"},
    {"array_of_two", R"(["a","b"])", "!trailing characters at line 1 column 6"},
    {"plain_text", "not json", "!expected ident at line 1 column 2"},
    {"text_value", R"("boom")",
     "!invalid type: string \"boom\", expected struct ErrorJson at line 1 column 6"},
    {"then_garbage", R"({"error":"e"} x)", "!trailing characters at line 1 column 15"},
    // Even skipped members may not nest past the budget.
    {"deep_member", "{\"x\":" + std::string(126, '[') + std::string(126, ']') + ",\"error\":\"e\"}",
     "e"},
    {"too_deep_member",
     "{\"x\":" + std::string(200, '[') + std::string(200, ']') + ",\"error\":\"e\"}",
     "!recursion limit exceeded at line 1 column 132"},
};

class ErrorJsonTest : public ::testing::TestWithParam<ErrorJsonCase> {};

// The error is read only when decoding failed, and the trace adds the body to the failure message
// because the row itself prints only its name.
TEST_P(ErrorJsonTest, Decodes) {
  const ErrorJsonCase& c = GetParam();
  SCOPED_TRACE(c.body);
  const auto result = decode<ErrorJson>(c.body);
  EXPECT_EQ(result ? result->error : "!" + result.error().text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ErrorJson, ErrorJsonTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored
