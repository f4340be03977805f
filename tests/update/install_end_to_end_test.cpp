#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include <asio/executor_work_guard.hpp>

#include "tests/update/update_fixture.hpp"
#include "tests/updater/release_server.hpp"

namespace rurored::update_testing {
namespace {

namespace fs = std::filesystem;
using updater_testing::read_file;
using updater_testing::write_file;

constexpr const char* kManifestPath = "/vevodivo-rurored/latest.json";
constexpr const char* kPackagePath = "/download/0.2.0/Vevodivo_Rurored.AppImage";

// The system's facility against a release server on loopback, for an AppImage 0.1.6 in a
// temporary directory; the server publishes a signed 0.2.0.
struct Release : ::testing::Test {
  updater_testing::TempDir dir;
  std::unique_ptr<updater_testing::ReleaseServer> server;
  fs::path appimage;
  fs::path package;
  std::string new_bytes = updater_testing::appimage_standin("0.2.0");
  nlohmann::json routes;

  asio::io_context context;
  testing::RecordingShell shell;
  testing::VirtualClock clock{context};
  engine_testing::FakeRunner runner;
  conflict::Probe probe{runner, clock};
  // Before the desktop, whose runtime stops before they go.
  std::unique_ptr<daemon::Daemon> engine;
  std::unique_ptr<update::Updates> updates;
  testing::RecordingDesktop desktop;
  updater::Options options;

  void SetUp() override {
    for (const char* sub : {"server", "tmp", "apps", "publish"})
      fs::create_directories(dir.path / sub);
    server = std::make_unique<updater_testing::ReleaseServer>(dir.path / "server");
    const auto key = updater_testing::KeyPair::make(dir.path, "release");

    appimage = dir.path / "apps" / "Vevodivo_Rurored.AppImage";
    write_file(appimage, updater_testing::appimage_standin("0.1.6"));
    fs::permissions(appimage, fs::perms::owner_all);
    package = dir.path / "publish" / "Vevodivo_Rurored_0.2.0.AppImage";
    write_file(package, new_bytes);
    const nlohmann::json manifest = {
        {"version", "0.2.0"},
        {"notes", "Fixes"},
        {"platforms",
         {{"linux-x86_64-appimage",
           {{"url", server->url(kPackagePath)},
            {"signature",
             key.sign(package, "timestamp:1\tfile:Vevodivo_Rurored.AppImage\tversion:0.2.0")}}},
          {"linux-x86_64-deb", {{"url", server->url("/download/x.deb")}, {"signature", "x"}}}}}};
    routes = {{kManifestPath, {{"body", manifest.dump()}}},
              {kPackagePath, {{"file", package.string()}}}};
    server->set_routes(routes);

    desktop.plugins["updater"] = {{"endpoints", {server->url(kManifestPath)}},
                                  {"pubkey", key.setting()}};
    engine = std::make_unique<daemon::Daemon>(localapi::Client("/nonexistent/socket"), shell, clock,
                                              probe, context.get_executor());
    options.ca_file = server->ca_file();
    options.temp_parent = dir.path / "tmp";
  }

  // The update state on the system's facility with the options as they are now.
  void start_facility() {
    auto host = [this](std::string version) {
      return updater::Host{.current_version = std::move(version),
                           .kind = updater::PackageKind::appimage,
                           .appimage = appimage,
                           .executable = "/unused"};
    };
    updates = std::make_unique<update::Updates>(
        desktop, *engine, update::system_facility(options, host), [this] {
          const auto stored = engine->stored();
          shell.rebuild_tray(stored.number, *stored.snapshot);
        });
  }

  // The server sends what `path` names one byte every 50 ms.
  void trickle(const char* path) const {
    auto trickling = routes;
    trickling[path]["trickle"] = 0.05;
    server->set_routes(trickling);
  }

  // Runs `task` to its end. The transfers run on the facility's own threads; the test's context
  // only resumes the task.
  template <class T>
  T finish(asio::awaitable<T> task) {
    std::optional<T> result;
    context.restart();  // the end of the last task's guard stopped it
    auto guard = asio::make_work_guard(context);
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
      if (e) std::rethrow_exception(e);
      result.emplace(std::move(value));
    });
    while (!result) context.run_one();
    return std::move(*result);
  }
  void finish(asio::awaitable<void> task) {
    finish([](asio::awaitable<void> t) -> asio::awaitable<bool> {
      co_await std::move(t);
      co_return true;
    }(std::move(task)));
  }
};

// The AppImage is replaced by the signed new bytes and the restart runs it with the old arguments.
TEST_F(Release, ReplacesTheAppImageAndRestartsIntoIt) {
  const auto output = dir.path / "restarted.txt";
  desktop.arguments = {output.string()};
  start_facility();
  finish(update::install(*updates));

  EXPECT_TRUE(shell.notices.empty()) << shell.notices.front().body;
  ASSERT_EQ(desktop.restarts, std::vector<fs::path>{appimage});
  EXPECT_EQ(read_file(appimage), new_bytes);
  EXPECT_TRUE(fs::is_empty(dir.path / "tmp"));

  // What the shell's restart does after releasing its name: run the program with the same
  // arguments. The stand-in writes what it was started with.
  std::vector<std::string> argv{desktop.restarts[0].string()};
  argv.insert(argv.end(), desktop.arguments.begin(), desktop.arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(output), appimage.string() + "\n" + output.string() + "\n");
}

// A server that trickles the package holds no install for ever: the install ends with a notice
// and the offer kept, and the next request installs again.
TEST_F(Release, TricklingPackageEndsTheInstallAndAllowsTheNext) {
  options.package.stall_timeout = std::chrono::seconds(1);
  start_facility();
  trickle(kPackagePath);
  updates->set_available("0.2.0");

  finish(update::install(*updates));
  ASSERT_EQ(shell.notices.size(), 1u);
  EXPECT_EQ(shell.notices[0].title, "Could not install the update");
  EXPECT_NE(shell.notices[0].body.find("fewer than 1024 bytes a second for 1 s"), std::string::npos)
      << shell.notices[0].body;
  EXPECT_EQ(updates->available(), "0.2.0");
  EXPECT_TRUE(desktop.restarts.empty());
  EXPECT_TRUE(fs::is_empty(dir.path / "tmp"));

  server->set_routes(routes);
  finish(update::install(*updates));
  EXPECT_EQ(desktop.restarts, std::vector<fs::path>{appimage});
  EXPECT_EQ(read_file(appimage), new_bytes);
}

// Quitting while the package downloads: the download's directory goes with the process although
// the transfer still runs, and the install then fails as any cut-short one does.
TEST_F(Release, QuitDuringTheDownloadTakesItsFilesAlong) {
  options.package.stall_timeout = std::chrono::seconds(120);
  start_facility();
  auto stalling = routes;
  stalling[kPackagePath]["stall"] = 60;  // one byte, then nothing for a minute
  server->set_routes(stalling);

  context.restart();
  auto guard = asio::make_work_guard(context);
  bool done = false;
  asio::co_spawn(context, update::install(*updates), [&](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
    done = true;
  });
  context.poll();  // the facility's thread downloads from here on
  const auto tmp = dir.path / "tmp";
  ASSERT_TRUE(updater_testing::partial_download(tmp, "update.appimage"))
      << "the download wrote nothing";

  updates->facility().abandon_downloads();  // what the quit does before the process ends
  EXPECT_TRUE(fs::is_empty(tmp));

  server.reset();  // ends the transfer
  while (!done) context.run_one();
  ASSERT_EQ(shell.notices.size(), 1u);
  EXPECT_EQ(shell.notices[0].title, "Could not install the update");
  EXPECT_TRUE(desktop.restarts.empty());
  EXPECT_EQ(read_file(appimage), updater_testing::appimage_standin("0.1.6"));
  EXPECT_TRUE(fs::is_empty(tmp));
}

// A server that trickles the manifest fast enough for any speed floor still ends the check at
// its deadline, and a later check finds the release.
TEST_F(Release, TricklingManifestEndsTheCheckAtItsDeadline) {
  options.manifest.deadline = std::chrono::seconds(1);
  start_facility();
  trickle(kManifestPath);

  auto checked = finish(update::check(*updates, false));
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().find("took longer than 1 s"), std::string::npos) << checked.error();

  server->set_routes(routes);
  EXPECT_TRUE(finish(update::check(*updates, false)));
  EXPECT_EQ(updates->available(), "0.2.0");
}

}  // namespace
}  // namespace rurored::update_testing
