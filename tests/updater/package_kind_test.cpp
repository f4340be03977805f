/*
 * Checks how the program finds out which kind of package it was installed from, and how an update
 * address is filled in and vetted. detect_kind looks at the AppImage variables first, then the
 * dpkg lists, then rpm; KindMemo keeps what the databases said. Those tests feed a KindProbe with
 * lambdas and a temporary list directory, so the machine's own packages play no part, whereas the
 * SystemHost test changes the real process environment and restores it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/updater/release_server.hpp"
#include "tests/updater/test_names.hpp"
#include "updater/endpoint.hpp"
#include "updater/package_kind.hpp"
#include "updater/updater.hpp"

namespace rurored::updater {
namespace {

struct KindCase {
  const char* name;
  std::optional<std::string> appimage{};
  std::optional<std::string> appdir{};
  std::filesystem::path exe = "/usr/bin/vevodivo-rurored";
  bool listed_by_dpkg = false;
  bool owned_by_rpm = false;
  PackageKind want;
};

void PrintTo(const KindCase& row, std::ostream* os) {
  *os << row.name;
}

// The first two rows are also listed by dpkg, so they show which source wins.
// /tmp/.mount_Rurore/usr/bin/vevodivo-rurored lies under its appdir and gives appimage;
// /usr/bin/vevodivo-rurored does not lie under /tmp/.mount_Editor, so the dpkg list decides.
const KindCase kKinds[] = {
    {.name = "appimage",
     .appimage = "/home/u/Rurored.AppImage",
     .appdir = "/tmp/.mount_Rurore",
     .exe = "/tmp/.mount_Rurore/usr/bin/vevodivo-rurored",
     .listed_by_dpkg = true,
     .want = PackageKind::appimage},
    // Inherited from another AppImage that started this program: that file is not ours to replace.
    {.name = "variables of another AppImage",
     .appimage = "/home/u/Editor.AppImage",
     .appdir = "/tmp/.mount_Editor",
     .listed_by_dpkg = true,
     .want = PackageKind::deb},
    {.name = "empty APPIMAGE ignored",
     .appimage = "",
     .listed_by_dpkg = true,
     .want = PackageKind::deb},
    {.name = "deb", .listed_by_dpkg = true, .want = PackageKind::deb},
    {.name = "rpm", .owned_by_rpm = true, .want = PackageKind::rpm},
    {.name = "neither", .want = PackageKind::unknown},
};

class DetectKind : public testing::TestWithParam<KindCase> {};

TEST_P(DetectKind, FromEnvironmentThenPackageDatabases) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  updater_testing::TempDir info;
  const auto& exe = c.exe;
  // A list that does not name the program is present for every row, so having list files at all is
  // not enough for deb.
  updater_testing::write_file(info.path / "other.list", "/usr/bin/other\n/usr/share/doc\n");
  if (c.listed_by_dpkg) {
    updater_testing::write_file(info.path / "vevodivo-connect.list",
                                "/.\n/usr\n/usr/bin\n" + exe.string() + "\n");
  }
  KindProbe probe{
      .getenv = [&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "APPDIR") return c.appdir;
        return std::string_view(name) == "APPIMAGE" ? c.appimage : std::nullopt;
      },
      .executable = exe,
      .dpkg_info = info.path,
      .rpm_owns = [&](const std::filesystem::path& file) { return c.owned_by_rpm && file == exe; },
  };
  EXPECT_EQ(detect_kind(probe), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, DetectKind, testing::ValuesIn(kKinds), updater_testing::RowName());

// The databases are asked once per process; APPIMAGE on every call.
TEST(KindMemo, AsksThePackageDatabasesOnce) {
  updater_testing::TempDir info;
  const std::filesystem::path exe = "/tmp/.mount_Rurore/usr/bin/vevodivo-rurored";
  updater_testing::write_file(info.path / "vevodivo-connect.list", "/usr\n" + exe.string());
  std::optional<std::string> appimage;
  int rpm_asked = 0;
  // The lambdas hold references to appimage and rpm_asked, so both are declared before the memo,
  // and later assignments act as changes to the environment.
  KindMemo memo({
      .getenv = [&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "APPDIR") return "/tmp/.mount_Rurore";
        return appimage;
      },
      .executable = exe,
      .dpkg_info = info.path,
      .rpm_owns =
          [&](const std::filesystem::path&) {
            ++rpm_asked;
            return false;
          },
  });
  appimage = "/home/u/Rurored.AppImage";
  EXPECT_EQ(memo.kind(), PackageKind::appimage);
  appimage.reset();
  EXPECT_EQ(memo.kind(), PackageKind::deb);
  // A database that changes afterwards is not read again.
  std::filesystem::remove(info.path / "vevodivo-connect.list");
  // With the list gone and rpm answering no, a fresh lookup would give unknown; deb shows the kept
  // answer.
  EXPECT_EQ(memo.kind(), PackageKind::deb);
  appimage = "/home/u/Rurored.AppImage";
  EXPECT_EQ(memo.kind(), PackageKind::appimage);
  EXPECT_EQ(rpm_asked, 0);
}

TEST(KindMemo, AsksRpmOnce) {
  // Left empty, so dpkg claims nothing and the question goes on to rpm.
  updater_testing::TempDir info;
  int rpm_asked = 0;
  KindMemo memo({
      .getenv = [](const char*) -> std::optional<std::string> { return std::nullopt; },
      .executable = "/usr/bin/vevodivo-rurored",
      .dpkg_info = info.path,
      .rpm_owns =
          [&](const std::filesystem::path&) {
            ++rpm_asked;
            return true;
          },
  });
  for (int call = 0; call < 3; ++call) EXPECT_EQ(memo.kind(), PackageKind::rpm);
  EXPECT_EQ(rpm_asked, 1);
}

// Sets process variables for one test and restores them.
class ScopedVariables {
 public:
  explicit ScopedVariables(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // The old value is copied before setenv, which may invalidate the pointer from getenv. None
      // records that the variable did not exist, so the destructor unsets it instead of leaving it
      // empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ScopedVariables(const ScopedVariables&) = delete;
  ScopedVariables& operator=(const ScopedVariables&) = delete;
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A program started from another AppImage (from an editor's terminal, say) inherits its
// variables: its host names no AppImage, so no install replaces that application's file. Started
// from its own image, it lies inside the image's mount and the file is its own.
TEST(SystemHost, TakesTheAppImageItLiesIn) {
  updater_testing::TempDir dir;
  const auto image = dir.path / "Editor.AppImage";
  updater_testing::write_file(image, updater_testing::appimage_standin("editor"));
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  {
    // The inner block ends this object before own is made, so own saves the original values and
    // not these.
    ScopedVariables inherited({{"APPIMAGE", image}, {"APPDIR", dir.path / ".mount_Editor"}});
    const auto host = system_host("0.1.0");
    // Which other kind it is depends on the package databases of the machine running the test, so
    // just appimage is ruled out.
    EXPECT_NE(host.kind, PackageKind::appimage);
    EXPECT_EQ(host.appimage, std::filesystem::path());
  }
  // The running test binary lies directly in this directory, which makes the image its own.
  // Declared after dir, so the variables are restored before the directory is removed.
  ScopedVariables own({{"APPIMAGE", image}, {"APPDIR", exe.parent_path()}});
  const auto host = system_host("0.1.0");
  EXPECT_EQ(host.kind, PackageKind::appimage);
  EXPECT_EQ(host.appimage, image);
}

// The wanted path is a mere prefix of the line in p.list, and its exact line stands in a file that
// is not a .list; neither counts. A missing directory answers false as well.
TEST(DpkgOwns, MatchesWholeLinesOnly) {
  updater_testing::TempDir info;
  updater_testing::write_file(info.path / "p.list", "/usr/bin/vevodivo-rurored-helper\n");
  updater_testing::write_file(info.path / "p.md5sums", "/usr/bin/vevodivo-rurored\n");
  EXPECT_FALSE(dpkg_owns(info.path, "/usr/bin/vevodivo-rurored"));
  EXPECT_FALSE(dpkg_owns(info.path / "missing", "/usr/bin/vevodivo-rurored"));
}

// Lines are found wherever a read of the file ends, the last one without its line feed too.
TEST(DpkgOwns, FindsALineInALongList) {
  const std::string wanted = "/usr/bin/vevodivo-rurored";
  std::string filler;
  for (int i = 0; filler.size() < 200000; ++i)
    filler += "/usr/share/doc/file-" + std::to_string(i) + "\n";
  // The first list has the path in the middle, the second at the end without a line feed. The
  // third holds just its first 10 characters, /usr/bin/v, as a line, so the expected answer is
  // false.
  for (const auto& list :
       {filler + wanted + "\n" + filler, filler + wanted, wanted.substr(0, 10) + "\n" + filler}) {
    updater_testing::TempDir info;
    updater_testing::write_file(info.path / "p.list", list);
    EXPECT_EQ(dpkg_owns(info.path, wanted), list.find(wanted) != std::string::npos);
  }
}

TEST(Endpoint, FillsPlaceholdersEncoded) {
  // The characters +, / and ? in the version become %2B, %2F and %3F, so the value adds neither a
  // path segment nor a query.
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{arch}}/{{bundle_type}}?v={{current_version}}",
                            {.current_version = "1.0.0+b/1?x",
                             .target = "linux",
                             .arch = "x86_64",
                             .bundle_type = "deb"}),
            "https://h/linux/x86_64/deb?v=1.0.0%2Bb%2F1%3Fx");
  EXPECT_EQ(
      expand_endpoint("https://h/{{unknown}}/{{arch",
                      {.current_version = "", .target = "", .arch = "x86_64", .bundle_type = ""}),
      "https://h/{{unknown}}/{{arch");
}

TEST(Endpoint, HttpsOnly) {
  EXPECT_TRUE(is_https_url("https://dl.example/vevodivo-rurored/latest.json"));
  EXPECT_TRUE(is_https_url("HTTPS://dl.example/"));
  for (const char* url :
       {"http://dl.example/", "https:///path", "https://", "ftp://x/", "file:///etc/passwd", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(is_https_url(url));
  }
}

}  // namespace
}  // namespace rurored::updater
