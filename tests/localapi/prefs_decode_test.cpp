// The common record rules, shown on the preferences record: both forms, key matching, repeated and
// unknown keys, the kinds' type tests, the top-level value and what may follow it.
#include <gtest/gtest.h>

#include <string>

#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::types::decode;
using localapi::types::Prefs;

Prefs prefs_with(std::string control_url, bool route_all) {
  Prefs p;
  p.control_url = std::move(control_url);
  p.route_all = route_all;
  return p;
}

Prefs full_prefs() {
  Prefs p;
  p.control_url = "https://ctl.example";
  p.route_all = true;
  p.exit_node_id = "n1";
  p.exit_node_allow_lan_access = true;
  p.corp_dns = true;
  p.want_running = true;
  p.logged_out = true;
  p.hostname = "box";
  p.force_daemon = true;
  return p;
}

constexpr const char* kFullPrefs =
    R"({"ControlURL":"https://ctl.example","RouteAll":true,"ExitNodeID":"n1",)"
    R"("ExitNodeAllowLanAccess":true,"CorpDNS":true,"WantRunning":true,"LoggedOut":true,)"
    R"("Hostname":"box","ForceDaemon":true})";

struct PrefsCase {
  const char* name;
  std::string input;
  std::string error;  // the whole error text; empty when the decode succeeds
  Prefs expected{};
};

void PrintTo(const PrefsCase& row, std::ostream* os) {
  *os << row.name;
}

const PrefsCase kPrefsCases[] = {
    // Every key missing gives the Missing values, in both forms.
    {"empty_object", "{}", ""},
    {"empty_array", "[]", ""},
    {"every_key", kFullPrefs, "", full_prefs()},
    // The array form: values in declaration order, the rest missing.
    {"array_two", R"(["https://c",true])", "", prefs_with("https://c", true)},
    {"array_nine", R"(["https://c",true,"n1",true,true,true,true,"box",true])", "",
     [] {
       Prefs p = full_prefs();
       p.control_url = "https://c";
       return p;
     }()},
    // A tenth element has no key to go to.
    {"array_ten", R"(["",false,"",false,false,false,false,"",false,1])",
     "trailing characters at line 1 column 47"},
    {"array_nine_then_comma", R"(["",false,"",false,false,false,false,"",false,])",
     "trailing comma at line 1 column 47"},
    {"array_trailing_comma", R"(["a",])", "trailing comma at line 1 column 6"},
    // Null under a text or a boolean fails.
    {"control_url_null", R"({"ControlURL":null})",
     "invalid type: null, expected a string at line 1 column 18"},
    {"array_null_text", "[null]", "invalid type: null, expected a string at line 1 column 5"},
    // Booleans are only true and false.
    {"want_running_text", R"({"WantRunning":"true"})",
     "invalid type: string \"true\", expected a boolean at line 1 column 21"},
    {"want_running_one", R"({"WantRunning":1})",
     "invalid type: integer `1`, expected a boolean at line 1 column 16"},
    {"route_all_object", R"({"RouteAll":{}})",
     "invalid type: map, expected a boolean at line 1 column 13"},
    // A known key twice fails before its second value is read, even with equal values.
    {"route_all_twice", R"({"RouteAll":true,"RouteAll":true})",
     "duplicate field `RouteAll` at line 1 column 27"},
    {"duplicate_with_bad_value", R"({"RouteAll":true,"RouteAll":@})",
     "duplicate field `RouteAll` at line 1 column 27"},
    // Names are compared after unescaping, so this is the same key again.
    {"duplicate_escaped", R"({"RouteAll":true,"Route\u0041ll":false})",
     "duplicate field `RouteAll` at line 1 column 32"},
    {"escaped_name", R"({"Control\u0055RL":"u"})", "", prefs_with("u", false)},
    // Names are exact: other cases and spaces make unknown keys, which are skipped.
    {"other_case_names", R"({"HostName":"x","controlurl":"y","ControlURL ":"z","routeall":1})", ""},
    {"unknown_three_times", R"({"X":1,"X":{"a":[null]},"X":"s","RouteAll":true})", "",
     prefs_with("", true)},
    // A skipped value must still be well-formed.
    {"unknown_malformed", R"({"X":[1,}})", "expected value at line 1 column 9"},
    {"unknown_bad_string", "{\"X\":\"\x01\"}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
    // A body that is not a record.
    {"body_number", "5", "invalid type: integer `5`, expected struct Prefs at line 1 column 1"},
    {"body_string", R"("x")",
     "invalid type: string \"x\", expected struct Prefs at line 1 column 3"},
    {"body_true", "true", "invalid type: boolean `true`, expected struct Prefs at line 1 column 4"},
    {"body_null", "null", "invalid type: null, expected struct Prefs at line 1 column 4"},
    {"body_empty", "", "EOF while parsing a value at line 1 column 0"},
    {"body_nul", "nul", "EOF while parsing a value at line 1 column 3"},
    // Only whitespace may follow the record.
    {"then_newline", "{}\n", ""},
    {"then_spaces", "[]  \r\n\t", ""},
    {"then_letter", "{} x", "trailing characters at line 1 column 4"},
    {"then_record", "{}{}", "trailing characters at line 1 column 3"},
};

class PrefsDecodeTest : public ::testing::TestWithParam<PrefsCase> {};

TEST_P(PrefsDecodeTest, Decodes) {
  const PrefsCase& c = GetParam();
  SCOPED_TRACE(c.input);
  const auto result = decode<Prefs>(c.input);
  if (c.error.empty()) {
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, c.expected);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Prefs, PrefsDecodeTest, ::testing::ValuesIn(kPrefsCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PrefsDecode, PositionCountsLinesOfAPrettyBody) {
  const auto result = decode<Prefs>("{\n  \"RouteAll\": true,\n  \"CorpDNS\": \"yes\"\n}");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "invalid type: string \"yes\", expected a boolean at line 3 column 18");
}

}  // namespace
}  // namespace rurored
