/*
 * Checks how the JSON text of a release manifest becomes a release or a refusal. Each table row
 * pairs a body and a package kind with the url and version it should yield; the test turns the
 * kind into target names with target_names, hands body and names to read_manifest and compares the
 * answer. Two separate tests pin the order of the target names and the carrying over of notes and
 * date.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tests/updater/test_names.hpp"
#include "updater/manifest.hpp"

namespace rurored::updater {
namespace {

struct ManifestCase {
  const char* name;
  const char* body;
  PackageKind kind = PackageKind::deb;
  // An empty string differs from none: the manifest is accepted, but it holds no usable package
  // for the kind's targets.
  std::optional<const char*> want_url{};  // none: refused
  const char* want_version = "";
};

// GoogleTest finds this through the row's namespace and prints the name in place of the struct's
// raw bytes.
void PrintTo(const ManifestCase& row, std::ostream* os) {
  *os << row.name;
}

const ManifestCase kCases[] = {
    {.name = "kind target first",
     .body =
         R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"},
                 "linux-x86_64-deb":{"url":"https://h/d","signature":"s"}}})",
     .want_url = "https://h/d",
     .want_version = "0.2.0"},
    {.name = "plain target after kind",
     .body =
         R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"},
                 "linux-x86_64-rpm":{"url":"https://h/r","signature":"s"}}})",
     .want_url = "https://h/a",
     .want_version = "0.2.0"},
    // A target without a signature is passed over, never used unsigned.
    {.name = "kind target lacking signature",
     .body =
         R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"},
                 "linux-x86_64-deb":{"url":"https://h/d"}}})",
     .want_url = "https://h/a",
     .want_version = "0.2.0"},
    {.name = "kind target with empty url",
     .body =
         R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"},
                 "linux-x86_64-deb":{"url":"","signature":"s"}}})",
     .want_url = "https://h/a",
     .want_version = "0.2.0"},
    {.name = "only an empty url",
     .body =
         R"({"version":"0.2.0","platforms":{"linux-x86_64-appimage":{"url":"","signature":"c2ln"}},
            "url":"","signature":"s"})",
     .kind = PackageKind::appimage,
     .want_url = "",
     .want_version = "0.2.0"},
    {.name = "top level url",
     .body =
         R"({"name":"v0.3.0","notes":"n","pub_date":"2026-12-01T00:00:00Z","url":"https://h/t","signature":"s"})",
     .want_url = "https://h/t",
     .want_version = "v0.3.0"},
    {.name = "appimage kind",
     .body =
         R"({"version":"1.0.0","platforms":{"linux-x86_64-appimage":{"url":"https://h/i","signature":"s"}}})",
     .kind = PackageKind::appimage,
     .want_url = "https://h/i",
     .want_version = "1.0.0"},
    // No package for these targets is no error yet: it matters only when the release is newer.
    {.name = "other platforms only",
     .body =
         R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://h/m","signature":"s"}}})",
     .want_url = "",
     .want_version = "1.0.0"},
    {.name = "no signature anywhere",
     .body = R"({"version":"1.0.0","url":"https://h/t"})",
     .want_url = "",
     .want_version = "1.0.0"},
    {.name = "no version", .body = R"({"url":"https://h/t","signature":"s"})"},
    {.name = "version not text", .body = R"({"version":2,"url":"https://h/t","signature":"s"})"},
    {.name = "not an object", .body = R"(["version"])"},
    {.name = "not JSON", .body = "<html>"},
    {.name = "trailing garbage", .body = R"({"version":"1.0.0","url":"u","signature":"s"} x)"},
    {.name = "empty", .body = ""},
};

class ManifestRead : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestRead, ReadsOrRefuses) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const auto targets = target_names(c.kind);
  auto release = read_manifest(c.body, targets);
  // Refused rows end here, since the checks below dereference want_url.
  if (!c.want_url) {
    EXPECT_FALSE(release);
    return;
  }
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->url, *c.want_url);
  // The two must agree: a release that reports no package may not carry a signature left over from
  // an entry that was passed over.
  EXPECT_EQ(release->has_package(), !release->signature.empty());
  EXPECT_EQ(release->version, c.want_version);
}

INSTANTIATE_TEST_SUITE_P(Table, ManifestRead, testing::ValuesIn(kCases),
                         updater_testing::RowName());

// The kind's own name comes first because read_manifest prefers earlier targets; unknown has no
// name of its own and yields the plain target alone.
TEST(TargetNames, KindThenPlain) {
  EXPECT_EQ(target_names(PackageKind::rpm),
            (std::vector<std::string>{"linux-x86_64-rpm", "linux-x86_64"}));
  EXPECT_EQ(target_names(PackageKind::unknown), (std::vector<std::string>{"linux-x86_64"}));
}

// This suite is plain ManifestRead, while the table runs as Table/ManifestRead, so TEST and TEST_P
// do not clash over the fixture.
TEST(ManifestRead, KeepsNotesAndDate) {
  const std::vector<std::string> targets{"linux-x86_64"};
  auto release = read_manifest(
      R"({"version":"1.0.0","notes":"Fixes","pub_date":"2026-12-01T00:00:00Z","url":"u","signature":"s"})",
      targets);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->notes, "Fixes");
  EXPECT_EQ(release->pub_date, "2026-12-01T00:00:00Z");
}

}  // namespace
}  // namespace rurored::updater
