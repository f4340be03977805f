// The exchange's framing rules over an in-memory transport, every answer split at every byte.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "localapi/http/limits.hpp"
#include "localapi/http/request.hpp"
#include "localapi/http/response.hpp"
#include "memory_transport.hpp"
#include "tests/support/run_sync.hpp"

namespace rurored {
namespace {

using localapi::Error;
using localapi::http::Response;
using testing_support::MemoryTransport;
using testing_support::run_sync;

// "status body" for a good answer, the error's text otherwise.
asio::awaitable<std::string> exchange(std::vector<std::string> pieces, std::string method,
                                      MemoryTransport::Log& log, bool ready_every_other = false) {
  auto transport =
      std::make_unique<MemoryTransport>(std::move(pieces), log, std::nullopt, ready_every_other);
  auto response =
      co_await localapi::http::roundtrip(std::move(transport), method, "/p", std::nullopt);
  if (!response) co_return response.error().text();
  const auto status = response->status_code;
  auto body = co_await Response::bytes(std::move(*response));
  if (!body) co_return body.error().text();
  co_return std::to_string(status) + " " + *body;
}

// The result, the same whether reads wait or find their bytes ready.
std::string run(std::vector<std::string> pieces, std::string method = "GET") {
  MemoryTransport::Log log, mixed_log;
  const auto waiting = run_sync(exchange(pieces, method, log));
  const auto mixed = run_sync(exchange(std::move(pieces), std::move(method), mixed_log, true));
  EXPECT_EQ(waiting, mixed) << "with bytes ready on every other read";
  return waiting;
}

const std::string kMalformed = "malformed response from Vevodivo Networking service: ";
const std::string kIo = "I/O error talking to Vevodivo Networking service: ";
const std::string k26 = "abcdefghijklmnopqrstuvwxyz";
// Longer than the reader's buffer, in bytes that differ from their neighbours, so a piece out of
// place shows.
const std::string kLong = [] {
  std::string out;
  for (int i = 0; out.size() < 8200; ++i) out += std::to_string(i) + ',';
  out.resize(8200);
  return out;
}();

struct AnswerCase {
  const char* name;
  std::string method;
  std::string answer;
  std::string expected;  // "status body" or the error text
};

void PrintTo(const AnswerCase& row, std::ostream* os) {
  *os << row.name;
}

const AnswerCase kAnswers[] = {
    // The ordinary case.
    {"length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "200 hello"},
    // The reason phrase may be missing.
    {"no_reason", "GET", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", "200 ok"},
    // Any HTTP/1.x version is taken; 204 has no body whatever it announces.
    {"http10_204", "GET", "HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\nhello", "204 "},
    // A plus sign and leading zeros are still the number.
    {"plus_status", "GET", "HTTP/1.1 +200 OK\r\nContent-Length: 0\r\n\r\n", "200 "},
    {"zero_status", "GET", "HTTP/1.1 0200 OK\r\n\r\n", "200 "},
    // 1xx and 304 are final here.
    {"status_100", "GET", "HTTP/1.1 100 Continue\r\n\r\n", "100 "},
    {"status_304", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 4\r\n\r\n", "304 "},
    // HEAD never has a body.
    {"head", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "200 "},
    // Header names match in any case; the first of two lengths counts.
    {"lower_length", "GET", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc", "200 abc"},
    {"two_lengths", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nabcde",
     "200 ab"},
    // A line without a colon is ignored.
    {"no_colon", "GET", "HTTP/1.1 200 OK\r\nnonsense\r\nContent-Length: 1\r\n\r\nx", "200 x"},
    // Lone LF and CR CR LF end lines alike.
    {"line_ends", "GET", "HTTP/1.1 200 OK\nContent-Length: 1\r\r\n\nx", "200 x"},
    // Chunk extensions and trailers are ignored; sizes are hex in either case.
    {"chunked", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;name=value\r\n" + k26 +
         "\r\n5\r\nhello\r\n1A\r\n" + k26 + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
     "200 " + k26 + "hello" + k26},
    // chunked anywhere in Transfer-Encoding wins over Content-Length.
    {"chunked_wins", "GET",
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n"
     "3\r\nabc\r\n0\r\n\r\n",
     "200 abc"},
    // Another coding leaves Content-Length in charge.
    {"gzip_only", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", "200 abc"},
    // Without length or chunking the body runs until close.
    {"until_close", "GET", "HTTP/1.1 200 OK\r\n\r\nall of it", "200 all of it"},
    {"bad_version", "GET", "HTTP/2 200 OK\r\n\r\n",
     kMalformed + "bad status line \"HTTP/2 200 OK\""},
    {"negative_status", "GET", "HTTP/1.1 -200 OK\r\n\r\n",
     kMalformed + "bad status line \"HTTP/1.1 -200 OK\""},
    {"status_too_big", "GET", "HTTP/1.1 70000 X\r\n\r\n",
     kMalformed + "bad status line \"HTTP/1.1 70000 X\""},
    // Blanks are not merged: the code is empty.
    {"two_blanks", "GET", "HTTP/1.1  200 OK\r\n\r\n",
     kMalformed + "bad status line \"HTTP/1.1  200 OK\""},
    {"bad_length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 1\"2\t\r\n\r\n",
     kMalformed + "bad Content-Length \"1\\\"2\""},
    {"empty_length", "GET", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n",
     kMalformed + "bad Content-Length \"\""},
    {"hex_prefix_chunk", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x1a\r\n",
     kMalformed + "bad chunk size \"0x1a\""},
    {"no_crlf_after_chunk", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n",
     kMalformed + "missing CRLF after chunk"},
    {"closed_mid_body", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
     kMalformed + "connection closed mid-body"},
    {"closed_mid_chunk", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc",
     kMalformed + "connection closed mid-chunk"},
    {"closed_in_trailer", "GET",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n",
     kIo + "connection closed"},
    {"closed_before_anything", "GET", "", kIo + "connection closed"},
    {"closed_in_head", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n",
     kIo + "connection closed"},
    {"non_utf8_line", "GET", "HTTP/1.1 200 OK\r\nX: \xff\r\n\r\n", kMalformed + "non-UTF-8 line"},
    // Header values are trimmed of Unicode white space (here NBSP and a form feed).
    {"unicode_trim", "GET", "HTTP/1.1 200 OK\r\nContent-Length:\xc2\xa0\f2\xc2\xa0\r\n\r\nab",
     "200 ab"},
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, SameResultWhereverTheReadsSplit) {
  const AnswerCase& c = GetParam();
  EXPECT_EQ(run({c.answer}, c.method), c.expected) << "whole";
  for (std::size_t at = 0; at <= c.answer.size(); ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    EXPECT_EQ(run({c.answer.substr(0, at), c.answer.substr(at)}, c.method), c.expected);
  }
  std::vector<std::string> bytes;
  for (const char ch : c.answer) bytes.emplace_back(1, ch);
  EXPECT_EQ(run(bytes, c.method), c.expected) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Framing, AnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& row) { return std::string(row.param.name); });

// Bodies and chunks longer than the reader's buffer, read partly through it and partly straight
// into the body, with a chunk's end and the next size line in one read. Split at every byte of
// the head and around the buffer's size, and at every few bytes elsewhere: each run sets up room
// for a large body, which makes every byte too slow under sanitizers.
TEST(LongBodies, SameResultWhereverTheReadsSplit) {
  const AnswerCase cases[] = {
      {"long_length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 8200\r\n\r\n" + kLong,
       "200 " + kLong},
      {"long_chunks", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2008\r\n" + kLong +
           "\r\n3\r\nabc\r\n0\r\n\r\n",
       "200 " + kLong + "abc"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({c.answer}), c.expected) << "whole";
    for (std::size_t at = 0; at <= c.answer.size(); ++at) {
      const bool near_buffer_end =
          at + 8 >= localapi::http::READ_CHUNK && at <= localapi::http::READ_CHUNK + 72;
      if (at > 72 && !near_buffer_end && at % 41 != 0 && at + 8 < c.answer.size()) continue;
      SCOPED_TRACE("split at " + std::to_string(at));
      EXPECT_EQ(run({c.answer.substr(0, at), c.answer.substr(at)}), c.expected);
    }
  }
}

TEST(HeadLimit, ExactlyAtTheLimitPassesOneMoreByteFails) {
  const std::string status = "HTTP/1.1 200 OK";  // counts 15
  const std::string filler = "X: " + std::string(65536 - 15 - 3, 'a');
  EXPECT_EQ(run({status + "\r\n" + filler + "\r\n\r\n"}), "200 ");
  EXPECT_EQ(run({status + "\r\n" + filler + "a\r\n\r\n"}), kMalformed + "response head too large");
  // A long status line alone is not refused.
  EXPECT_EQ(run({"HTTP/1.1 200 " + std::string(70000, 'k') + "\r\n\r\n"}), "200 ");
}

// Bytes of address space this process has mapped now.
std::size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  std::string field;
  std::size_t kib = 0;
  while (status >> field) {
    if (field == "VmSize:" && status >> kib) return kib * 1024;
  }
  return 0;
}

// A body that has no bytes asks for no room: with 64 MiB of address space left, such answers
// still read.
TEST(EmptyBody, TakesNoRoomForABodyToCome) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{.rlim_cur = mapped_bytes() + (std::size_t{64} << 20),
                       .rlim_max = RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    const bool read = run({"HTTP/1.1 204 No Content\r\n\r\n"}) == "204 " &&
                      run({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}) == "200 " &&
                      run({"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"}, "HEAD") == "200 ";
    ::_exit(read ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

asio::awaitable<std::vector<std::size_t>> piece_sizes(std::vector<std::string> pieces) {
  MemoryTransport::Log log;
  auto transport = std::make_unique<MemoryTransport>(std::move(pieces), log);
  auto response =
      co_await localapi::http::roundtrip(std::move(transport), "GET", "/", std::nullopt);
  std::vector<std::size_t> sizes;
  for (;;) {
    auto piece = co_await response->body.next_chunk();
    if (!piece || !*piece) break;
    sizes.push_back((*piece)->size());
  }
  // Further calls after the end keep giving none.
  auto again = co_await response->body.next_chunk();
  if (!again || *again) sizes.push_back(0);
  co_return sizes;
}

TEST(BodyPieces, NeverCrossAChunkAndNeverExceedTheBuffer) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n";
  EXPECT_EQ(
      run_sync(piece_sizes({head + std::string(20000, 'x')})),
      (std::vector<std::size_t>{8192 - head.size(), 8192, 20000 - 8192 - (8192 - head.size())}));
  EXPECT_EQ(run_sync(piece_sizes({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n"})),
            (std::vector<std::size_t>{5, 3}));
}

struct RequestCase {
  const char* name;
  std::string method;
  std::optional<std::string> body;
  std::string expected_tail;  // the bytes after the four fixed header lines
};

void PrintTo(const RequestCase& row, std::ostream* os) {
  *os << row.name;
}

const std::string kFixed =
    "Host: local-tailscaled.sock\r\nSec-Tailscale: localapi\r\nUser-Agent: vevodivo-connect\r\n"
    "Connection: close\r\n";

const RequestCase kRequests[] = {
    {"get", "GET", std::nullopt, "\r\n"},
    {"head", "HEAD", std::nullopt, "\r\n"},
    // Only the exact spelling "GET" goes without a length.
    {"lower_get", "get", std::nullopt, "Content-Length: 0\r\n\r\n"},
    {"post_no_body", "POST", std::nullopt, "Content-Length: 0\r\n\r\n"},
    {"post_empty_body", "POST", std::string(),
     "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
    {"patch", "PATCH", std::string("{}"),
     "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"},
};

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, EncodesExactly) {
  const RequestCase& c = GetParam();
  EXPECT_EQ(localapi::http::encode_request(c.method, "/localapi/v0/status", c.body),
            c.method + " /localapi/v0/status HTTP/1.1\r\n" + kFixed + c.expected_tail);
}

INSTANTIATE_TEST_SUITE_P(Encoding, RequestTest, ::testing::ValuesIn(kRequests),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Roundtrip, WritesTheWholeRequestBeforeReading) {
  MemoryTransport::Log log;
  EXPECT_EQ(run_sync(exchange({"HTTP/1.1 200 OK\r\n\r\n"}, "POST", log)), "200 ");
  EXPECT_EQ(log.written, "POST /p HTTP/1.1\r\n" + kFixed + "Content-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace rurored
