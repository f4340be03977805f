// The notification record: presence of its optional keys, generic values, nested records.
#include <gtest/gtest.h>

#include <string>

#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::types::BackendState;
using localapi::types::decode;
using localapi::types::Notify;
using nlohmann::json;

// Returns "ok" for accepted input, a text that no reject row expects, so wrongly accepted input
// shows up as a mismatch.
std::string error_text(std::string_view input) {
  const auto result = decode<Notify>(input);
  return result ? "ok" : result.error().text();
}

TEST(NotifyDecode, EmptyObjectHasNothingPresent) {
  const auto n = decode<Notify>("{}");
  ASSERT_TRUE(n) << n.error().text();
  // Version and SessionID are plain strings, so a missing key leaves them empty instead of absent.
  EXPECT_EQ(n->version, "");
  EXPECT_EQ(n->session_id, "");
  // One present member is enough to fail this. The test is for presence, not content, so a member
  // holding false or an empty list would count too.
  EXPECT_FALSE(n->err_message || n->login_finished || n->state || n->prefs || n->browse_to_url ||
               n->self_change || n->peers_changed || n->peers_removed || n->peer_changed_patch ||
               n->initial_status || n->health);
}

TEST(NotifyDecode, NullMeansAbsentForEveryOptionalKey) {
  // Names the eleven optional keys. Version and SessionID are left out because null is a type
  // error for them, as the version_null row below shows.
  const auto n = decode<Notify>(
      R"({"ErrMessage":null,"LoginFinished":null,"State":null,"Prefs":null,"BrowseToURL":null,)"
      R"("SelfChange":null,"PeersChanged":null,"PeersRemoved":null,"PeerChangedPatch":null,)"
      R"("InitialStatus":null,"Health":null})");
  ASSERT_TRUE(n) << n.error().text();
  // This covers the generic keys too: their null leaves the member empty instead of storing a JSON
  // null.
  EXPECT_FALSE(n->err_message || n->login_finished || n->state || n->prefs || n->browse_to_url ||
               n->self_change || n->peers_changed || n->peers_removed || n->peer_changed_patch ||
               n->initial_status || n->health);
}

// Each row carries its own check, since the rows look at members of different types.
struct PresentCase {
  const char* name;
  std::string input;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  bool (*present)(const Notify&);
};

// Prints the row by name; the function pointer would say nothing useful in a failure report.
void PrintTo(const PresentCase& row, std::ostream* os) {
  *os << row.name;
}

// Comparing an optional with a value is false when the optional is empty, so the == checks also
// prove presence. An unknown state, whether the text "Sleeping" or the number 9, becomes NoState
// instead of failing the decode or leaving the member empty.
const PresentCase kPresent[] = {
    // Any non-null generic value counts, however empty or false.
    {"login_finished_empty_object", R"({"LoginFinished":{}})",
     [](const Notify& n) { return n.login_finished.has_value(); }},
    {"login_finished_false", R"({"LoginFinished":false})",
     [](const Notify& n) { return n.login_finished == json(false); }},
    {"login_finished_zero", R"({"LoginFinished":0})",
     [](const Notify& n) { return n.login_finished == json(0); }},
    {"health_empty_text", R"({"Health":""})", [](const Notify& n) { return n.health.has_value(); }},
    // A state that names nothing is still present.
    {"state_unknown_text", R"({"State":"Sleeping"})",
     [](const Notify& n) { return n.state == BackendState::NoState; }},
    {"state_nine", R"({"State":9})",
     [](const Notify& n) { return n.state == BackendState::NoState; }},
    {"state_running", R"({"State":"Running"})",
     [](const Notify& n) { return n.state == BackendState::Running; }},
    // The empty array is a list; elements may be anything, null included.
    {"peers_changed_empty", R"({"PeersChanged":[]})",
     [](const Notify& n) { return n.peers_changed && n.peers_changed->empty(); }},
    {"peers_removed_null_element", R"({"PeersRemoved":[null,1,"x"]})",
     [](const Notify& n) { return n.peers_removed && n.peers_removed->at(0).is_null(); }},
    // The empty text is present; the handler decides what it means.
    {"err_message_empty", R"({"ErrMessage":""})",
     [](const Notify& n) { return n.err_message == std::string(); }},
    {"browse_escaped", R"({"BrowseToURL":"https:\/\/login\/a"})",
     [](const Notify& n) { return n.browse_to_url == std::string("https://login/a"); }},
    // A nested record in its array form.
    {"prefs_array_of_one", R"({"Prefs":["https://ctl"]})",
     [](const Notify& n) {
       // The array may stop early: its one element fills control_url, and want_running keeps its
       // default of false.
       return n.prefs && n.prefs->control_url == "https://ctl" && !n.prefs->want_running;
     }},
    {"initial_status", R"({"InitialStatus":{"BackendState":"Starting","Peer":{"k":{}}}})",
     [](const Notify& n) {
       // The nested state is given as text, and an empty peer object is enough to add an entry
       // under "k".
       return n.initial_status && n.initial_status->backend_state == BackendState::Starting &&
              n.initial_status->peer.size() == 1;
     }},
    // The thirteen-element array form: State is the fifth, Version and SessionID texts.
    {"array_form", R"(["","",null,null,6,null,null,null,null,null,null,null,null])",
     [](const Notify& n) {
       // The number 6 selects Running, the same state as the text form. Null elements mean absent
       // here just as null values do under a key.
       return n.state == BackendState::Running && !n.err_message && !n.login_finished && !n.prefs &&
              !n.browse_to_url && !n.self_change && !n.peers_changed && !n.peers_removed &&
              !n.peer_changed_patch && !n.initial_status && !n.health;
     }},
};

class NotifyPresentTest : public ::testing::TestWithParam<PresentCase> {};

TEST_P(NotifyPresentTest, Decodes) {
  const PresentCase& c = GetParam();
  SCOPED_TRACE(c.input);
  const auto n = decode<Notify>(c.input);
  // Stops before the row's check dereferences a failed result.
  ASSERT_TRUE(n) << n.error().text();
  // A failure here reports only that the check was false, so the trace with the input is what
  // identifies the cause.
  EXPECT_TRUE(c.present(*n));
}

INSTANTIATE_TEST_SUITE_P(Notify, NotifyPresentTest, ::testing::ValuesIn(kPresent),
                         [](const auto& row) { return std::string(row.param.name); });

// Another test file defines a struct of the same name. Both sit in unnamed namespaces, which keeps
// the two definitions from clashing at link time.
struct RejectCase {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const RejectCase& row, std::ostream* os) {
  *os << row.name;
}

// The record itself uses one level of the 128: "health_too_deep" nests only 127 arrays, a depth
// that passes on its own, yet fails at column 10 + 127 = 137. A repeated field is reported at the
// closing quote of its second name, column 21 for State, before its value is read. A fourteenth
// array element is refused at its first byte, column 60, so the array form may be shorter than
// thirteen elements but not longer.
const RejectCase kRejects[] = {
    {"peers_changed_object", R"({"PeersChanged":{}})",
     "invalid type: map, expected a sequence at line 1 column 17"},
    {"err_message_number", R"({"ErrMessage":5})",
     "invalid type: integer `5`, expected a string at line 1 column 15"},
    {"version_null", R"({"Version":null})",
     "invalid type: null, expected a string at line 1 column 15"},
    // Repeated even though the first one was null.
    {"state_twice", R"({"State":null,"State":"Running"})",
     "duplicate field `State` at line 1 column 21"},
    // Failures inside nested records fail the whole message.
    {"initial_status_bad_peer", R"({"InitialStatus":{"Peer":{"k":{"Online":null}}}})",
     "invalid type: null, expected a boolean at line 1 column 44"},
    {"prefs_repeated_key", R"({"Prefs":{"CorpDNS":true,"CorpDNS":true}})",
     "duplicate field `CorpDNS` at line 1 column 34"},
    // Generic values are read in full, under the budget.
    {"login_finished_malformed", R"({"LoginFinished":{"a":}})",
     "expected value at line 1 column 23"},
    {"health_too_deep", "{\"Health\":" + std::string(127, '[') + std::string(127, ']') + "}",
     "recursion limit exceeded at line 1 column 137"},
    {"then_object", "{} {}", "trailing characters at line 1 column 4"},
    {"line_null", "null", "invalid type: null, expected struct Notify at line 1 column 4"},
    {"line_number", "12", "invalid type: integer `12`, expected struct Notify at line 1 column 2"},
    {"line_text", R"("hi")",
     "invalid type: string \"hi\", expected struct Notify at line 1 column 4"},
    {"array_version_null", R"([null,"",null,null,6,null,null,null,null,null,null,null,null])",
     "invalid type: null, expected a string at line 1 column 5"},
    {"array_fourteen", R"(["","",null,null,6,null,null,null,null,null,null,null,null,1])",
     "trailing characters at line 1 column 60"},
};

class NotifyRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(NotifyRejectTest, Fails) {
  const RejectCase& c = GetParam();
  SCOPED_TRACE(c.input);
  // The full text is compared, so a change in wording or in the reported column fails the row.
  EXPECT_EQ(error_text(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Notify, NotifyRejectTest, ::testing::ValuesIn(kRejects),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NotifyDecode, GenericValuesAreKeptAsRead) {
  // The keys are given out of order, and the number is 2^64 - 1, which a double could not hold
  // exactly.
  const auto n = decode<Notify>(R"({"SelfChange":{"b":[1,2.5,"x"],"a":{"n":null},"b":true},)"
                                R"("PeerChangedPatch":[{"NodeID":18446744073709551615}]})");
  ASSERT_TRUE(n) << n.error().text();
  // Nested objects come back with their keys sorted, so "a" is written before "b", while the array
  // keeps its order and 2.5 stays a fraction.
  EXPECT_EQ(n->self_change->dump(), R"({"a":{"n":null},"b":true})");
  // The result is const, and the const operator[] requires the key to exist, so NodeID has to be
  // in the input above.
  EXPECT_EQ(n->peer_changed_patch->at(0)["NodeID"].get<std::uint64_t>(), 18446744073709551615ULL);
}

}  // namespace
}  // namespace rurored
