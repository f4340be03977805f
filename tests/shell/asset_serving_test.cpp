// Serving the application's origin: request paths, fallbacks, content types and the policy.
#include "shell/asset_serving.hpp"

#include <gtest/gtest.h>

#include "brotli_table.hpp"

namespace {

using rurored::shell::AssetAnswer;
using rurored::shell::AssetProvider;
using rurored::shell::CspHash;
using rurored::shell::DocumentHashes;

// Runs request strings through path resolution, asset lookup and the choice of headers. Most cases
// share one table with a document, where a request that finds no file falls back to that document
// with status 200; a second group uses a table without one and expects status 500. A last group
// calls request_path alone, to pin down trimming, query removal and percent decoding before any
// lookup takes part.
constexpr std::string_view kDocument = "<!doctype html><script src=\"/assets/app.js\"></script>";
// It has no script-src of its own, so the one expected in the header below must have been added
// while serving.
constexpr std::string_view kPolicy = "default-src 'self'; img-src 'self' data:; connect-src ipc:";
constexpr CspHash kGlobal[] = {{CspHash::Kind::script, "'sha256-AAAA'"}};
// The document is listed with no hashes of its own, which leaves the global script hash as the
// only one in its policy.
constexpr DocumentHashes kDocuments[] = {{"/index.html", {}}};

// The table every serving case runs against.
shell_testing::BrotliTable make_table() {
  shell_testing::BrotliTable table;
  table.add("/index.html", kDocument);
  table.add("/assets/app.js", "console.log(1)");
  table.add("/assets/site.css", "p{}");
  table.add("/guide.html", "<p>guide</p>");
  table.add("/docs/index.html", "<p>docs</p>");
  // The key exists but its stream does not decode, so a request for it must end at the document
  // just as an unknown path does.
  table.add("/broken.js", "garbage", /*raw=*/true);
  // The key holds the two UTF-8 bytes of the accented letter; the request writes them as %C3%A9
  // and finds it only after decoding.
  table.add("/caf\xC3\xA9.txt", "coffee");
  return table;
}

// want_csp tells only whether a policy is present; its exact text is checked once, in a test of
// its own. The views point at literals and constants that last for the whole run.
struct ServeCase {
  const char* name;
  std::string_view request;
  std::string_view want_body;
  std::string_view want_type;
  bool want_csp;
};

// Lookup tries the path as written first. For "/docs" there is no "/docs" and no "/docs.html", so
// "/docs/index.html" answers. For "//index.html" one slash is dropped and the other stays part of
// the path, so no key matches and the document comes from the fallback, not from a direct hit.
const ServeCase kServeCases[] = {
    {.name = "root",
     .request = "/",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "empty",
     .request = "",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "document",
     .request = "/index.html",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    // The origin is cut off a whole URI.
    {.name = "whole_uri",
     .request = "app://localhost/index.html",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "origin_only",
     .request = "app://localhost",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "script",
     .request = "/assets/app.js",
     .want_body = "console.log(1)",
     .want_type = "text/javascript",
     .want_csp = false},
    {.name = "stylesheet",
     .request = "app://localhost/assets/site.css",
     .want_body = "p{}",
     .want_type = "text/css",
     .want_csp = false},
    // Query and fragment are ignored.
    {.name = "query",
     .request = "/assets/app.js?v=2#x",
     .want_body = "console.log(1)",
     .want_type = "text/javascript",
     .want_csp = false},
    {.name = "fragment",
     .request = "/index.html#about",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "query_on_document",
     .request = "/index.html?tab=1",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    // Decoded before lookup: %2E is ".", %2D would be "-".
    {.name = "percent_encoded",
     .request = "/assets/app%2Ejs",
     .want_body = "console.log(1)",
     .want_type = "text/javascript",
     .want_csp = false},
    {.name = "percent_utf8",
     .request = "/caf%C3%A9.txt",
     .want_body = "coffee",
     .want_type = "text/plain",
     .want_csp = false},
    // ".html" added, then "/index.html" beneath.
    {.name = "html_added",
     .request = "/guide",
     .want_body = "<p>guide</p>",
     .want_type = "text/html",
     .want_csp = true},
    {.name = "index_beneath",
     .request = "/docs",
     .want_body = "<p>docs</p>",
     .want_type = "text/html",
     .want_csp = true},
    {.name = "index_beneath_slash",
     .request = "/docs/",
     .want_body = "<p>docs</p>",
     .want_type = "text/html",
     .want_csp = true},
    // Whatever names no file is answered with the document.
    {.name = "folder",
     .request = "/assets/",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "unknown",
     .request = "/settings",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "capitals",
     .request = "/INDEX.HTML",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "undecodable_stream",
     .request = "/broken.js",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "invalid_utf8",
     .request = "/%FF",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
    {.name = "double_slash",
     .request = "//index.html",
     .want_body = kDocument,
     .want_type = "text/html",
     .want_csp = true},
};

class ServeTest : public ::testing::TestWithParam<ServeCase> {};

// The status is 200 for fallbacks as well, so a page route such as "/settings" loads the document
// instead of an error.
TEST_P(ServeTest, AnswersTheFileItResolvesTo) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.request);
  auto table = make_table();
  const AssetProvider assets(table.tables(kGlobal, kDocuments));
  const auto answer = rurored::shell::serve_asset(assets, c.request, kPolicy);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, c.want_body);
  EXPECT_EQ(answer.content_type, c.want_type);
  EXPECT_EQ(answer.csp.has_value(), c.want_csp);
}

// The row's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique within the suite, so new rows must keep to
// that.
INSTANTIATE_TEST_SUITE_P(Paths, ServeTest, ::testing::ValuesIn(kServeCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The whole header is compared: the given policy unchanged, then "; ", then a script-src that
// lists 'self' before the hash. A change in order or spacing fails here.
TEST(Serve, TheDocumentCarriesThePolicyWithTheScriptHash) {
  auto table = make_table();
  const AssetProvider assets(table.tables(kGlobal, kDocuments));
  const auto answer = rurored::shell::serve_asset(assets, "/", kPolicy);
  EXPECT_EQ(answer.csp, std::string(kPolicy) + "; script-src 'self' 'sha256-AAAA'");
}

// The hashes are still passed in, but without a base policy they do not produce a header by
// themselves.
TEST(Serve, NoPolicyMeansNoHeader) {
  auto table = make_table();
  const AssetProvider assets(table.tables(kGlobal, kDocuments));
  EXPECT_EQ(rurored::shell::serve_asset(assets, "/", std::nullopt).csp, std::nullopt);
}

// Status and policy are the same for every row, so the test body states them and the rows carry
// just the text.
struct MissingCase {
  const char* name;
  std::string_view request;
  std::string_view want_body;
};

// Without a document, what names no file is an error naming the path.
const MissingCase kMissingCases[] = {
    {.name = "root", .request = "/", .want_body = "asset not found: index.html"},
    {.name = "unknown", .request = "/settings/", .want_body = "asset not found: settings"},
    {.name = "decoded", .request = "/a%20b?x", .want_body = "asset not found: a b"},
};

class MissingTest : public ::testing::TestWithParam<MissingCase> {};

// The table holds one script and nothing to fall back to. The message uses the resolved path:
// "/settings/" loses both slashes, and "/a%20b?x" loses its query and turns %20 into a space. A
// policy is passed in, yet the error answer carries none.
TEST_P(MissingTest, IsAServerErrorNamingThePath) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.request);
  shell_testing::BrotliTable table;
  table.add("/assets/app.js", "x");
  const AssetProvider assets(table.tables());
  const auto answer = rurored::shell::serve_asset(assets, c.request, kPolicy);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, c.want_body);
  EXPECT_EQ(answer.csp, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(NoDocument, MissingTest, ::testing::ValuesIn(kMissingCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The wanted path has no leading slash, unlike the table's keys, unless the request began with
// two.
struct PathCase {
  const char* name;
  std::string_view request;
  std::string_view want;
};

// At most one slash goes from each end: "/a/b//" gives "a/b/". A path left empty becomes
// "index.html". Decoded dots stay as text, so "%2e%2E" gives "..". For invalid UTF-8, E2 82 is a
// valid start cut short and gives one mark, while ED cannot be followed by A0, so ED, A0 and 80
// give one mark each.
const PathCase kPathCases[] = {
    {.name = "root", .request = "/", .want = "index.html"},
    {.name = "one_trailing_slash", .request = "/a/b//", .want = "a/b/"},
    {.name = "one_leading_slash", .request = "//a", .want = "/a"},
    {.name = "query_before_fragment", .request = "/a?b#c", .want = "a"},
    {.name = "fragment_before_query", .request = "/a#b?c", .want = "a"},
    {.name = "origin", .request = "app://localhost/x/y", .want = "x/y"},
    {.name = "relative", .request = "index.html", .want = "index.html"},
    {.name = "percent_utf8", .request = "/%E2%82%AC", .want = "\xE2\x82\xAC"},
    {.name = "percent_upper_lower", .request = "/%2e%2E", .want = ".."},
    // Not an escape: kept as written.
    {.name = "bad_escape", .request = "/%zz%4", .want = "%zz%4"},
    // Invalid UTF-8 becomes U+FFFD, one per maximal invalid part.
    {.name = "lone_byte", .request = "/%FF", .want = "\xEF\xBF\xBD"},
    {.name = "truncated_sequence", .request = "/a%E2%82", .want = "a\xEF\xBF\xBD"},
    {.name = "surrogate", .request = "/%ED%A0%80", .want = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {.name = "overlong", .request = "/%C0%AF", .want = "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

class PathTest : public ::testing::TestWithParam<PathCase> {};

// No table or provider is needed: the result depends on the request string alone.
TEST_P(PathTest, ResolvesTheRequest) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.request);
  EXPECT_EQ(rurored::shell::request_path(c.request), c.want);
}

INSTANTIATE_TEST_SUITE_P(Requests, PathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
