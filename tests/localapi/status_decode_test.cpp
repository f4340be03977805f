// The status record, its peers and small parts: null handling per kind, maps, both forms, integer
// ranges, the lenient state, the nesting budget and the two naming functions.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::types::BackendState;
using localapi::types::decode;
using localapi::types::decode_status;
using localapi::types::Instant;
using localapi::types::PeerStatus;
using localapi::types::Status;

// Folds both outcomes into one string, so a table row can state "ok" or the full error text and be
// checked with a single comparison. The record itself is dropped; tests that look at fields call
// decode directly.
std::string error_text(std::string_view input) {
  const auto result = decode<Status>(input);
  return result ? "ok" : result.error().text();
}

// The third input puts whitespace on both sides of the object, which must not change the result.
// Comparing with a default Status covers all the fields its equality looks at, not only those
// named in a test.
TEST(StatusDecode, EmptyObjectAndEmptyArrayGiveMissingValues) {
  for (const char* input : {"{}", "[]", " {}\n"}) {
    SCOPED_TRACE(input);
    const auto status = decode<Status>(input);
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(*status, Status{});
  }
}

TEST(StatusDecode, NullGivesEmptyOrNoneWhereTheKindAllows) {
  // Version, AuthURL and MagicDNSSuffix are left out on purpose: they are texts, and a null there
  // is an error, as the version_null row shows. BackendState can be listed because its lenient
  // reader turns null into NoState.
  const auto status =
      decode<Status>(R"({"BackendState":null,"TailscaleIPs":null,"Self":null,"Health":null,)"
                     R"("CurrentTailnet":null,"Peer":null,"User":null,"ExitNodeStatus":null})");
  // ASSERT rather than EXPECT, because the next line dereferences the result, which is only
  // allowed when it holds a value.
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(*status, Status{});
}

TEST(StatusDecode, ReadsEveryKey) {
  // Values that could be mixed up differ between levels: the outer and the tailnet MagicDNSSuffix,
  // and the IDs of Self and the peer. A nested key stored into the wrong record would therefore
  // show. Extra is an unknown key, so its whole nested value must be skipped without failing the
  // decode.
  const auto status = decode<Status>(R"({
    "Version": "1.80.0", "BackendState": "Running", "AuthURL": "https://login/a",
    "TailscaleIPs": ["100.64.0.1", "fd7a::1"],
    "Self": {"ID": "self", "HostName": "box", "DNSName": "box.net.", "OS": "linux", "UserID": 7,
             "TailscaleIPs": ["100.64.0.1"], "Online": true, "KeyExpiry": "2030-01-01T00:00:00Z"},
    "Health": ["warn"], "MagicDNSSuffix": "net.example",
    "CurrentTailnet": {"Name": "corp", "MagicDNSSuffix": "corp.example", "MagicDNSEnabled": true},
    "Peer": {"k1": {"ID": "p1", "HostName": "h1", "ExitNodeOption": true,
                    "LastSeen": "2024-05-01T10:00:00.5Z", "Relay": "fra", "CurAddr": "1.2.3.4:5"}},
    "User": {"7": {"ID": 7, "LoginName": "ann@example", "DisplayName": "Ann"}},
    "ExitNodeStatus": {"ID": "p1", "Online": true, "TailscaleIPs": ["100.64.0.2/32"]},
    "Extra": {"ignored": [1, 2, {"deep": null}]}
  })");
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->version, "1.80.0");
  EXPECT_EQ(status->backend_state, BackendState::Running);
  EXPECT_EQ(status->auth_url, "https://login/a");
  EXPECT_EQ(status->ips, (std::vector<std::string>{"100.64.0.1", "fd7a::1"}));
  ASSERT_TRUE(status->self);
  EXPECT_EQ(status->self->dns_name, "box.net.");
  EXPECT_EQ(status->self->user_id, 7);
  EXPECT_TRUE(status->self->online);
  // An Instant here is seconds since the Unix epoch followed by nanoseconds. Midnight UTC on 1
  // January 2030 is 1893456000 seconds, with no fraction.
  EXPECT_EQ(status->self->key_expiry, (Instant{1893456000, 0}));
  EXPECT_EQ(status->health, std::vector<std::string>{"warn"});
  EXPECT_EQ(status->magic_dns_suffix, "net.example");
  ASSERT_TRUE(status->current_tailnet);
  EXPECT_EQ(status->current_tailnet->magic_dns_suffix, "corp.example");
  EXPECT_TRUE(status->current_tailnet->magic_dns_enabled);
  ASSERT_EQ(status->peer.size(), 1u);
  // Peers are held as a list and reached by position, so the name "k1" is not used to find the
  // record. Users below are looked up by their name in the body.
  const PeerStatus& peer = status->peer.at(0);
  EXPECT_EQ(peer.id, "p1");
  EXPECT_TRUE(peer.exit_node_option);
  // The fraction .5 becomes 500,000,000 nanoseconds, and 1714557600 is 10:00:00 UTC on 1 May 2024.
  EXPECT_EQ(peer.last_seen, (Instant{1714557600, 500'000'000}));
  EXPECT_EQ(peer.cur_addr, "1.2.3.4:5");
  // The lookup key is the text "7" from the object's member name, not the integer in the user's ID
  // field.
  EXPECT_EQ(status->user.at("7").display_name, "Ann");
  ASSERT_TRUE(status->exit_node_status);
  // The address text is kept as it came, with its /32 suffix; the decoder does not split or
  // normalise it.
  EXPECT_EQ(status->exit_node_status->ips, std::vector<std::string>{"100.64.0.2/32"});
}

// One body and its outcome. The input is the complete body, so the columns in the expected text
// count from its first byte.
struct StatusCase {
  const char* name;
  std::string input;
  std::string expected;  // "ok" or the whole error text
};

// GoogleTest finds this overload through the namespace of the row type and uses it to print the
// parameter, so a failure shows the row's name instead of a dump of its bytes.
void PrintTo(const StatusCase& row, std::ostream* os) {
  *os << row.name;
}

// Columns count from 1 and point at the last byte read when the error was raised. For a scalar
// that is its final byte: in version_null, null fills columns 12 to 15. A container of the wrong
// type is refused at its opening bracket, column 9 in peer_array. A repeated key is refused at the
// closing quote of its second name, column 19 in self_twice, before the second value is read.
const StatusCase kStatusCases[] = {
    // Texts never take null.
    {"version_null", R"({"Version":null})",
     "invalid type: null, expected a string at line 1 column 15"},
    {"one_peer_online_null", R"({"Peer":{"a":{},"b":{"Online":null}}})",
     "invalid type: null, expected a boolean at line 1 column 34"},
    // A map must be an object.
    {"peer_array", R"({"Peer":[]})", "invalid type: sequence, expected a map at line 1 column 9"},
    {"user_text", R"({"User":"x"})",
     "invalid type: string \"x\", expected a map at line 1 column 11"},
    // A null record inside a map is no record.
    {"peer_value_null", R"({"Peer":{"a":null}})",
     "invalid type: null, expected struct PeerStatus at line 1 column 17"},
    {"self_number", R"({"Self":1})",
     "invalid type: integer `1`, expected struct PeerStatus at line 1 column 9"},
    {"tailnet_text", R"({"CurrentTailnet":"x"})",
     "invalid type: string \"x\", expected struct NetworkStatus at line 1 column 21"},
    {"exit_node_true", R"({"ExitNodeStatus":true})",
     "invalid type: boolean `true`, expected struct ExitNodeStatus at line 1 column 22"},
    {"body_text", R"("x")",
     "invalid type: string \"x\", expected struct Status at line 1 column 3"},
    // Lists: null elements and other containers fail.
    {"ips_null_element", R"({"ExitNodeStatus":{"TailscaleIPs":[null]}})",
     "invalid type: null, expected a string at line 1 column 39"},
    {"ips_object", R"({"ExitNodeStatus":{"TailscaleIPs":{}}})",
     "invalid type: map, expected a sequence at line 1 column 35"},
    {"health_text", R"({"Health":"bad"})",
     "invalid type: string \"bad\", expected a sequence at line 1 column 15"},
    {"ips_null", R"({"ExitNodeStatus":{"TailscaleIPs":null}})", "ok"},
    // The user's id is the same integer kind as the peer's UserID.
    {"user_id_minus_zero", R"({"User":{"7":{"ID":-0}}})",
     "invalid type: floating point `-0.0`, expected i64 at line 1 column 21"},
    // A repeated key fails even when the first value was a null that reads as empty.
    {"ips_null_then_list", R"({"ExitNodeStatus":{"TailscaleIPs":null,"TailscaleIPs":[]}})",
     "duplicate field `TailscaleIPs` at line 1 column 53"},
    {"self_twice", R"({"Self":null,"Self":null})", "duplicate field `Self` at line 1 column 19"},
    // A status array: elements in key order, a twelfth is one too many.
    {"array_twelve", R"(["",0,"",[],null,[],"",null,{},{},null,1])",
     "trailing characters at line 1 column 40"},
    // Only whitespace after the value.
    {"then_newline", "{}\n", "ok"},
    {"then_other", "{}\n#", "trailing characters at line 2 column 1"},
    // The state reader still needs well-formed JSON.
    {"state_unterminated", R"({"BackendState":"Running})",
     "EOF while parsing a string at line 1 column 25"},
    {"state_bad_array", R"({"BackendState":[1,]})", "trailing comma at line 1 column 20"},
};

// The fixture holds no state; it ties the parameter type to the suite. Each table in these tests
// has its own row type and so needs its own fixture class.
class StatusCaseTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusCaseTest, Decodes) {
  const StatusCase& c = GetParam();
  SCOPED_TRACE(c.input);
  EXPECT_EQ(error_text(c.input), c.expected);
}

// The lambda turns the row's name into the test name suffix. GoogleTest accepts only letters,
// digits and underscores there and requires each name to be unique within the table, so a new row
// must keep to that.
INSTANTIATE_TEST_SUITE_P(Status, StatusCaseTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Names inside a map are data, so a repeat replaces the earlier entry. This differs from a
// repeated key of a record, such as Self, which is an error.
TEST(StatusDecode, RepeatedMapNameKeepsTheLaterValue) {
  const auto status =
      decode<Status>(R"({"Peer":{"a":{"ID":"first","Online":true},"a":{"ID":"second"}},)"
                     R"("User":{"7":{"LoginName":"old"},"7":{"DisplayName":"new"}}})");
  ASSERT_TRUE(status) << status.error().text();
  ASSERT_EQ(status->peer.size(), 1u);
  EXPECT_EQ(status->peer.at(0).id, "second");
  EXPECT_FALSE(status->peer.at(0).online);  // nothing of the first value survives
  ASSERT_EQ(status->user.size(), 1u);
  // The second value has no LoginName, so "old" must be gone: the later record starts from its
  // Missing values and is not merged into the first.
  EXPECT_EQ(status->user.at("7").login_name, "");
  EXPECT_EQ(status->user.at("7").display_name, "new");
}

// Peers keep the body's order; names compare after unescaping, and a name that held escapes is
// still told apart once the next name is read.
TEST(StatusDecode, PeerNamesAreComparedUnescaped) {
  // Unescaped, the names are ab, ac, ab and b. The third entry replaces the first in its slot
  // instead of being appended, so the IDs come out as 3, 2, 4 in three entries.
  const auto status = decode<Status>(
      R"({"Peer":{"\u0061b":{"ID":"1"},"\u0061c":{"ID":"2"},"ab":{"ID":"3"},"b":{"ID":"4"}}})");
  ASSERT_TRUE(status) << status.error().text();
  ASSERT_EQ(status->peer.size(), 3u);
  EXPECT_EQ(status->peer[0].id, "3");
  EXPECT_EQ(status->peer[1].id, "2");
  EXPECT_EQ(status->peer[2].id, "4");
}

// Checks repeated names in a large map. The body has 1001 entries but 1000 distinct names, and the
// repeat of n500 must land at index 500 without moving its neighbours.
TEST(StatusDecode, ManyPeersWithARepeatedName) {
  std::string body = R"({"Peer":{)";
  for (int n = 0; n < 1000; ++n)
    body += "\"n" + std::to_string(n) + R"(":{"ID":")" + std::to_string(n) + "\"},";
  // The loop leaves a comma after every entry, so the body needs this last entry to be valid JSON.
  // It sets only OS, which is why the ID at index 500 is expected to be empty.
  body += R"("n500":{"OS":"later"}}})";
  const auto status = decode<Status>(body);
  ASSERT_TRUE(status) << status.error().text();
  ASSERT_EQ(status->peer.size(), 1000u);
  for (int n = 0; n < 1000; ++n) {
    const std::string want = n == 500 ? "" : std::to_string(n);  // nothing of the first value
    EXPECT_EQ(status->peer[static_cast<std::size_t>(n)].id, want);
  }
  EXPECT_EQ(status->peer[500].os, "later");
}

// Room made beforehand, fewer or more than the peers, sizes the list and its index of names and
// changes nothing read: a repeated name still keeps only its later value.
TEST(StatusDecode, RoomForPeersReadsTheSame) {
  std::string body = R"({"Peer":{)";
  for (int n = 0; n < 300; ++n)
    body += "\"n" + std::to_string(n) + R"(":{"ID":")" + std::to_string(n) + "\"},";
  // The repeats hit an early name and the last one added, so 302 entries give 300 peers.
  body += R"("n7":{"OS":"later"},"n299":{"ID":"last"}}})";
  // The decode without room is the reference for all the sizes below. It is asserted first because
  // the loop dereferences it.
  const auto plain = decode<Status>(body);
  ASSERT_TRUE(plain) << plain.error().text();
  // The sizes lie far below, just around and far above the 300 distinct peers, so the list has to
  // grow in some runs and is larger than needed in others.
  for (const std::size_t room : {1, 31, 32, 299, 300, 301, 5000}) {
    SCOPED_TRACE(room);
    const auto status = decode_status(body, room);
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(*status, *plain);
    // The room is a lower bound on capacity only; the list's size still comes from the body, which
    // the equality check above covers.
    EXPECT_GE(status->peer.capacity(), room);
  }
  // With a null map, an empty one or none at all, asking for room must not create peers.
  for (const char* input : {R"({"Peer":null})", R"({"Peer":{}})", "[]"}) {
    SCOPED_TRACE(input);
    const auto status = decode_status(input, 100);
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_TRUE(status->peer.empty());
  }
}

TEST(StatusDecode, ArrayFormsFollowDeclarationOrder) {
  // One element fills Version, the first key in declaration order; the other ten fields keep their
  // Missing values.
  const auto status = decode<Status>(R"(["1.2.3"])");
  ASSERT_TRUE(status) << status.error().text();
  Status expected;
  expected.version = "1.2.3";
  EXPECT_EQ(*status, expected);

  // The Self array supplies all fifteen fields. Its five booleans alternate, starting with true,
  // so reading them one place off would turn every check on them around. The null is LastSeen,
  // which reads as none. CurrentTailnet stops after two of its three elements.
  const auto with_peer =
      decode<Status>(R"({"Self":["id","host","dns","os",5,["ip"],true,false,true,false,true,)"
                     R"("2030-01-01T00:00:00Z",null,"relay","addr"],)"
                     R"("CurrentTailnet":["corp","corp.example"]})");
  ASSERT_TRUE(with_peer) << with_peer.error().text();
  const PeerStatus& self = *with_peer->self;
  EXPECT_EQ(self.os, "os");
  EXPECT_EQ(self.user_id, 5);
  EXPECT_TRUE(self.online);
  EXPECT_FALSE(self.active);
  EXPECT_TRUE(self.exit_node);
  EXPECT_FALSE(self.exit_node_option);
  EXPECT_TRUE(self.expired);
  EXPECT_TRUE(self.key_expiry);
  EXPECT_FALSE(self.last_seen);
  EXPECT_EQ(self.cur_addr, "addr");
  EXPECT_EQ(with_peer->current_tailnet->name, "corp");
  EXPECT_EQ(with_peer->current_tailnet->magic_dns_suffix, "corp.example");
  EXPECT_FALSE(with_peer->current_tailnet->magic_dns_enabled);
}

// The number is raw JSON text that the test pastes into a body, so a row can also hold a quoted
// string or null.
struct IntegerCase {
  const char* name;
  std::string number;
  std::string expected;  // the value as decimal text, or the whole error text
};

void PrintTo(const IntegerCase& row, std::ostream* os) {
  *os << row.name;
}

// UserID is the signed 64-bit integer kind; the prefix {"Self":{"UserID": is 18 bytes.
const IntegerCase kIntegers[] = {
    {"negative", "-5", "-5"},
    {"zero", "0", "0"},
    {"max", "9223372036854775807", "9223372036854775807"},
    {"min", "-9223372036854775808", "-9223372036854775808"},
    // 2^63 to 2^64 - 1 are integers, but not i64 ones.
    {"two_pow_63", "9223372036854775808",
     "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 37"},
    {"u64_max", "18446744073709551615",
     "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 38"},
    // Beyond that, of either sign, only a float can hold it.
    {"two_pow_64", "18446744073709551616",
     "invalid type: floating point `18446744073709551616.0`, expected i64 at line 1 column 38"},
    {"below_min", "-9223372036854775809",
     "invalid type: floating point `-9223372036854775808.0`, expected i64 at line 1 column 38"},
    // Fractions, exponents and minus zero are floats.
    {"fraction", "1.5", "invalid type: floating point `1.5`, expected i64 at line 1 column 21"},
    {"minus_zero", "-0", "invalid type: floating point `-0.0`, expected i64 at line 1 column 20"},
    {"exponent", "1e2", "invalid type: floating point `100.0`, expected i64 at line 1 column 21"},
    {"digits_as_text", "\"5\"", "invalid type: string \"5\", expected i64 at line 1 column 21"},
    {"null", "null", "invalid type: null, expected i64 at line 1 column 22"},
};

class IntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTest, ReadsSigned64BitRangeOnly) {
  const IntegerCase& c = GetParam();
  SCOPED_TRACE(c.number);
  // The error column is the 18-byte prefix plus the length of the number: 9223372036854775808 has
  // 19 digits and fails at column 37, while 18446744073709551615 has 20 and fails at 38. The two
  // closing braces end Self and the status.
  const auto status = decode<Status>(R"({"Self":{"UserID":)" + c.number + "}}");
  // The value goes back to decimal text so that good and failing rows share one comparison. Self
  // can be dereferenced after a successful decode because the body always contains it.
  const std::string got = status ? std::to_string(status->self->user_id) : status.error().text();
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Status, IntegerTest, ::testing::ValuesIn(kIntegers),
                         [](const auto& row) { return std::string(row.param.name); });

// The json member is one complete JSON value, quotes included where it is a string, and is placed
// directly after the BackendState key.
struct StateCase {
  const char* name;
  std::string json;
  BackendState expected;
};

void PrintTo(const StateCase& row, std::ostream* os) {
  *os << row.name;
}

// No row expects an error: whatever is not an exact name or a plain integer from 0 to 6 reads as
// NoState, whatever its JSON type. So 6 is Running, while 6.0, 6e0 and the text "6" are not.
const StateCase kStates[] = {
    {"running_name", R"("Running")", BackendState::Running},
    {"machine_auth_name", R"("NeedsMachineAuth")", BackendState::NeedsMachineAuth},
    {"escaped_name", R"("Stoppe\u0064")", BackendState::Stopped},
    // Only the exact name counts.
    {"small_r", R"("running")", BackendState::NoState},
    {"padded", R"(" Running")", BackendState::NoState},
    {"unknown_word", R"("Paused")", BackendState::NoState},
    {"digit_text", R"("6")", BackendState::NoState},
    // Numbers 0 to 6, written as plain non-negative integers.
    {"six", "6", BackendState::Running},
    {"one", "1", BackendState::InUseOtherUser},
    {"zero", "0", BackendState::NoState},
    {"seven", "7", BackendState::NoState},
    {"huge", "123456789012345678901234567890", BackendState::NoState},
    {"minus_one", "-1", BackendState::NoState},
    {"minus_zero", "-0", BackendState::NoState},
    {"six_point_zero", "6.0", BackendState::NoState},
    {"six_exponent", "6e0", BackendState::NoState},
    {"true", "true", BackendState::NoState},
    {"null", "null", BackendState::NoState},
    {"empty_object", "{}", BackendState::NoState},
    {"empty_array", "[]", BackendState::NoState},
    {"nested", R"([{"Running":6}])", BackendState::NoState},
};

class StateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateTest, ReadsLeniently) {
  const StateCase& c = GetParam();
  SCOPED_TRACE(c.json);
  // Lenient covers the meaning of the value, not its syntax. The value is still parsed, so
  // malformed JSON fails, as the state_bad_array row shows.
  const auto status = decode<Status>(R"({"BackendState":)" + c.json + "}");
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->backend_state, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Status, StateTest, ::testing::ValuesIn(kStates),
                         [](const auto& row) { return std::string(row.param.name); });

// Running and NeedsMachineAuth are also names the state reader accepts, so for them text and
// reader must agree on the exact spelling.
TEST(BackendState, TextIsTheName) {
  EXPECT_EQ(to_string(BackendState::NoState), "NoState");
  EXPECT_EQ(to_string(BackendState::InUseOtherUser), "InUseOtherUser");
  EXPECT_EQ(to_string(BackendState::NeedsMachineAuth), "NeedsMachineAuth");
  EXPECT_EQ(to_string(BackendState::Running), "Running");
}

// Builds one array inside another, the innermost empty: a depth of 3 gives [[[]]].
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(StatusDecode, NestingBudgetCountsTheRecordItself) {
  // The status object is level 1, so 126 arrays inside it reach level 127.
  EXPECT_EQ(error_text(R"({"BackendState":)" + nested_arrays(126) + "}"), "ok");
  // One array more makes level 128, which is refused. The key and its colon end at column 16, so
  // the 127th opening bracket is at 16 + 127 = 143, where the error is reported.
  EXPECT_EQ(error_text(R"({"BackendState":)" + nested_arrays(127) + "}"),
            "recursion limit exceeded at line 1 column 143");
  // A skipped value uses none of the budget.
  EXPECT_EQ(error_text(R"({"Other":)" + nested_arrays(127) + "}"), "ok");
  // The same depth that fails under a known key passes under an unknown one, and so does one far
  // beyond the limit. Skipping must therefore cope with very deep input without relying on the
  // budget to stop it.
  EXPECT_EQ(error_text(R"({"Other":)" + nested_arrays(100'000) + "}"), "ok");
}

// Two input names and what the two naming functions must return for them.
struct NameCase {
  const char* name;
  std::string dns_name;
  std::string host_name;
  std::string short_name;
  std::string magic_dns_name;
};

void PrintTo(const NameCase& row, std::ostream* os) {
  *os << row.name;
}

// The rows follow one chain. The magic DNS name is the DNS name without its trailing dots, or the
// host name if nothing is left. The short name is the part of that before the first dot, or the
// whole host name if that part is empty. For ".beta." the magic name is ".beta", its first label
// is empty, and the short name is "h.x" uncut.
const NameCase kNames[] = {
    {"fqdn", "alpha.beta.gamma.", "Alpha-PC", "alpha", "alpha.beta.gamma"},
    // Every trailing dot goes.
    {"many_dots", "alpha...", "x", "alpha", "alpha"},
    // An empty DNS name falls back to the host name; only the short name cuts it.
    {"no_dns", "", "host.lan", "host", "host.lan"},
    {"only_dots", "...", "h", "h", "h"},
    // No first label: the host name whole, never its own first label.
    {"leading_dot", ".beta.", "h.x", "h.x", ".beta"},
    {"host_leading_dot", "", ".x", ".x", ".x"},
    {"both_empty", "", "", "", ""},
    // No case change or other normalisation.
    {"case_kept", "Alpha.Beta", "h", "Alpha", "Alpha.Beta"},
};

class NameTest : public ::testing::TestWithParam<NameCase> {};

// Both functions are checked on the same record, with only the two names set, so the results
// depend on nothing else in it.
TEST_P(NameTest, NamesTheDevice) {
  const NameCase& c = GetParam();
  PeerStatus peer;
  peer.dns_name = c.dns_name;
  peer.host_name = c.host_name;
  EXPECT_EQ(peer.short_name(), c.short_name);
  EXPECT_EQ(peer.magic_dns_name(), c.magic_dns_name);
}

INSTANTIATE_TEST_SUITE_P(PeerStatus, NameTest, ::testing::ValuesIn(kNames),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PeerStatusNames, AreViewsIntoTheRecord) {
  PeerStatus peer;
  peer.dns_name = "alpha.beta.";
  // The short name is a view, not a copy. It starts at the first byte of dns_name, hence the equal
  // pointers, and it must not be used after the record is destroyed or that string is changed.
  const std::string_view name = peer.short_name();
  EXPECT_EQ(name.data(), peer.dns_name.data());
}

}  // namespace
}  // namespace rurored
