// What counts as a web address: the development server, a login URL, a link the page followed.
#include "base/web_url.hpp"

#include <gtest/gtest.h>

namespace rurored {
namespace {

struct Case {
  const char* name;
  std::string_view url;
  bool want;
};

const Case kCases[] = {
    {.name = "https", .url = "https://login.vevodivo.net/a/1", .want = true},
    {.name = "http_with_port", .url = "http://127.0.0.1:1780/", .want = true},
    {.name = "host_only", .url = "https://example.com", .want = true},
    // A scheme alone, or a path where the host belongs, names no server.
    {.name = "no_host", .url = "https://", .want = false},
    {.name = "path_for_host", .url = "http:///etc/passwd", .want = false},
    {.name = "space", .url = "https://example.com/a b", .want = false},
    // Schemes compare case-sensitively, as the daemon writes them.
    {.name = "upper_case_scheme", .url = "HTTPS://example.com/", .want = false},
    {.name = "file", .url = "file:///etc/passwd", .want = false},
    {.name = "javascript", .url = "javascript:alert(1)", .want = false},
    {.name = "own_origin", .url = "rurored://localhost/index.html", .want = false},
    {.name = "empty", .url = "", .want = false},
};

class WebUrl : public ::testing::TestWithParam<Case> {};

TEST_P(WebUrl, Decides) {
  EXPECT_EQ(is_web_url(GetParam().url), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Table, WebUrl, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

static_assert(is_web_url("https://example.com/"));

}  // namespace
}  // namespace rurored
