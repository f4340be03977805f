#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/tray/tray.hpp"

namespace rurored {
namespace {

namespace fs = std::filesystem;

// A directory that stands for the search path, holding a scripted `gdbus`.
struct FakeGdbus : ::testing::Test {
  fs::path dir;
  std::string saved_path;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "gdbus-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    const char* path = std::getenv("PATH");
    saved_path = path ? path : "";
    // The fake first; the system's tools after it, for the scripts.
    ::setenv("PATH", (dir.string() + ":" + saved_path).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    fs::remove_all(dir);
  }

  void script(const std::string& body) {
    const auto file = dir / "gdbus";
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
  }

  std::string read(const std::string& name) {
    std::ifstream in(dir / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

struct HostCase {
  const char* name;
  const char* script;  // empty: no gdbus at all
  bool want;
};

const HostCase kCases[] = {
    {.name = "missing", .script = "", .want = false},
    {.name = "owner", .script = "echo '(true,)'", .want = true},
    {.name = "no_owner", .script = "echo '(false,)'", .want = false},
    // A failed call answers no, whatever it printed.
    {.name = "failed_call", .script = "echo '(true,)'; exit 1", .want = false},
    {.name = "killed", .script = "echo '(true,)'; kill -9 $$", .want = false},
    // Only standard output counts.
    {.name = "true_on_stderr", .script = "echo '(true,)' >&2; echo '(false,)'", .want = false},
    // Invalid UTF-8 around the answer does not hide it.
    {.name = "invalid_utf8", .script = "printf '\\377(true,)\\300'", .want = true},
    // A child that fills its error pipe before answering does not block the call.
    {.name = "chatty", .script = "head -c 300000 /dev/zero >&2; echo '(true,)'", .want = true},
    // No input: a child that reads it sees its end at once.
    {.name = "empty_input", .script = "cat; echo '(true,)'", .want = true},
};

class HostTest : public FakeGdbus, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostTest, Answer) {
  const HostCase& c = GetParam();
  SCOPED_TRACE(c.name);
  if (std::string(c.script).empty()) {
    ::setenv("PATH", dir.c_str(), 1);  // nowhere to find gdbus
  } else {
    script(c.script);
  }
  EXPECT_EQ(rurored::tray::status_notifier_host(), c.want);
}

INSTANTIATE_TEST_SUITE_P(Gdbus, HostTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(FakeGdbus, AsksTheBusWhetherTheWatcherNameHasAnOwner) {
  script("for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"; echo '(true,)'");
  ASSERT_TRUE(rurored::tray::status_notifier_host());
  EXPECT_EQ(read("args"),
            "call\n--session\n--dest\norg.freedesktop.DBus\n--object-path\n/org/freedesktop/DBus\n"
            "--method\norg.freedesktop.DBus.NameHasOwner\norg.kde.StatusNotifierWatcher\n");
}

TEST_F(FakeGdbus, TheChildInheritsNoDescriptorOfOurs) {
  // Opened without close-on-exec on purpose: even such a descriptor must not reach the child.
  const auto marker = dir / "marker";
  std::ofstream(marker) << "x";
  const int leaked = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(leaked, 0);
  script(
      "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$(dirname \"$0\")/fds\"; "
      "echo '(true,)'");
  const bool answered = rurored::tray::status_notifier_host();
  ::close(leaked);
  ASSERT_TRUE(answered);
  const std::string fds = read("fds");
  EXPECT_EQ(fds.find(marker.string()), std::string::npos) << fds;
  EXPECT_NE(fds.find("/dev/null"), std::string::npos) << fds;  // standard input
}

}  // namespace
}  // namespace rurored
