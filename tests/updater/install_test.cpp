/*
 * Takes a signed release through download_and_install and looks at what is on disk afterwards. A
 * row of the table starts from a good AppImage release, changes something about it in the Scene,
 * and expects either the new file in place or an error with the old file untouched. Two further
 * tests put a lambda where the package tool would run, to see what it is handed for a .deb and
 * that a wrongly signed .rpm does not reach it. Each test also expects the temporary directory to
 * end up empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/updater/test_names.hpp"
#include "tests/updater/updater_fixture.hpp"

namespace rurored::updater {
namespace {

using nlohmann::json;
using updater_testing::KeyPair;
using updater_testing::read_file;
using updater_testing::unbase64;
using updater_testing::UpdaterFixture;
using updater_testing::write_file;
namespace fs = std::filesystem;

// Tab-separated fields, covered by the signature. The version field has to name the same release
// as Update::version, or the install is refused as "another version".
constexpr const char* kTrusted = "timestamp:1800000000\tfile:Rurored.AppImage\tversion:0.2.0";

// One install: the AppImage in place, the release on the server, what the updater is given.
struct Scene {
  fs::path appimage;        // the running AppImage
  fs::path package;         // the new release's bytes as published
  std::string served_path;  // where the server has them
  // Filled in twice: a row may add behaviour such as "stall" or "trickle" for served_path, and the
  // test body then adds the "file" to send.
  json routes;
  Update update;
  Options options;
  Host host;
  // The keys and the server are borrowed from the fixture and the test body, which outlive the
  // scene.
  const KeyPair* key;
  const KeyPair* other_key;
  const updater_testing::ReleaseServer* server;
};

// A signature file's text with one of its lines replaced.
std::string with_line(const std::string& signature, int index, const std::string& line) {
  // The signature travels as base64 around the whole minisign file, so it is decoded, split and
  // wrapped again. Lines count from 0: untrusted comment, signature, trusted comment, and the
  // global signature that covers the trusted comment.
  std::istringstream in(unbase64(signature));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // at() throws if the signature has fewer lines than expected, so a broken helper cannot pass for
  // a tampered signature.
  lines.at(static_cast<std::size_t>(index)) = line;
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return updater_testing::base64(text);
}

std::string line_of(const std::string& signature, int index) {
  std::istringstream in(unbase64(signature));
  std::string l;
  for (int i = 0; i <= index; ++i) std::getline(in, l);
  return l;
}

// The signature line with its key id bytes replaced by `id`.
std::string with_key_id(const std::string& signature, const std::string& id) {
  // The decoded line is two bytes of algorithm, eight bytes of key id, then the signature. `id`
  // has to be eight bytes long too, or the signature would shift.
  auto bytes = unbase64(line_of(signature, 1));
  bytes.replace(2, 8, id);
  return with_line(signature, 1, updater_testing::base64(bytes));
}

// Reads the second line of the public key file, as the first is a comment. The id sits at bytes 2
// to 9, as in a signature.
std::string key_id_of(const KeyPair& key) {
  std::istringstream in(read_file(key.public_file));
  std::string l;
  std::getline(in, l);
  std::getline(in, l);
  return unbase64(l).substr(2, 8);
}

struct TamperCase {
  const char* name;
  // Runs once the scene is complete and signed, but before the routes are set and the updater is
  // built, so a change to any of its parts takes effect.
  std::function<void(Scene&)> change;       // what differs from a good release
  std::optional<std::string> want_error{};  // none: installed
};

void PrintTo(const TamperCase& row, std::ostream* os) {
  *os << row.name;
}

// A row that alters the package after signing tests the signature. One that signs again keeps the
// signature valid, so that a later check has to refuse.
const TamperCase kCases[] = {
    {.name = "hashed signature", .change = [](Scene&) {}},
    {.name = "legacy signature",
     .change = [](Scene& s) { s.update.signature = s.key->sign(s.package, kTrusted, true); }},
    {.name = "changed byte",
     .change =
         [](Scene& s) {
           // Flips one bit in the middle and keeps the length, so the size gives nothing away.
           auto bytes = read_file(s.package);
           bytes[bytes.size() / 2] ^= 1;
           write_file(s.package, bytes);
         },
     .want_error = "does not match"},
    {.name = "changed byte legacy",
     .change =
         [](Scene& s) {
           // Signed in the legacy form before the byte changes; signing afterwards would make the
           // changed package valid.
           s.update.signature = s.key->sign(s.package, kTrusted, true);
           auto bytes = read_file(s.package);
           bytes.back() ^= 1;
           write_file(s.package, bytes);
         },
     .want_error = "does not match"},
    // Signed by another key that claims the configured key's id.
    {.name = "another key",
     .change =
         [](Scene& s) {
           // With its own id this signature would be refused as "another key", as in the next row.
           // Borrowing the configured id gets it as far as the signature check itself.
           s.update.signature =
               with_key_id(s.other_key->sign(s.package, kTrusted), key_id_of(*s.key));
         },
     .want_error = "does not match"},
    {.name = "another key id",
     .change = [](Scene& s) { s.update.signature = s.other_key->sign(s.package, kTrusted); },
     .want_error = "another key"},
    {.name = "trusted comment altered",
     .change =
         [](Scene& s) {
           // Only the timestamp differs, 1800000001 for 1800000000. The version still matches, so
           // the refusal has to come from the global signature.
           s.update.signature = with_line(
               s.update.signature, 2,
               "trusted comment: timestamp:1800000001\tfile:Rurored.AppImage\tversion:0.2.0");
         },
     .want_error = "trusted comment"},
    {.name = "trusted comment signature broken",
     .change =
         [](Scene& s) {
           // Here the comment is intact and its signature has one bit flipped.
           auto global = unbase64(line_of(s.update.signature, 3));
           global[0] ^= 1;
           s.update.signature = with_line(s.update.signature, 3, updater_testing::base64(global));
         },
     .want_error = "trusted comment"},
    {.name = "trusted comment names another version",
     .change =
         [](Scene& s) {
           // Validly signed by the right key: only the version, 0.3.0 against 0.2.0, is wrong.
           s.update.signature = s.key->sign(s.package, "timestamp:1\tversion:0.3.0");
         },
     .want_error = "another version"},
    // The manifest's tag and the signature's version name the same release.
    {.name = "manifest version as a tag", .change = [](Scene& s) { s.update.version = "v0.2.0"; }},
    {.name = "trusted comment version as a tag",
     .change =
         [](Scene& s) {
           s.update.signature = s.key->sign(s.package, "timestamp:1\tversion:v0.2.0");
         }},
    {.name = "trusted comment names another tag",
     .change =
         [](Scene& s) {
           // Both sides carry the "v", so ignoring it must not hide the difference between 0.2.0
           // and 0.2.1.
           s.update.version = "v0.2.0";
           s.update.signature = s.key->sign(s.package, "timestamp:1\tversion:v0.2.1");
         },
     .want_error = "another version"},
    {.name = "missing signature",
     .change = [](Scene& s) { s.update.signature.clear(); },
     .want_error = "not signed"},
    {.name = "garbage signature",
     .change = [](Scene& s) { s.update.signature = "AAAA"; },
     .want_error = "not a minisign signature"},
    {.name = "package 404",
     .change = [](Scene& s) { s.update.url = s.server->url("/pkg/missing.AppImage"); },
     .want_error = "HTTP 404"},
    {.name = "http package",
     .change = [](Scene& s) { s.update.url.replace(0, 5, "http"); },
     .want_error = "must use HTTPS"},
    {.name = "redirect to http",
     .change =
         [](Scene& s) {
           auto plain = s.server->url("/other").replace(0, 5, "http");
           s.routes[s.served_path] = {{"status", 302}, {"location", plain}};
         },
     .want_error = "http"},
    {.name = "oversize package",
     .change =
         [](Scene& s) {
           s.options.package.max_bytes = 4096;
           // Sent without a declared length, so the 4096-byte limit has to act while the bytes
           // arrive.
           s.routes[s.served_path]["chunked"] = true;
         },
     .want_error = "larger than 4096 bytes"},
    {.name = "stalled package",
     .change = [](Scene& s) { s.routes[s.served_path]["stall"] = 30; },
     .want_error = "pkg"},
    {.name = "package below the speed floor",
     .change = [](Scene& s) { s.routes[s.served_path]["trickle"] = 0.05; },
     .want_error = "fewer than 1024 bytes a second for 1 s: https://"},
    {.name = "package past its deadline",
     .change =
         [](Scene& s) {
           // Lowers the speed floor to 1 byte a second. At the floor of 1024 the row above shows,
           // the same trickle would be stopped for its speed before the 1500 ms are over.
           s.options.package.min_speed = 1;
           s.options.package.deadline = std::chrono::milliseconds(1500);
           s.routes[s.served_path]["trickle"] = 0.05;
         },
     .want_error = "took longer than 1500 ms: https://"},
    {.name = "signed but not an AppImage",
     .change =
         [](Scene& s) {
           // Signed again after the rewrite, so the signature passes and the file's format is what
           // gets it refused.
           write_file(s.package, "#!/bin/sh\necho not an AppImage\n");
           s.update.signature = s.key->sign(s.package, kTrusted);
         },
     .want_error = "not an AppImage"},
    {.name = "running path is a link",
     .change =
         [](Scene& s) {
           const auto link = s.appimage.parent_path() / "Link.AppImage";
           // The link stays in "apps" beside the real file, one of the two entries a failed
           // install may leave there.
           fs::create_symlink(s.appimage, link);
           s.host.appimage = link;
         },
     .want_error = "not an AppImage file"},
    {.name = "running path is no AppImage",
     .change =
         [](Scene& s) {
           const auto other = s.appimage.parent_path() / "notes.txt";
           write_file(other, "notes");
           s.host.appimage = other;
         },
     .want_error = "not an AppImage file"},
};

class Install : public updater_testing::UpdaterFixture,
                public testing::WithParamInterface<TamperCase> {};

TEST_P(Install, InstallsOnlyWhatEveryCheckPassed) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const KeyPair other = KeyPair::make(dir.path, "other");
  fs::create_directories(dir.path / "apps");
  fs::create_directories(dir.path / "publish");
  // Two different contents, so reading the file back tells which one is installed.
  const auto old_bytes = updater_testing::appimage_standin("old");
  const auto new_bytes = updater_testing::appimage_standin("new");

  Scene s;
  s.appimage = dir.path / "apps" / "Rurored.AppImage";
  write_file(s.appimage, old_bytes);
  // Mode 0700 on the old file; the new one is expected to end with the same mode.
  fs::permissions(s.appimage, fs::perms::owner_all);
  s.package = dir.path / "publish" / "Rurored-0.2.0.AppImage";
  write_file(s.package, new_bytes);
  s.served_path = "/pkg/Rurored-0.2.0.AppImage";
  s.key = &key;
  s.other_key = &other;
  s.server = server.get();
  s.update = {.version = "0.2.0",
              .notes = std::nullopt,
              .pub_date = std::nullopt,
              .url = server->url(s.served_path),
              .signature = key.sign(s.package, kTrusted)};
  s.options = options();
  s.host = {.current_version = "0.1.6",
            .kind = PackageKind::appimage,
            .appimage = s.appimage,
            .executable = "/unused"};
  s.routes = json::object();
  c.change(s);
  // Set after the change, so that it joins the row's own settings for this path instead of being
  // overwritten by them.
  s.routes[s.served_path]["file"] = s.package.string();
  server->set_routes(s.routes);

  // Build insists on an endpoint, but /latest.json has no route: the update is passed in directly
  // and no manifest is fetched.
  auto updater = Updater::build(settings({server->url("/latest.json")}), s.host, s.options);
  ASSERT_TRUE(updater) << updater.error();
  auto installed = updater->download_and_install(s.update);

  // Stands before the branch because a refused download has to clean up just as an installed one
  // does.
  EXPECT_TRUE(temp_leftovers().empty());
  std::vector<fs::path> apps;
  for (const auto& e : fs::directory_iterator(dir.path / "apps")) apps.push_back(e.path());
  if (c.want_error) {
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(*c.want_error), std::string::npos) << installed.error();
    EXPECT_EQ(read_file(s.appimage), old_bytes);  // nothing installed
    // Two, because the rows with a link or notes.txt put a second entry there themselves.
    EXPECT_LE(apps.size(), 2u);                   // no sibling left behind
    return;
  }
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, s.appimage);
  EXPECT_EQ(read_file(s.appimage), new_bytes);
  // Exactly one entry: nothing used on the way to replacing the file remains beside it.
  EXPECT_EQ(apps.size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(s.appimage.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(Table, Install, testing::ValuesIn(kCases), updater_testing::RowName());

// A .deb goes through pkexec and dpkg, given the verified file in a private directory.
TEST_F(UpdaterFixture, PackageThroughThePackageTool) {
  const auto bytes = std::string("!<arch>\ndebian-binary   signed package bytes");
  const auto package = dir.path / "vevodivo-connect_0.2.0_amd64.deb";
  write_file(package, bytes);
  server->set_routes({{"/pool/p.deb", {{"file", package.string()}}}});
  const Update update{.version = "0.2.0",
                      .notes = std::nullopt,
                      .pub_date = std::nullopt,
                      .url = server->url("/pool/p.deb"),
                      .signature = key.sign(package, "timestamp:1\tversion:0.2.0")};
  const Host host{.current_version = "0.1.6",
                  .kind = PackageKind::deb,
                  .appimage = {},
                  .executable = "/usr/bin/vevodivo-rurored"};

  // One round for a tool that succeeds and one for a tool that fails, whose status has to appear
  // in the error.
  for (int exit_status : {0, 126}) {
    SCOPED_TRACE(exit_status);
    std::vector<std::vector<std::string>> runs;
    auto o = options();
    // A fresh registry for each round, since the lambda below discards what is registered in it.
    o.running = std::make_shared<RunningDownloads>();
    // Holds o and runs by reference; both are declared before the updater in this loop body and so
    // outlive it. The file is examined in here because it is gone once download_and_install
    // returns. EXPECT is used, as ASSERT does not compile in a function that returns a value.
    o.run_program = [&](const std::vector<std::string>& argv) -> std::expected<int, std::string> {
      runs.push_back(argv);
      o.running->discard();  // a quit while the tool runs leaves it the file
      struct stat st {};
      EXPECT_EQ(stat(fs::path(argv.back()).parent_path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      // Read-only from the verification on.
      EXPECT_EQ(stat(argv.back().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0400u);
      EXPECT_EQ(read_file(argv.back()), bytes);
      return exit_status;
    };
    auto updater = Updater::build(settings({server->url("/latest.json")}), host, o);
    ASSERT_TRUE(updater);
    auto installed = updater->download_and_install(update);
    ASSERT_EQ(runs.size(), 1u);
    // Compares all but the last argument, the path of the download, which the lambda has already
    // examined.
    EXPECT_EQ(std::vector(runs[0].begin(), runs[0].end() - 1),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/dpkg", "-i"}));
    if (exit_status == 0) {
      ASSERT_TRUE(installed) << installed.error();
      // For a package the result is the host's executable, where an AppImage install returns the
      // AppImage's path.
      EXPECT_EQ(*installed, host.executable);
    } else {
      ASSERT_FALSE(installed);
      EXPECT_NE(installed.error().find("status 126"), std::string::npos);
    }
    EXPECT_TRUE(temp_leftovers().empty());
  }
}

// A bad signature never reaches the package tool.
TEST_F(UpdaterFixture, RefusedPackageNeverReachesThePackageTool) {
  const auto package = dir.path / "p.rpm";
  write_file(package, "rpm bytes");
  const auto signature = key.sign(package, "timestamp:1\tversion:0.2.0");
  // Changed after signing, and the server is given the path of this changed file, so the signature
  // no longer fits what is downloaded.
  write_file(package, "rpm bytes, changed");
  server->set_routes({{"/p.rpm", {{"file", package.string()}}}});
  bool ran = false;
  auto o = options();
  o.run_program = [&](const std::vector<std::string>&) -> std::expected<int, std::string> {
    ran = true;
    return 0;
  };
  auto updater = Updater::build(settings({server->url("/latest.json")}),
                                {.current_version = "0.1.6",
                                 .kind = PackageKind::rpm,
                                 .appimage = {},
                                 .executable = "/usr/bin/vevodivo-rurored"},
                                o);
  ASSERT_TRUE(updater);
  EXPECT_FALSE(updater->download_and_install({.version = "0.2.0",
                                              .notes = std::nullopt,
                                              .pub_date = std::nullopt,
                                              .url = server->url("/p.rpm"),
                                              .signature = signature}));
  // The failed result alone could also come from a tool that ran and failed; the flag rules that
  // out.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(temp_leftovers().empty());
}

}  // namespace
}  // namespace rurored::updater
