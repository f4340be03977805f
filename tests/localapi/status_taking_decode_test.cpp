// The status decode that takes the body over: the one string that fills most of the body moves
// into its field in the body's own buffer, and everything read, or the error, is what the copying
// decode gives for the same bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::types::decode;
using localapi::types::decode_status_taking;
using localapi::types::Status;

// The result of decoding `body` both ways must be the same: equal records, or equal errors with
// their line and column.
void expect_same_as_copying(const std::string& body,
                            const std::expected<Status, localapi::types::JsonError>& taken) {
  const auto copied = decode<Status>(body);
  ASSERT_EQ(taken.has_value(), copied.has_value())
      << (copied ? taken.error().text() : copied.error().text());
  if (copied) {
    EXPECT_TRUE(*taken == *copied);
  } else {
    EXPECT_EQ(taken.error(), copied.error()) << taken.error().text();
  }
}

using Field = const std::string* (*)(const Status&);

struct TakenCase {
  const char* name;
  const char* before;    // the body up to the long string
  const char* after;     // the body after it
  Field field;           // the field that holds it; none when no field keeps it in the buffer
  bool escaped = false;  // the long string holds an escape
};

void PrintTo(const TakenCase& row, std::ostream* os) {
  *os << row.name;
}

const TakenCase kCases[] = {
    {.name = "version",
     .before = R"({"Version":)",
     .after = "}",
     .field = [](const Status& s) { return &s.version; }},
    // Keys after it are still read from the untouched body.
    {.name = "auth_url_between_keys",
     .before = R"({"Version":"1.2","AuthURL":)",
     .after = R"(,"Health":["a"],"User":{"7":{"LoginName":"ann"}}})",
     .field = [](const Status& s) { return &s.auth_url; }},
    {.name = "health_element",
     .before = R"({"Health":["a",)",
     .after = R"(,"b"]})",
     .field = [](const Status& s) { return &s.health.at(1); }},
    {.name = "self_host_name_array_form",
     .before = R"({"Self":["id",)",
     .after = R"(,"dns"]})",
     .field = [](const Status& s) { return &s.self->host_name; }},
    // The peers' list grows twice after the long name is read; peer names are views into the
    // body until the map ends.
    {.name = "peer_host_name_then_more_peers",
     .before = R"({"Peer":{"a":{"ID":"1"},"b":{"HostName":)",
     .after = R"(,"OS":"linux"},"c":{},"d":{"ID":"4"},"e":{}},"Version":"1"})",
     .field = [](const Status& s) { return &s.peer.at(1).host_name; }},
    {.name = "peer_address",
     .before = R"({"Peer":{"a":{"TailscaleIPs":["100.64.0.1",)",
     .after = R"(]}}})",
     .field = [](const Status& s) { return &s.peer.at(0).ips.at(1); }},
    {.name = "user_display_name",
     .before = R"({"User":{"7":{"ID":7,"DisplayName":)",
     .after = R"(},"8":{"LoginName":"bob"}}})",
     .field = [](const Status& s) { return &s.user.at("7").display_name; }},
    {.name = "tailnet_suffix",
     .before = R"({"CurrentTailnet":{"Name":"corp","MagicDNSSuffix":)",
     .after = "}}",
     .field = [](const Status& s) { return &s.current_tailnet->magic_dns_suffix; }},
    {.name = "exit_node_id",
     .before = R"({"ExitNodeStatus":{"ID":)",
     .after = R"(,"TailscaleIPs":["x"]}})",
     .field = [](const Status& s) { return &s.exit_node_status->id; }},
    // A peer read again under the same name keeps nothing of its first value.
    {.name = "peer_replaced_later",
     .before = R"({"Peer":{"a":{"HostName":)",
     .after = R"(},"a":{"ID":"2"}}})",
     .field = nullptr},
    // An escape makes it a decoded copy like any other.
    {.name = "escaped",
     .before = R"({"Version":)",
     .after = "}",
     .field = nullptr,
     .escaped = true},
    // Names and skipped values are no fields.
    {.name = "peer_name", .before = R"({"Peer":{)", .after = R"(:{"ID":"1"}}})", .field = nullptr},
    {.name = "unknown_key", .before = R"({"Other":)", .after = "}", .field = nullptr},
    // Failures after it: reported where the copying decode reports them.
    {.name = "repeated_key_after",
     .before = R"({"Version":)",
     .after = "\n,\"Version\":\"2\"}",
     .field = nullptr},
    {.name = "wrong_type_after",
     .before = "{\n\"AuthURL\":",
     .after = ",\n\"Health\":[1]}",
     .field = nullptr},
    {.name = "trailing_bytes", .before = R"({"Version":)", .after = "} x", .field = nullptr},
    {.name = "unclosed", .before = R"({"Version":)", .after = "", .field = nullptr},
    // The long string where another type belongs: its text is in the message.
    {.name = "string_for_boolean",
     .before = R"({"Self":{"Online":)",
     .after = "}}",
     .field = nullptr},
};

class TakingDecode : public ::testing::TestWithParam<TakenCase> {};

TEST_P(TakingDecode, ReadsWhatTheCopyingDecodeReads) {
  const TakenCase& c = GetParam();
  std::string text(4096, 'v');
  if (c.escaped) text.replace(2048, 2, "\\n");
  const std::string body = c.before + ("\"" + text + "\"") + c.after;
  std::string owned = body;
  const char* buffer = owned.data();
  const auto taken = decode_status_taking(std::move(owned), 0);
  expect_same_as_copying(body, taken);
  if (c.field != nullptr && taken) {
    const std::string* field = c.field(*taken);
    EXPECT_EQ(*field, text);
    EXPECT_EQ(field->data(), buffer) << "copied";
  }
}

INSTANTIATE_TEST_SUITE_P(Status, TakingDecode, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Only a string of at least three quarters of the body is left where it lies.
TEST(TakingDecode, TakesOnlyAStringOfThreeQuartersOfTheBody) {
  const std::string rest(1000, 'a');
  for (std::size_t length = 3000; length < 3200; ++length) {
    const std::string body =
        R"({"Version":")" + std::string(length, 'v') + R"(","AuthURL":")" + rest + "\"}";
    SCOPED_TRACE(length);
    std::string owned = body;
    const char* buffer = owned.data();
    const auto taken = decode_status_taking(std::move(owned), 0);
    ASSERT_TRUE(taken) << taken.error().text();
    expect_same_as_copying(body, taken);
    const bool dominant = 4 * length >= 3 * body.size();
    EXPECT_EQ(taken->version.data() == buffer, dominant) << "body of " << body.size();
  }
}

// Room made for the peers changes nothing either way.
TEST(TakingDecode, RoomForPeersReadsTheSame) {
  const std::string body =
      R"({"Peer":{"a":{},"b":{"HostName":")" + std::string(2000, 'h') + R"("},"c":{}}})";
  for (const std::size_t room : {0, 1, 3, 100}) {
    SCOPED_TRACE(room);
    const auto taken = decode_status_taking(std::string(body), room);
    expect_same_as_copying(body, taken);
    ASSERT_TRUE(taken);
    EXPECT_GE(taken->peer.capacity(), room);
  }
}

}  // namespace
}  // namespace rurored
