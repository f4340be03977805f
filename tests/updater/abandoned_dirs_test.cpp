// What a download cut short by the end of its process leaves in the temporary directory: removed
// by the next download, while nothing else there is touched.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "tests/updater/test_names.hpp"
#include "tests/updater/updater_fixture.hpp"
#include "updater/install.hpp"

namespace rurored::updater {
namespace {

namespace fs = std::filesystem;
using updater_testing::UpdaterFixture;
using updater_testing::write_file;

constexpr const char* kLeftName = "rurored-update-a1B2c3";

// The temporary directory and what lives beside the candidate.
struct Place {
  fs::path parent;     // where downloads make their directories
  fs::path elsewhere;  // outside it
  std::optional<PrivateDir> living{};
};

// A directory as a download that ended midway leaves it: mode 0700, a partial package.
fs::path left_behind(const fs::path& parent, const char* name = kLeftName) {
  const auto dir = parent / name;
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_all);
  write_file(dir / "update.deb", std::string(4096, 'p'));
  return dir;
}

struct AbandonedCase {
  const char* name;
  std::function<fs::path(Place&)> make;  // the candidate
  bool removed = false;
  bool needs_root = false;  // to give it to another user
};

void PrintTo(const AbandonedCase& row, std::ostream* os) {
  *os << row.name;
}

const AbandonedCase kCandidates[] = {
    {.name = "partial download",
     .make = [](Place& p) { return left_behind(p.parent); },
     .removed = true},
    // Sealed read-only before its verification.
    {.name = "verified package",
     .make =
         [](Place& p) {
           const auto dir = left_behind(p.parent);
           fs::permissions(dir / "update.deb", fs::perms::owner_read);
           return dir;
         },
     .removed = true},
    // Ended between making the directory and the file.
    {.name = "empty",
     .make =
         [](Place& p) {
           const auto dir = left_behind(p.parent);
           fs::remove(dir / "update.deb");
           return dir;
         },
     .removed = true},
    // Another instance (another session of the same user) downloading now.
    {.name = "download in progress",
     .make =
         [](Place& p) {
           auto made = PrivateDir::create(p.parent);
           if (!made) throw std::runtime_error(made.error());
           p.living.emplace(std::move(*made));
           write_file(p.living->path() / "update.deb", "partial");
           return p.living->path();
         }},
    {.name = "another user's",
     .make =
         [](Place& p) {
           const auto dir = left_behind(p.parent);
           if (::lchown(dir.c_str(), 65534, 65534) != 0) throw std::runtime_error("lchown");
           return dir;
         },
     .needs_root = true},
    {.name = "open to others",
     .make =
         [](Place& p) {
           const auto dir = left_behind(p.parent);
           fs::permissions(dir,
                           fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
           return dir;
         }},
    // Neither the link nor what it names goes.
    {.name = "link to one",
     .make =
         [](Place& p) {
           const auto link = p.parent / kLeftName;
           fs::create_directory_symlink(left_behind(p.elsewhere), link);
           return link;
         }},
    {.name = "holding a directory",
     .make =
         [](Place& p) {
           const auto dir = left_behind(p.parent);
           fs::create_directory(dir / "inner");
           return dir;
         }},
    {.name = "a file of that name",
     .make =
         [](Place& p) {
           write_file(p.parent / kLeftName, "notes");
           return p.parent / kLeftName;
         }},
    {.name = "name too short",
     .make = [](Place& p) { return left_behind(p.parent, "rurored-update-a1B2c"); }},
    {.name = "name too long",
     .make = [](Place& p) { return left_behind(p.parent, "rurored-update-a1B2c3.old"); }},
    {.name = "name not made by mkdtemp",
     .make = [](Place& p) { return left_behind(p.parent, "rurored-update-a1B2c_"); }},
};

// Everything under `root`, links not followed.
std::vector<fs::path> tree(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class AbandonedDirs : public testing::TestWithParam<AbandonedCase> {};

TEST_P(AbandonedDirs, OnlyWhatAnEndedDownloadOfOursLeftIsRemoved) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  updater_testing::TempDir temp;
  Place place{.parent = temp.path / "tmp", .elsewhere = temp.path / "elsewhere"};
  fs::create_directory(place.parent);
  fs::create_directory(place.elsewhere);
  const auto candidate = c.make(place);
  const auto before = tree(temp.path);

  remove_abandoned_dirs(place.parent);

  if (c.removed) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(candidate)));
    EXPECT_TRUE(fs::is_empty(place.parent));
  } else {
    EXPECT_EQ(tree(temp.path), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AbandonedDirs, testing::ValuesIn(kCandidates),
                         updater_testing::RowName());

// The directory of a download whose process ended midway (a quit, a crash) is removed by the next
// download, which installs as ever; another instance's download in progress stays.
TEST_F(UpdaterFixture, NextDownloadRemovesWhatAnEndedOneLeft) {
  const auto bytes = std::string("!<arch>\ndebian-binary   signed package bytes");
  const auto package = dir.path / "p.deb";
  write_file(package, bytes);
  // The slow one sends one byte of 64 KiB and then nothing for a minute.
  server->set_routes({{"/pool/slow.deb", {{"size", 64 * 1024}, {"stall", 60}}},
                      {"/pool/p.deb", {{"file", package.string()}}}});
  const auto signature = key.sign(package, "timestamp:1\tversion:0.2.0");
  const auto update_at = [&](const char* path) {
    return Update{.version = "0.2.0",
                  .notes = std::nullopt,
                  .pub_date = std::nullopt,
                  .url = server->url(path),
                  .signature = signature};
  };
  const Host host{.current_version = "0.1.6",
                  .kind = PackageKind::deb,
                  .appimage = {},
                  .executable = "/usr/bin/vevodivo-rurored"};
  auto o = options();
  o.package.stall_timeout = std::chrono::seconds(120);
  o.run_program = [](const std::vector<std::string>&) -> std::expected<int, std::string> {
    return 0;
  };
  auto updater = Updater::build(settings({server->url("/latest.json")}), host, o);
  ASSERT_TRUE(updater) << updater.error();

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    (void)updater->download_and_install(update_at("/pool/slow.deb"));
    ::_exit(0);
  }
  // Ended once the first byte is written, as a quit ends the program: no destructor runs.
  const auto partial = updater_testing::partial_download(dir.path / "tmp", "update.deb");
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(partial) << "the cut-short download wrote nothing";
  ASSERT_EQ(temp_leftovers(), std::vector<fs::path>{*partial});

  auto living = PrivateDir::create(dir.path / "tmp");
  ASSERT_TRUE(living) << living.error();
  auto installed = updater->download_and_install(update_at("/pool/p.deb"));
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, host.executable);
  EXPECT_EQ(temp_leftovers(), std::vector<fs::path>{living->path()});
}

}  // namespace
}  // namespace rurored::updater
