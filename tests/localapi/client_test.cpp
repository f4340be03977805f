// The client's operations against the scripted daemon on a real Unix socket.
#include <gtest/gtest.h>

#include <chrono>

#include "localapi/client.hpp"
#include "memory_transport.hpp"
#include "tests/support/run_sync.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

using namespace std::chrono_literals;
using localapi::Client;
using localapi::ErrorKind;
using testing_support::run_sync;

// Every line here is ended but the block is not: an expectation adds either the blank line or more
// headers first. The order matters, because requests are compared as raw text.
const std::string kHead =
    "Host: local-tailscaled.sock\r\nSec-Tailscale: localapi\r\nUser-Agent: vevodivo-connect\r\n"
    "Connection: close\r\n";

// A request carrying a JSON body.
std::string with_body(const std::string& line, const std::string& body) {
  // The length is counted from the body given, so the two cannot disagree. For
  // {"WantRunning":true,"WantRunningSet":true} it is 42.
  return line + kHead +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

struct ClientTest : ::testing::Test {
  std::unique_ptr<testd::TestDaemon> daemon;
  // Runs before each test, so scripts, failures and recorded requests do not carry over from one
  // test to the next. When the daemon does not start, the fatal assertion keeps the test body from
  // running with a null pointer.
  void SetUp() override {
    auto started = testd::TestDaemon::start({.socket_path = {}, .abstract = true});
    ASSERT_TRUE(started) << started.error();
    daemon = std::move(*started);
  }
  // Tests about time pass a short timeout here; the others keep the default of the client itself.
  Client client(std::chrono::nanoseconds timeout = localapi::CALL_TIMEOUT) const {
    return Client(daemon->socket_path(), timeout);
  }
  // Needs at least one request already received, since back() on an empty list is undefined. Call
  // it after the operation has finished.
  std::string last_raw() const { return daemon->requests().back().raw; }
};

TEST_F(ClientTest, EveryOperationSendsItsExactRequest) {
  const Client c = client();
  struct Row {
    const char* name;
    // Holds the operation back until the loop below runs it, so that the request recorded last is
    // the one this row describes.
    std::function<bool()> call;
    std::string raw;
  };
  // Three endings occur: a GET closes the head at once, a call with a body gives its type and
  // length, and a POST without a body still says Content-Length: 0.
  const Row rows[] = {
      {"status", [&] { return run_sync(c.status()).has_value(); },
       "GET /localapi/v0/status HTTP/1.1\r\n" + kHead + "\r\n"},
      {"status_without_peers", [&] { return run_sync(c.status_without_peers()).has_value(); },
       "GET /localapi/v0/status?peers=false HTTP/1.1\r\n" + kHead + "\r\n"},
      {"prefs", [&] { return run_sync(c.prefs()).has_value(); },
       "GET /localapi/v0/prefs HTTP/1.1\r\n" + kHead + "\r\n"},
      // An empty patch is the empty object.
      {"empty_patch", [&] { return run_sync(c.edit_prefs({})).has_value(); },
       "PATCH /localapi/v0/prefs HTTP/1.1\r\n" + kHead +
           "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"},
      {"want_running", [&] { return run_sync(c.set_want_running(true)).has_value(); },
       with_body("PATCH /localapi/v0/prefs HTTP/1.1\r\n",
                 R"({"WantRunning":true,"WantRunningSet":true})")},
      // No exit node still clears the other two ways of choosing one.
      {"no_exit_node", [&] { return run_sync(c.set_exit_node("")).has_value(); },
       with_body(
           "PATCH /localapi/v0/prefs HTTP/1.1\r\n",
           R"({"AutoExitNode":"","AutoExitNodeSet":true,"ExitNodeID":"","ExitNodeIDSet":true,)"
           R"("ExitNodeIP":"","ExitNodeIPSet":true})")},
      {"start_empty", [&] { return run_sync(c.start({})).has_value(); },
       "POST /localapi/v0/start HTTP/1.1\r\n" + kHead +
           "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"},
      {"start_prefs",
       [&] {
         localapi::types::StartOptions options;
         // The keys go in as b, a and are expected as a, b, because nlohmann::json keeps object
         // keys sorted. The null must be sent rather than dropped.
         options.update_prefs = nlohmann::json{{"b", nullptr}, {"a", 1.5}};
         return run_sync(c.start(options)).has_value();
       },
       with_body("POST /localapi/v0/start HTTP/1.1\r\n", R"({"UpdatePrefs":{"a":1.5,"b":null}})")},
      {"login_interactive", [&] { return run_sync(c.login_interactive()).has_value(); },
       "POST /localapi/v0/login-interactive HTTP/1.1\r\n" + kHead + "Content-Length: 0\r\n\r\n"},
      {"logout", [&] { return run_sync(c.logout()).has_value(); },
       "POST /localapi/v0/logout HTTP/1.1\r\n" + kHead + "Content-Length: 0\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Not fatal, so a failing row still shows the request it sent and the later rows still run.
    EXPECT_TRUE(row.call());
    EXPECT_EQ(last_raw(), row.raw);
  }
}

TEST_F(ClientTest, ReadsTheRecordInEveryFraming) {
  daemon->set_status({{"Version", "9.9"}, {"BackendState", "Running"}});
  // Deliberately awkward chunking: uneven sizes, a chunk extension and a trailer, none of which
  // may leak into the decoded record.
  testd::ChunkStyle odd{{1, 3, 7}, ";ext=1", {"X-Trailer: yes"}, true};
  for (auto framing :
       {testd::Framing::length, testd::Framing::chunked, testd::Framing::until_close}) {
    daemon->set_framing(framing, odd);
    auto status = run_sync(client().status());
    // GoogleTest evaluates the streamed text only when the assertion fails, so error() is not
    // called on a result that holds a value.
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(status->version, "9.9");
    EXPECT_EQ(status->backend_state, localapi::types::BackendState::Running);
  }
}

TEST_F(ClientTest, AbstractSocketsAreReachedByTheirName) {
  // The same daemon as in the other tests, reached through its second address; the host name shows
  // that it was this daemon that answered.
  auto prefs = run_sync(Client(daemon->abstract_path()).prefs());
  ASSERT_TRUE(prefs) << prefs.error().text();
  EXPECT_EQ(prefs->hostname, "testd");
}

// Needs no daemon, because none of these paths leads to a connection.
TEST(ClientConnect, FailuresAreUnreachableWithTheSystemsText) {
  struct Row {
    std::string path;
    std::string detail;
  };
  // A Linux socket address has room for 108 bytes. A file path also needs its final null, so "/"
  // and 107 letters, 108 bytes in all, is one too long. An abstract name starts with a null byte
  // and needs none at the end, so it takes 109 bytes to overflow. The path with a null inside is
  // given its length, 8, because a plain literal would be cut at "/tmp/a".
  const Row rows[] = {
      {"/nonexistent/derudarid.sock", "No such file or directory (os error 2)"},
      // Empty is no address at all, not the abstract name "".
      {"", "the socket path is empty"},
      {"/" + std::string(107, 'a'), "path must be shorter than SUN_LEN"},
      {std::string("/tmp/a\0b", 8), "paths must not contain interior null bytes"},
      {std::string(1, '\0') + std::string(108, 'a'),
       "abstract socket name must be shorter than SUN_LEN"},
  };
  for (const Row& row : rows) {
    auto result = run_sync(Client(row.path).status());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::Unreachable);
    // The path is quoted as it was given, null bytes included. The empty one leaves nothing
    // between "at " and the colon.
    EXPECT_EQ(result.error().text(),
              "Vevodivo Networking service not reachable at " + row.path + ": " + row.detail);
  }
}

TEST_F(ClientTest, ErrorAnswersBecomeApiErrors) {
  // The daemon's body becomes the end of the message, after the status code.
  daemon->fail("/localapi/v0/logout", 403, "access denied");
  auto out = run_sync(client().logout());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "Vevodivo Networking service error 403: access denied");

  // With no body the message stops after the colon and blank; the reason phrase "Oops" is not used
  // in its place.
  daemon->script(
      testd::raw("/localapi/v0/status", "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"));
  auto status = run_sync(client().status());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "Vevodivo Networking service error 500: ");
}

TEST_F(ClientTest, A2xxBodyThatIsNotTheRecordIsADecodeError) {
  // The status is 200 and the framing is right, so decoding is the only step left that can fail.
  daemon->script(testd::raw("/localapi/v0/status",
                            testd::encode_answer(200, "hello", testd::Framing::length)));
  auto status = run_sync(client().status());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, ErrorKind::Decode);
  EXPECT_TRUE(status.error().text().starts_with(
      "could not decode response from Vevodivo Networking service: "));
  // Any JSON value is a generic value.
  daemon->script(testd::raw("/localapi/v0/prefs",
                            testd::encode_answer(200, "[1,2]", testd::Framing::chunked)));
  // prefs_json() does not require the shape of the preferences, so even an array is a good answer.
  auto value = run_sync(client().prefs_json());
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, nlohmann::json::array({1, 2}));
}

TEST_F(ClientTest, BrokenAnswersOverTheSocket) {
  // The script's path "/" also catches the status request. The connection closes before the
  // promised body is complete, which counts as a malformed answer and not as an I/O error.
  daemon->script(testd::raw("/", testd::cut_mid_body("{\"Version\":\"1\"}", 5)));
  EXPECT_EQ(run_sync(client().status()).error().text(),
            "malformed response from Vevodivo Networking service: connection closed mid-body");
  daemon->script(testd::raw("/", testd::head_of_size(65537)));
  EXPECT_EQ(run_sync(client().status()).error().text(),
            "malformed response from Vevodivo Networking service: response head too large");
  // Closing before the first byte is an I/O error instead: there is no answer yet that could be
  // malformed.
  daemon->script(testd::raw("/", "", testd::Ending::close));
  EXPECT_EQ(run_sync(client().status()).error().text(),
            "I/O error talking to Vevodivo Networking service: connection closed");
  // One byte of the promised 100 arrives and then the connection is reset. Unlike the orderly
  // close in mid-body above, this is an I/O error; only its kind is checked, not its wording.
  daemon->script(
      testd::raw("/", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", testd::Ending::reset));
  const auto reset = run_sync(client().status());
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().kind, ErrorKind::Io);
}

TEST_F(ClientTest, TheDeadlineCoversTheWholeExchange) {
  daemon->script(testd::silent("/"));
  auto silent = run_sync(client(100ms).status());
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().text(), "Vevodivo Networking service did not answer in time");

  // A quick head and a trickling body are cut off all the same.
  const std::string answer =
      testd::encode_answer(200, R"({"Version":"slow"})", testd::Framing::length);
  // Each pause of 40 ms is well within the 150 ms, so a limit that started again at every read
  // would never fire. Only one counted over the whole call ends this exchange.
  daemon->script(testd::pieces("/", testd::split_every(answer, 8), 40ms));
  EXPECT_EQ(run_sync(client(150ms).status()).error().kind, ErrorKind::Timeout);

  // The same trickle inside the deadline is read.
  daemon->script(testd::pieces("/", testd::split_every(answer, 8), 5ms));
  auto slow = run_sync(client(5s).status());
  ASSERT_TRUE(slow) << slow.error().text();
  EXPECT_EQ(slow->version, "slow");
}

TEST_F(ClientTest, AnAnswerReadyWhenTheDeadlinePassesWins) {
  // The answer arrives 20 ms after the request; the client looks only after its 200 ms deadline,
  // when the answer and the deadline are both due.
  daemon->script(testd::pieces(
      "/", {"", testd::encode_answer(200, R"({"Version":"tie"})", testd::Framing::length)}, 20ms));
  // Driven by hand instead of through run_sync, because the test has to decide when the client may
  // look at its socket and its timer.
  asio::io_context io;
  const Client c = client(200ms);
  // The optional tells whether the call has finished at all, the expected inside it how it ended;
  // both are checked below, in that order.
  std::optional<std::expected<localapi::types::Status, localapi::Error>> result;
  // Spawning does not finish the call: the coroutine advances only while this thread runs io. The
  // loop below therefore alternates between polling io and asking the daemon, until the request
  // has arrived.
  asio::co_spawn(io, c.status(),
                 [&](std::exception_ptr, auto status) { result = std::move(status); });
  while (!daemon->wait_for_requests(1, 1ms)) io.poll();
  // Nobody runs io during this sleep, so neither event is handled when it happens. Afterwards the
  // answer, due at 20 ms, and the deadline, due at 200 ms, are both waiting, and run() meets them
  // together.
  std::this_thread::sleep_for(400ms);
  io.run();
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result) << result->error().text();
  EXPECT_EQ((*result)->version, "tie");
}

// Turns a stream into a list that can be compared: one version for each notification, then "end"
// or "error: ..." if the stream stops before max entries. The client is taken by value so that it
// lives in the coroutine's frame across suspensions.
asio::awaitable<std::vector<std::string>> collect(Client client, std::size_t max) {
  std::vector<std::string> out;
  auto watcher = co_await client.watch_ipn_bus(localapi::WATCH_MASK);
  // A failed subscription gives a single marked entry, which cannot be taken for a version or for
  // an error in mid-stream.
  if (!watcher) co_return std::vector<std::string>{"subscribe: " + watcher.error().text()};
  while (out.size() < max) {
    auto next = co_await watcher->next();
    if (!next) {
      out.push_back("error: " + next.error().text());
      break;
    }
    // next() has three outcomes: an error, an empty optional when the stream is over, and a
    // notification.
    if (!*next) {
      out.push_back("end");
      break;
    }
    out.push_back((*next)->version);
  }
  co_return out;
}

TEST_F(ClientTest, TheStreamCutsLinesWhereverThePiecesSplit) {
  // Covers an empty line, a line of blanks, a carriage return before the line feed and a last line
  // without a line feed. The first two must yield nothing, and "c" must still be delivered when
  // the stream closes.
  const std::string body = "{\"Version\":\"a\"}\n\n{\"Version\":\"b\"}\r\n  \n{\"Version\":\"c\"}";
  for (std::size_t step : {1u, 3u, 7u, 1000u}) {
    SCOPED_TRACE(step);
    std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\n\r\n"};
    // The head is a piece of its own and names no length, so the body runs until the connection
    // closes. A step of 1 splits inside every token, while 1000 brings the whole body at once.
    for (auto& piece : testd::split_every(body, step)) pieces.push_back(piece);
    daemon->script(testd::pieces("/localapi/v0/watch-ipn-bus", pieces));
    EXPECT_EQ(run_sync(collect(client(), 10)), (std::vector<std::string>{"a", "b", "c", "end"}));
  }
  EXPECT_EQ(daemon->requests().back().raw,
            "GET /localapi/v0/watch-ipn-bus?mask=36870 HTTP/1.1\r\n" + kHead + "\r\n");
}

TEST_F(ClientTest, TheStreamFollowsPublishedNotificationsOverChunks) {
  std::thread publisher([&] {
    // The main thread is busy in run_sync below, so publishing needs a thread of its own, and it
    // waits for the subscription so that there is a watcher to receive the notifications.
    ASSERT_TRUE(daemon->wait_for_watchers(1, 5s));
    daemon->publish({{"Version", "one"}});
    // This line is completed by the next call, so "two" appears only once both parts have been
    // joined.
    daemon->publish_raw("{\"Version\":\"tw");
    daemon->publish_raw("o\"}\n{\"Version\":\"three\"} trailing\n");
  });
  // The object {"Version":"three"} fills columns 1 to 19 and a blank column 20, so the first stray
  // character is at column 21. The error ends the collection long before its limit of 10.
  EXPECT_EQ(run_sync(collect(client(), 10)),
            (std::vector<std::string>{
                "one", "two",
                "error: could not decode response from Vevodivo Networking service: trailing "
                "characters at line 1 column 21"}));
  // A std::thread destroyed while still joinable terminates the process.
  publisher.join();
}

TEST_F(ClientTest, SubscriptionFailures) {
  daemon->fail("/localapi/v0/watch-ipn-bus", 403, "no");
  EXPECT_EQ(run_sync(collect(client(), 1)),
            (std::vector<std::string>{"subscribe: Vevodivo Networking service error 403: no"}));
  // The refusal set above is lifted first, so that the silent script decides what happens to the
  // second subscription.
  daemon->clear_failures();
  daemon->script(testd::silent("/localapi/v0/watch-ipn-bus"));
  // Subscribing is still under the call deadline; it is the opened stream that is free of it.
  EXPECT_EQ(
      run_sync(collect(client(100ms), 1)),
      (std::vector<std::string>{"subscribe: Vevodivo Networking service did not answer in time"}));
}

TEST_F(ClientTest, AnOpenStreamHasNoDeadline) {
  std::thread publisher([&] {
    ASSERT_TRUE(daemon->wait_for_watchers(1, 5s));
    std::this_thread::sleep_for(300ms);  // three times the call deadline of silence
    daemon->publish({{"Version", "late"}});
    daemon->end_streams();
  });
  // The 100 ms apply to the subscription alone. The silence of 300 ms that follows must produce no
  // entry, and closing the stream gives "end", not an error.
  EXPECT_EQ(run_sync(collect(client(100ms), 10)), (std::vector<std::string>{"late", "end"}));
  publisher.join();
}

// A stream whose first line has `line` bytes with its line feed ("{}" and blanks), read in
// pieces of READ_CHUNK bytes after a first one of 100, so that the piece with that line feed
// also brings the next notification.
std::vector<std::string> long_line_pieces(std::size_t line) {
  constexpr std::size_t kChunk = localapi::http::READ_CHUNK;
  std::vector<std::string> pieces = {"{}" + std::string(98, ' ')};
  // One byte for the line feed and 100 for the first piece are taken off. The line must have at
  // least 101 bytes, or this unsigned subtraction wraps round.
  std::size_t left = line - 1 - 100;  // blanks still to send before the line feed
  for (; left >= kChunk; left -= kChunk) pieces.emplace_back(kChunk, ' ');
  // Fewer than kChunk blanks are left here. For a line of 101 bytes there are none, and this piece
  // starts with the line feed itself.
  pieces.push_back(std::string(left, ' ') + "\n{\"Version\":\"b\"}\n");
  return pieces;
}

asio::awaitable<std::vector<std::string>> read_stream(std::vector<std::string> pieces) {
  testing_support::MemoryTransport::Log log;
  // The watcher is built straight on a transport in memory, so the pieces reach the reader as they
  // were cut, with no socket to join or split them. The body lasts until they run out.
  localapi::IpnBusWatcher watcher(localapi::http::Body(
      localapi::http::BodyKind::UntilClose, 0,
      std::make_unique<localapi::http::BufferedReader>(
          std::make_unique<testing_support::MemoryTransport>(std::move(pieces), log))));
  std::vector<std::string> out;
  for (;;) {
    auto next = co_await watcher.next();
    if (!next) {
      out.push_back("error: " + next.error().text());
      co_return out;
    }
    // Unlike collect, the end adds no entry here, so the lists below hold just versions and
    // errors.
    if (!*next) co_return out;
    out.push_back((*next)->version);
  }
}

// The longest line passes and one byte more fails, however the pieces fall around its end.
TEST(StreamLineLimit, HoldsWhereverThePiecesSplit) {
  const std::size_t limit = localapi::http::MAX_LINE_BYTES;
  // The limit includes the line feed. The long line is a valid "{}" padded with blanks, so it
  // gives an empty version, and "b" shows that the bytes read along with its end were kept.
  EXPECT_EQ(run_sync(read_stream(long_line_pieces(limit))), (std::vector<std::string>{"", "b"}));
  // With one byte more the error is the only entry: the stream stops there, although the next
  // notification arrived in the same piece.
  EXPECT_EQ(run_sync(read_stream(long_line_pieces(limit + 1))),
            (std::vector<std::string>{
                "error: malformed response from Vevodivo Networking service: line too long"}));
}

}  // namespace
}  // namespace rurored
