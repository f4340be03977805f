// The scripted daemon that the client's tests talk to, checked through a plain blocking socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/support/blocking_client.hpp"
#include "tests/support/scenario.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testd::encode_request;
using testd::parse_answer;
using testd::round_trip;
using testd::TestDaemon;
using Connection = testd::BlockingClient;

constexpr auto kBound = 5s;  // how long an awaited event may take before the test fails

std::unique_ptr<TestDaemon> start_daemon(testd::Options options = {}) {
  auto daemon = TestDaemon::start(std::move(options));
  if (!daemon) ADD_FAILURE() << daemon.error();
  return daemon ? std::move(*daemon) : nullptr;
}

// Endpoints answer from the scripted state and change it.

const json kStatus = {
    {"BackendState", "Running"}, {"AuthURL", ""}, {"Peer", {{"p1", {{"ID", "p1"}}}}}};
const json kPrefs = {{"ControlURL", ""},  {"WantRunning", false},       {"RouteAll", false},
                     {"ExitNodeID", "n"}, {"ExitNodeIP", "100.64.0.9"}, {"AutoExitNode", "any"}};

struct EndpointCase {
  const char* name;
  const char* method;
  const char* target;
  std::optional<const char*> body;
  int status;
  const char* answer;  // JSON text, or empty for no body
  const char* after;   // a GET afterwards, or empty
  const char* after_answer;
};

void PrintTo(const EndpointCase& row, std::ostream* os) {
  *os << row.name;
}

const EndpointCase kEndpoints[] = {
    // The whole status record.
    {"status",
     "GET",
     "/localapi/v0/status",
     {},
     200,
     R"({"AuthURL":"","BackendState":"Running","Peer":{"p1":{"ID":"p1"}}})",
     "",
     ""},
    // Without peers the "Peer" member is gone.
    {"status_without_peers",
     "GET",
     "/localapi/v0/status?peers=false",
     {},
     200,
     R"({"AuthURL":"","BackendState":"Running"})",
     "",
     ""},
    // The preferences record.
    {"prefs",
     "GET",
     "/localapi/v0/prefs",
     {},
     200,
     R"({"AutoExitNode":"any","ControlURL":"","ExitNodeID":"n","ExitNodeIP":"100.64.0.9","RouteAll":false,"WantRunning":false})",
     "",
     ""},
    // Only members whose "Set" companion is true change.
    {"patch_only_set_members", "PATCH", "/localapi/v0/prefs",
     R"({"WantRunning":true,"WantRunningSet":true,"RouteAll":true,"ControlURL":"x","ControlURLSet":false})",
     200,
     R"({"AutoExitNode":"any","ControlURL":"","ExitNodeID":"n","ExitNodeIP":"100.64.0.9","RouteAll":false,"WantRunning":true})",
     "", ""},
    // The exit-node patch clears all three members.
    {"patch_exit_node", "PATCH", "/localapi/v0/prefs",
     R"({"AutoExitNode":"","AutoExitNodeSet":true,"ExitNodeID":"","ExitNodeIDSet":true,"ExitNodeIP":"","ExitNodeIPSet":true})",
     200,
     R"({"AutoExitNode":"","ControlURL":"","ExitNodeID":"","ExitNodeIP":"","RouteAll":false,"WantRunning":false})",
     "", ""},
    // A patch that is not a JSON object is refused.
    {"patch_not_object", "PATCH", "/localapi/v0/prefs", "[1]", 400,
     R"({"error":"prefs patch is not a JSON object"})", "", ""},
    // Start takes the members of UpdatePrefs into the preferences.
    {"start", "POST", "/localapi/v0/start",
     R"({"UpdatePrefs":{"ControlURL":"https://c.test","WantRunning":true}})", 200, "{}",
     "/localapi/v0/prefs",
     R"({"AutoExitNode":"any","ControlURL":"https://c.test","ExitNodeID":"n","ExitNodeIP":"100.64.0.9","RouteAll":false,"WantRunning":true})"},
    // A sign-in hands out the login URL in the status.
    {"login_interactive",
     "POST",
     "/localapi/v0/login-interactive",
     {},
     204,
     "",
     "/localapi/v0/status?peers=false",
     R"({"AuthURL":"https://login.test/a","BackendState":"Running"})"},
    // Signing out leaves the daemon needing a login.
    {"logout",
     "POST",
     "/localapi/v0/logout",
     {},
     204,
     "",
     "/localapi/v0/status?peers=false",
     R"({"AuthURL":"","BackendState":"NeedsLogin"})"},
    // An injected failure answers with its status and error body.
    {"injected_failure",
     "GET",
     "/localapi/v0/watch-ipn-bus?mask=1",
     {},
     503,
     R"({"error":"bus down"})",
     "",
     ""},
    // Unknown paths are 404 with an error body.
    {"unknown_path",
     "GET",
     "/localapi/v0/nope",
     {},
     404,
     R"({"error":"not found: /localapi/v0/nope"})",
     "",
     ""},
    // A known path with another method is refused.
    {"wrong_method", "POST", "/localapi/v0/status", {}, 405, R"({"error":"want GET"})", "", ""},
};

class TestDaemonEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(TestDaemonEndpointTest, AnswersFromTheScriptedState) {
  const auto& row = GetParam();
  SCOPED_TRACE(row.name);
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  daemon->set_status(kStatus);
  daemon->set_prefs(kPrefs);
  daemon->set_login_url("https://login.test/a");
  daemon->fail("/localapi/v0/watch-ipn-bus", 503, "bus down");

  const auto answer = parse_answer(
      round_trip(daemon->socket_path(), encode_request(row.method, row.target, row.body)).bytes);
  EXPECT_EQ(answer.status, row.status);
  if (std::string_view(row.answer).empty()) {
    EXPECT_EQ(answer.body, "");
  } else {
    EXPECT_EQ(json::parse(answer.body, nullptr, false), json::parse(row.answer));
  }
  if (!std::string_view(row.after).empty()) {
    const auto after =
        parse_answer(round_trip(daemon->socket_path(), encode_request("GET", row.after)).bytes);
    EXPECT_EQ(json::parse(after.body, nullptr, false), json::parse(row.after_answer));
  }
}

INSTANTIATE_TEST_SUITE_P(Daemon, TestDaemonEndpointTest, ::testing::ValuesIn(kEndpoints),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TestDaemonTest, RecordsEachRequestByteForByte) {
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  const std::string patch =
      "PATCH /localapi/v0/prefs HTTP/1.1\r\nhost: local-tailscaled.sock\r\n"
      "X-Two:  spaced value \t\r\nContent-Length: 20\r\n\r\n{\"WantRunningSet\":1}";
  {
    Connection connection(daemon->socket_path());
    ASSERT_TRUE(connection.connected());
    // One byte per write, so the request arrives in many pieces.
    for (const char byte : patch) connection.send(std::string_view(&byte, 1));
    EXPECT_TRUE(connection.read().ended);
  }
  EXPECT_TRUE(
      round_trip(daemon->socket_path(), encode_request("GET", "/localapi/v0/status?peers=false"))
          .ended);

  const auto requests = daemon->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw, patch);
  EXPECT_EQ(requests[0].method, "PATCH");
  EXPECT_EQ(requests[0].target, "/localapi/v0/prefs");
  EXPECT_EQ(requests[0].body, "{\"WantRunningSet\":1}");
  EXPECT_EQ(requests[0].header("HOST"), "local-tailscaled.sock");
  EXPECT_EQ(requests[0].header("x-two"), "spaced value");
  EXPECT_EQ(requests[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[1].raw, encode_request("GET", "/localapi/v0/status?peers=false"));
  EXPECT_EQ(requests[1].path(), "/localapi/v0/status");
  EXPECT_EQ(requests[1].query(), "peers=false");
  EXPECT_EQ(requests[1].body, "");
}

// Each framing of a usual answer, byte for byte.

const char kBody[] = R"({"K":"abcdefghijklmnopqrstuvwxyz"})";  // 34 bytes
const char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

struct FramingCase {
  const char* name;
  testd::Framing framing;
  testd::ChunkStyle chunks;
  bool by_script;  // framed by a one-time script instead of the daemon-wide setting
  std::string expected;
};

void PrintTo(const FramingCase& row, std::ostream* os) {
  *os << row.name;
}

const testd::ChunkStyle kOddChunks{{3, 26}, ";a=b", {"X-T: 1"}, true};

const FramingCase kFramings[] = {
    // Content-Length and the body.
    {"length",
     testd::Framing::length,
     {},
     false,
     std::string(kHead) + "Content-Length: 34\r\n\r\n" + kBody},
    // Chosen sizes, upper-case hex, an extension on every size line, a trailer.
    {"chunked", testd::Framing::chunked, kOddChunks, false,
     std::string(kHead) +
         "Transfer-Encoding: "
         "chunked\r\n\r\n3;a=b\r\n{\"K\r\n1A;a=b\r\n\":\"abcdefghijklmnopqrstuvw\r\n"
         "5;a=b\r\nxyz\"}\r\n0;a=b\r\nX-T: 1\r\n\r\n"},
    // No length at all; the close ends the body.
    {"until_close", testd::Framing::until_close, {}, false, std::string(kHead) + "\r\n" + kBody},
    // Content-Length 0 and nothing after the head.
    {"empty", testd::Framing::empty, {}, false, std::string(kHead) + "Content-Length: 0\r\n\r\n"},
    // A one-time script frames just one answer.
    {"scripted_chunked",
     testd::Framing::chunked,
     {},
     true,
     std::string(kHead) + "Transfer-Encoding: chunked\r\n\r\n22\r\n" + kBody + "\r\n0\r\n\r\n"},
};

class TestDaemonFramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(TestDaemonFramingTest, SendsTheBytesOfTheFraming) {
  const auto& row = GetParam();
  SCOPED_TRACE(row.name);
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  daemon->set_prefs(json::parse(kBody));
  if (row.by_script) {
    daemon->script(testd::framed("/localapi/v0/prefs", row.framing, row.chunks));
  } else {
    daemon->set_framing(row.framing, row.chunks);
  }
  const auto received =
      round_trip(daemon->socket_path(), encode_request("GET", "/localapi/v0/prefs"));
  EXPECT_EQ(received.bytes, row.expected);
  EXPECT_TRUE(received.ended);
  EXPECT_EQ(received.error, 0);
}

INSTANTIATE_TEST_SUITE_P(Daemon, TestDaemonFramingTest, ::testing::ValuesIn(kFramings),
                         [](const auto& row) { return std::string(row.param.name); });

// Scripted misbehaviour.

enum class End { closed, reset, held };

struct MisbehaviourCase {
  const char* name;
  testd::Script script;
  const char* target;
  std::string expected;
  End end;
};

void PrintTo(const MisbehaviourCase& row, std::ostream* os) {
  *os << row.name;
}

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";

const MisbehaviourCase kMisbehaviours[] = {
    // Pieces with pauses between them arrive whole and in order.
    {"pieces", testd::pieces("/localapi/v0/status", testd::split_every(kOk, 7), 2ms),
     "/localapi/v0/status", kOk, End::closed},
    // A status line that is not HTTP/1.x.
    {"bad_status_line", testd::raw("/", testd::with_status_line("HTTP/2 200 OK")),
     "/localapi/v0/prefs", "HTTP/2 200 OK\r\nContent-Length: 2\r\n\r\n{}", End::closed},
    // The announced length is not reached before the close.
    {"cut_mid_body", testd::raw("/", testd::cut_mid_body("0123456789", 3)), "/localapi/v0/prefs",
     "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n012", End::closed},
    // The announced chunk is not finished before the close.
    {"cut_mid_chunk", testd::raw("/", testd::cut_mid_chunk(std::string(26, 'z'), 4)),
     "/localapi/v0/prefs", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\nzzzz",
     End::closed},
    // The bytes sent arrive, then the read fails with ECONNRESET.
    {"reset", testd::raw("/", "HTTP/1.1 200 OK\r\n", testd::Ending::reset), "/localapi/v0/prefs",
     "HTTP/1.1 200 OK\r\n", End::reset},
    // The answer arrives and the connection stays open until released.
    {"keep_open", testd::raw("/", kOk, testd::Ending::keep_open), "/localapi/v0/prefs", kOk,
     End::held},
    // Nothing arrives and the connection stays open until released.
    {"silent", testd::silent("/localapi/v0/status"), "/localapi/v0/status", "", End::held},
    // A path matches every target that begins with it, the query included.
    {"prefix_match", testd::raw("/localapi/v0/status", "odd"), "/localapi/v0/status?peers=false",
     "odd", End::closed},
};

class TestDaemonMisbehaviourTest : public ::testing::TestWithParam<MisbehaviourCase> {};

TEST_P(TestDaemonMisbehaviourTest, SendsWhatIsScriptedOnce) {
  const auto& row = GetParam();
  SCOPED_TRACE(row.name);
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  daemon->script(row.script);
  Connection connection(daemon->socket_path());
  ASSERT_TRUE(connection.connected());
  connection.send(encode_request("GET", row.target));
  if (row.end == End::held) {
    EXPECT_EQ(connection.read(row.expected.size()).bytes, row.expected);
    ASSERT_TRUE(daemon->wait_for_held(1, kBound));
    daemon->release_held();
  }
  const auto received = connection.read();
  EXPECT_EQ(received.bytes, row.end == End::held ? "" : row.expected);
  EXPECT_TRUE(received.ended);
  EXPECT_EQ(received.error, row.end == End::reset ? ECONNRESET : 0);
  EXPECT_TRUE(daemon->wait_for_held(0, kBound));
  EXPECT_EQ(daemon->scripts_left(), 0u);

  // Used once: the next request gets the usual answer.
  const auto next =
      parse_answer(round_trip(daemon->socket_path(), encode_request("GET", row.target)).bytes);
  EXPECT_EQ(next.status, 200);
}

INSTANTIATE_TEST_SUITE_P(Daemon, TestDaemonMisbehaviourTest, ::testing::ValuesIn(kMisbehaviours),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TestDaemonTest, ScriptsAreTakenInOrderByPath) {
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  daemon->script(testd::raw("/localapi/v0/prefs", "first"));
  daemon->script(testd::raw("/localapi/v0/prefs", "second"));
  daemon->script(testd::raw("/localapi/v0/status", "status"));
  const auto& path = daemon->socket_path();
  EXPECT_EQ(round_trip(path, encode_request("GET", "/localapi/v0/status")).bytes, "status");
  EXPECT_EQ(round_trip(path, encode_request("GET", "/localapi/v0/prefs")).bytes, "first");
  EXPECT_EQ(round_trip(path, encode_request("GET", "/localapi/v0/prefs")).bytes, "second");
  EXPECT_EQ(
      parse_answer(round_trip(path, encode_request("GET", "/localapi/v0/prefs")).bytes).status,
      200);
}

// The head is counted as the client counts it: status and header lines without line ends.
TEST(TestDaemonTest, HeadOfSizeCountsExactly) {
  for (const std::size_t counted : {40u, 65536u, 65537u}) {
    const auto bytes = testd::head_of_size(counted);
    const auto head = bytes.substr(0, bytes.find("\r\n\r\n") + 2);
    std::size_t total = 0;
    for (std::size_t at = 0; at < head.size();) {
      const auto end = head.find("\r\n", at);
      total += end - at;
      at = end + 2;
    }
    EXPECT_EQ(total, counted);
    EXPECT_TRUE(bytes.ends_with("Content-Length: 2\r\nX-Fill: " + std::string(counted - 40, 'a') +
                                "\r\n\r\n{}"));
  }
}

TEST(TestDaemonTest, ServesAnAbstractName) {
  auto daemon = start_daemon({.socket_path = "", .abstract = true});
  ASSERT_TRUE(daemon);
  ASSERT_FALSE(daemon->abstract_path().empty());
  EXPECT_EQ(daemon->abstract_path()[0], '\0');
  const auto answer = parse_answer(
      round_trip(daemon->abstract_path(), encode_request("GET", "/localapi/v0/prefs")).bytes);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(daemon->requests().size(), 1u);
}

// The notification stream.

struct StreamCase {
  const char* name;
  testd::Framing framing;
  testd::ChunkStyle chunks;
  std::string expected;
};

void PrintTo(const StreamCase& row, std::ostream* os) {
  *os << row.name;
}

const char kStreamHead[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

const StreamCase kStreams[] = {
    // One chunk per line, the extension on every size line, the last chunk at the end.
    {"chunked",
     testd::Framing::chunked,
     {{}, ";x=1", {}, false},
     std::string(kStreamHead) + "Transfer-Encoding: chunked\r\n\r\n"
                                "14;x=1\r\n{\"State\":\"Running\"}\n\r\n"
                                "2;x=1\r\n\r\n\r\n"
                                "27;x=1\r\n{\"BrowseToURL\":\"https://login.test/a\"}\n\r\n"
                                "0;x=1\r\n\r\n"},
    // Lines as they are; the close ends the body.
    {"until_close",
     testd::Framing::until_close,
     {},
     std::string(kStreamHead) + "\r\n{\"State\":\"Running\"}\n\r\n"
                                "{\"BrowseToURL\":\"https://login.test/a\"}\n"},
};

class TestDaemonStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TestDaemonStreamTest, CarriesPublishedLinesUntilEnded) {
  const auto& row = GetParam();
  SCOPED_TRACE(row.name);
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  daemon->set_stream_framing(row.framing, row.chunks);
  daemon->set_login_url("https://login.test/a");
  Connection watcher(daemon->socket_path());
  ASSERT_TRUE(watcher.connected());
  watcher.send(encode_request("GET", "/localapi/v0/watch-ipn-bus?mask=36870"));
  ASSERT_TRUE(daemon->wait_for_watchers(1, kBound));

  daemon->publish({{"State", "Running"}});
  daemon->publish_raw("\r\n");
  const auto login =
      round_trip(daemon->socket_path(), encode_request("POST", "/localapi/v0/login-interactive"));
  EXPECT_EQ(parse_answer(login.bytes).status, 204);
  daemon->end_streams();

  const auto received = watcher.read();
  EXPECT_EQ(received.bytes, row.expected);
  EXPECT_TRUE(received.ended);
  EXPECT_EQ(received.error, 0);
  EXPECT_TRUE(daemon->wait_for_watchers(0, kBound));
}

INSTANTIATE_TEST_SUITE_P(Daemon, TestDaemonStreamTest, ::testing::ValuesIn(kStreams),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TestDaemonTest, StreamsCanBreakAndNoticeTheirClientLeaving) {
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  const auto subscribe = encode_request("GET", "/localapi/v0/watch-ipn-bus?mask=36870");
  Connection broken(daemon->socket_path());
  broken.send(subscribe);
  ASSERT_TRUE(daemon->wait_for_watchers(1, kBound));
  {
    Connection leaving(daemon->socket_path());
    leaving.send(subscribe);
    ASSERT_TRUE(daemon->wait_for_watchers(2, kBound));
  }
  // The stream whose client closed is gone without anything being published.
  ASSERT_TRUE(daemon->wait_for_watchers(1, kBound));

  daemon->publish_wire("5\r\nab");
  daemon->drop_streams();
  const auto received = broken.read();
  EXPECT_EQ(received.bytes, std::string(kStreamHead) + "Transfer-Encoding: chunked\r\n\r\n5\r\nab");
  EXPECT_TRUE(received.ended);
}

TEST(TestDaemonTest, StoppingClosesEveryConnectionAndRemovesTheSocket) {
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  daemon->script(testd::silent("/localapi/v0/status"));
  Connection stream(daemon->socket_path());
  stream.send(encode_request("GET", "/localapi/v0/watch-ipn-bus?mask=36870"));
  Connection silent(daemon->socket_path());
  silent.send(encode_request("GET", "/localapi/v0/status"));
  ASSERT_TRUE(daemon->wait_for_watchers(1, kBound));
  ASSERT_TRUE(daemon->wait_for_held(1, kBound));
  const auto path = daemon->socket_path();

  daemon.reset();
  EXPECT_TRUE(stream.read().ended);
  const auto unanswered = silent.read();
  EXPECT_TRUE(unanswered.ended);
  EXPECT_EQ(unanswered.bytes, "");
  EXPECT_FALSE(Connection(path).connected());
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

// Scenario files of the stand-alone daemon.

TEST(TestDaemonTest, ScenarioSetsStateAndFailures) {
  const auto scenario = testd::parse_scenario(R"({
    "status": {"BackendState": "Stopped"},
    "loginUrl": "https://login.test/s",
    "failures": {"/localapi/v0/prefs": {"status": 500, "error": "prefs broke"}}})");
  ASSERT_TRUE(scenario) << scenario.error();
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  testd::apply(*scenario, *daemon);
  const auto& path = daemon->socket_path();

  const auto prefs =
      parse_answer(round_trip(path, encode_request("GET", "/localapi/v0/prefs")).bytes);
  EXPECT_EQ(prefs.status, 500);
  EXPECT_EQ(json::parse(prefs.body, nullptr, false), json({{"error", "prefs broke"}}));
  EXPECT_EQ(
      parse_answer(round_trip(path, encode_request("POST", "/localapi/v0/login-interactive")).bytes)
          .status,
      204);
  EXPECT_EQ(daemon->status(),
            json({{"BackendState", "Stopped"}, {"AuthURL", "https://login.test/s"}}));
}

struct ExpiryCase {
  const char* name;
  json status_before;
  const char* scenario;
  json status_after;
};

void PrintTo(const ExpiryCase& row, std::ostream* os) {
  *os << row.name;
}

// Applied at 2026-12-17T08:00:00Z.
const ExpiryCase kExpiries[] = {
    // The file's own Self gets the expiry, counted from when the file is applied.
    {.name = "own_self",
     .status_before = json::object(),
     .scenario = R"({"status": {"Self": {"HostName": "ws"}}, "selfKeyExpiresInHours": 80})",
     .status_after = {{"Self", {{"HostName", "ws"}, {"KeyExpiry", "2026-12-20T16:00:00Z"}}}}},
    // Without a status of its own, the daemon's current Self changes and nothing else.
    {.name = "current_self_expired",
     .status_before = {{"BackendState", "Running"}, {"Self", {{"HostName", "ws"}}}},
     .scenario = R"({"selfKeyExpiresInHours": -2})",
     .status_after = {{"BackendState", "Running"},
                      {"Self", {{"HostName", "ws"}, {"KeyExpiry", "2026-12-17T06:00:00Z"}}}}},
    // A signed-out daemon has no Self: nothing to expire, nothing added.
    {.name = "no_self",
     .status_before = json::object(),
     .scenario = R"({"status": {"BackendState": "NeedsLogin", "Self": null},
                     "selfKeyExpiresInHours": 80})",
     .status_after = {{"BackendState", "NeedsLogin"}, {"Self", nullptr}}},
};

class TestDaemonScenarioExpiryTest : public testing::TestWithParam<ExpiryCase> {};

TEST_P(TestDaemonScenarioExpiryTest, SetsSelfKeyExpiryFromWhenApplied) {
  const auto& row = GetParam();
  SCOPED_TRACE(row.name);
  const auto scenario = testd::parse_scenario(row.scenario);
  ASSERT_TRUE(scenario) << scenario.error();
  auto daemon = start_daemon();
  ASSERT_TRUE(daemon);
  daemon->set_status(row.status_before);
  using namespace std::chrono;
  testd::apply(*scenario, *daemon, sys_days{2026y / December / 17} + 8h);
  EXPECT_EQ(daemon->status(), row.status_after);
}

INSTANTIATE_TEST_SUITE_P(Daemon, TestDaemonScenarioExpiryTest, testing::ValuesIn(kExpiries),
                         [](const auto& row) { return std::string(row.param.name); });

struct RejectCase {
  const char* name;
  const char* text;
};

void PrintTo(const RejectCase& row, std::ostream* os) {
  *os << row.name;
}

const RejectCase kRejects[] = {
    // Not JSON at all.
    {"not_json", "{"},
    // A JSON value that is not an object.
    {"not_object", "[]"},
    // A misspelt member would otherwise be ignored silently.
    {"unknown_member", R"({"login_url": "x"})"},
    // A failure needs its status as a number.
    {"failure_status_text", R"({"failures": {"/p": {"status": "500", "error": "x"}}})"},
    // The login URL is a text.
    {"login_url_number", R"({"loginUrl": 1})"},
    // Hours of the key expiry are a whole number...
    {"expiry_hours_text", R"({"selfKeyExpiresInHours": "80"})"},
    {"expiry_hours_fraction", R"({"selfKeyExpiresInHours": 1.5})"},
    // ...within about a century, whatever the number's JSON type.
    {"expiry_hours_far", R"({"selfKeyExpiresInHours": -1000000000})"},
    {"expiry_hours_wraps", R"({"selfKeyExpiresInHours": 18446744073709551615})"},
};

class TestDaemonScenarioRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(TestDaemonScenarioRejectTest, IsRefusedWithAReason) {
  SCOPED_TRACE(GetParam().name);
  const auto scenario = testd::parse_scenario(GetParam().text);
  ASSERT_FALSE(scenario);
  EXPECT_FALSE(scenario.error().empty());
}

INSTANTIATE_TEST_SUITE_P(Daemon, TestDaemonScenarioRejectTest, ::testing::ValuesIn(kRejects),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored
