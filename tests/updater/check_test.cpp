/*
 * Runs the updater's check against a scripted release server, and hands Updater::build settings it
 * has to refuse. A row of the first table gives the server's routes, the endpoint paths to ask and
 * the outcome: a version, a part of an error text, or neither when nothing newer is to be found.
 * The test body sets the routes, turns the paths into URLs, builds the updater and compares its
 * answer. The second table needs no server, since build fails there before a check could start.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/updater/test_names.hpp"
#include "tests/updater/updater_fixture.hpp"

namespace rurored::updater {
namespace {

using nlohmann::json;
using updater_testing::ReleaseServer;
using updater_testing::UpdaterFixture;

// The version rows are read against 0.1.6: 0.1.7-rc.1 counts as newer, 0.1.6-rc.1 does not. The
// package kind decides the platform keys in the "has no package" error and what {{bundle_type}}
// becomes.
Host appimage_host() {
  return {.current_version = "0.1.6", .kind = PackageKind::appimage, .appimage = "/x.AppImage"};
}

struct CheckCase {
  const char* name;
  // A function, because the table is built before a server exists and the redirect rows need its
  // URL.
  std::function<json(const ReleaseServer&)> routes;
  std::vector<std::string> endpoints = {"/latest.json"};  // paths on the server
  std::optional<std::string> want_version{};              // a newer release found
  std::optional<std::string> want_error{};                // a part of the error text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type.
void PrintTo(const CheckCase& row, std::ostream* os) {
  *os << row.name;
}

json serve(const json& manifest) {
  return {{"/latest.json", {{"body", manifest.dump()}}}};
}

const CheckCase kCases[] = {
    {.name = "204 no update",
     .routes =
         [](auto&) {
           return json{{"/latest.json", {{"status", 204}}}};
         }},
    {.name = "404 error", .routes = [](auto&) { return json::object(); }, .want_error = "HTTP 404"},
    {.name = "500 error",
     .routes =
         [](auto&) {
           return json{{"/latest.json", {{"status", 500}, {"body", "x"}}}};
         },
     .want_error = "HTTP 500"},
    {.name = "newer",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("0.2.0")); },
     .want_version = "0.2.0"},
    {.name = "same version",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("0.1.6")); }},
    {.name = "older", .routes = [](auto&) { return serve(UpdaterFixture::manifest("0.1.5")); }},
    // Manifests may write the version as a tag.
    {.name = "newer as a tag",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("v0.1.7")); },
     .want_version = "v0.1.7"},
    {.name = "pre-release of the next",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("0.1.7-rc.1")); },
     .want_version = "0.1.7-rc.1"},
    {.name = "pre-release of the running",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("0.1.6-rc.1")); }},
    // What a newer release offers is checked before it is shown: it must be able to install.
    {.name = "newer without a package here",
     .routes =
         [](auto&) {
           // The release is newer, so its package is looked up, first under the key with the
           // bundle type and then under the plain one; the error lists both.
           return serve({{"version", "0.2.0"},
                         {"platforms",
                          {{"darwin-aarch64", {{"url", "https://h/m"}, {"signature", "c2ln"}}}}}});
         },
     .want_error = "has no package for linux-x86_64-appimage, linux-x86_64"},
    {.name = "no package here and nothing newer",
     .routes =
         [](auto&) {
           // The same platforms with the running version: a missing package is no error when there
           // is nothing to install.
           return serve({{"version", "0.1.6"},
                         {"platforms",
                          {{"darwin-aarch64", {{"url", "https://h/m"}, {"signature", "c2ln"}}}}}});
         }},
    {.name = "newer with a plain HTTP package",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("0.2.0", "http://127.0.0.1/p")); },
     .want_error = "update download must use HTTPS: http://127.0.0.1/p"},
    {.name = "version not semantic",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("latest")); },
     .want_error = "invalid version"},
    {.name = "not JSON",
     .routes =
         [](auto&) {
           return json{{"/latest.json", {{"body", "<html>"}}}};
         },
     .want_error = "not JSON"},
    // Over 1 MiB, once without a declared length and once declared.
    {.name = "oversize manifest streamed",
     .routes =
         [](auto&) {
           // One byte over the limit, 1048577. Without a declared length the excess shows only by
           // counting what arrives.
           return json{{"/latest.json", {{"size", 1024 * 1024 + 1}, {"chunked", true}}}};
         },
     .want_error = "larger than 1 MiB"},
    {.name = "oversize manifest declared",
     .routes =
         [](auto&) {
           return json{{"/latest.json", {{"size", 2 * 1024 * 1024}}}};
         },
     .want_error = "larger than 1 MiB"},
    {.name = "stalled server",
     .routes =
         [](auto&) {
           // Only the manifest's name is wanted in the error, so the row holds whichever time
           // limit ends the wait.
           return json{{"/latest.json", {{"stall", 30}, {"size", 100}}}};
         },
     .want_error = "latest.json"},
    // Fast enough for the speed floor, but the whole manifest has a deadline.
    {.name = "trickling server",
     .routes =
         [](auto&) {
           // Exactly 1 MiB is still within the size limit, which leaves the deadline to end this
           // one.
           return json{{"/latest.json", {{"trickle", 0.05}, {"size", 1024 * 1024}}}};
         },
     .want_error = "took longer than 2 s: https://"},
    {.name = "redirect over https",
     .routes =
         [](const ReleaseServer& s) {
           return json{{"/latest.json", {{"status", 302}, {"location", s.url("/real.json")}}},
                       {"/real.json", {{"body", UpdaterFixture::manifest("0.2.0").dump()}}}};
         },
     .want_version = "0.2.0"},
    {.name = "redirect to http",
     .routes =
         [](const ReleaseServer& s) {
           // Swaps the five letters of "https" for "http" and keeps host, port and path.
           auto plain = s.url("/real.json").replace(0, 5, "http");
           return json{{"/latest.json", {{"status", 302}, {"location", plain}}}};
         },
     .want_error = "http"},
    {.name = "next endpoint after a failure",
     .routes = [](auto&) { return serve(UpdaterFixture::manifest("0.2.0")); },
     .endpoints = {"/missing.json", "/latest.json"},
     .want_version = "0.2.0"},
    {.name = "last endpoint's error",
     .routes =
         [](auto&) {
           // /a.json has no route and answers 404, so finding 503 shows that the error of the last
           // endpoint is the one reported.
           return json{{"/b.json", {{"status", 503}}}};
         },
     .endpoints = {"/a.json", "/b.json"},
     .want_error = "HTTP 503"},
    {.name = "placeholders",
     .routes =
         [](auto&) {
           // Only the fully expanded path has a route: linux, x86_64, appimage and 0.1.6 in the
           // order of the endpoint's placeholders. One left unexpanded or filled in wrongly ends
           // in a 404.
           return json{{"/linux/x86_64/appimage/0.1.6.json",
                        {{"body", UpdaterFixture::manifest("0.2.0").dump()}}}};
         },
     .endpoints = {"/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}.json"},
     .want_version = "0.2.0"},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// beside the fixture's own.
class Check : public UpdaterFixture, public testing::WithParamInterface<CheckCase> {};

TEST_P(Check, AnswersOfTheServer) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  server->set_routes(c.routes(*server));
  std::vector<std::string> urls;
  for (const auto& path : c.endpoints) urls.push_back(server->url(path));
  auto updater = Updater::build(settings(urls), appimage_host(), options());
  ASSERT_TRUE(updater) << updater.error();

  // The result has two layers: the outer one fails with an error text, the inner one is empty when
  // nothing newer was found. Hence the tests of both found and *found below.
  auto found = updater->check();
  if (c.want_error) {
    ASSERT_FALSE(found) << "found " << (*found ? (*found)->version : "nothing");
    EXPECT_NE(found.error().find(*c.want_error), std::string::npos) << found.error();
    return;
  }
  ASSERT_TRUE(found) << found.error();
  if (!c.want_version) {
    EXPECT_FALSE(*found);
    return;
  }
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, *c.want_version);
}

INSTANTIATE_TEST_SUITE_P(Table, Check, testing::ValuesIn(kCases), updater_testing::RowName());

TEST_F(UpdaterFixture, RefusesAServerItDoesNotTrust) {
  // The manifest is the one that succeeds in the "newer" row, so the missing authority is the only
  // reason left for the check to fail.
  server->set_routes(serve(manifest("0.2.0")));
  auto o = options();
  o.ca_file.reset();  // the system's authorities never signed the test server
  auto updater = Updater::build(settings({server->url("/latest.json")}), appimage_host(), o);
  ASSERT_TRUE(updater);
  EXPECT_FALSE(updater->check());
}

struct BuildCase {
  const char* name;
  json settings;
  const char* want_error;
};

void PrintTo(const BuildCase& row, std::ostream* os) {
  *os << row.name;
}

class Build : public testing::TestWithParam<BuildCase> {};

TEST_P(Build, RefusesSettingsThatCannotServe) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  auto updater = Updater::build(c.settings, appimage_host());
  ASSERT_FALSE(updater);
  EXPECT_NE(updater.error().find(c.want_error), std::string::npos) << updater.error();
}

// The rows also fix the order of the checks. "second endpoint http" has no key and still wants the
// HTTPS error, and the endpoint rows with the key "x" never get as far as the key, so endpoints
// are judged first.
const BuildCase kBuild[] = {
    {.name = "no settings", .settings = nullptr, .want_error = "missing"},
    {.name = "no endpoints", .settings = {{"pubkey", "x"}}, .want_error = "no update endpoint"},
    {.name = "empty endpoints",
     .settings = {{"endpoints", json::array()}, {"pubkey", "x"}},
     .want_error = "no update endpoint"},
    {.name = "http endpoint",
     .settings = {{"endpoints", {"http://dl.example/latest.json"}}, {"pubkey", "x"}},
     .want_error = "must use HTTPS"},
    {.name = "second endpoint http",
     .settings = {{"endpoints", {"https://a.example/l.json", "http://b.example/l.json"}}},
     .want_error = "must use HTTPS"},
    {.name = "endpoint not text",
     .settings = {{"endpoints", {42}}, {"pubkey", "x"}},
     .want_error = "not a text"},
    {.name = "no key",
     .settings = {{"endpoints", {"https://dl.example/l.json"}}},
     .want_error = "no update public key"},
    {.name = "malformed key",
     .settings = {{"endpoints", {"https://dl.example/l.json"}}, {"pubkey", "REPLACE_ME"}},
     .want_error = "not a minisign public key"},
};

// GoogleTest requires the names RowName returns to be distinct within the suite.
INSTANTIATE_TEST_SUITE_P(Table, Build, testing::ValuesIn(kBuild), updater_testing::RowName());

}  // namespace
}  // namespace rurored::updater
