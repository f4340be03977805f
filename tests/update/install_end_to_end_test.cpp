#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <asio/executor_work_guard.hpp>

#include "tests/update/update_fixture.hpp"
#include "tests/updater/release_server.hpp"

namespace rurored::update_testing {
namespace {

namespace fs = std::filesystem;
using updater_testing::read_file;
using updater_testing::write_file;

// The system's facility against a release server on loopback: the AppImage in a temporary
// directory is replaced by the signed new bytes and the restart runs it with the old arguments.
TEST(InstallEndToEnd, ReplacesTheAppImageAndRestartsIntoIt) {
  updater_testing::TempDir dir;
  for (const char* sub : {"server", "tmp", "apps", "publish"})
    fs::create_directories(dir.path / sub);
  updater_testing::ReleaseServer server(dir.path / "server");
  const auto key = updater_testing::KeyPair::make(dir.path, "release");

  const auto appimage = dir.path / "apps" / "Vevodivo_Rurored.AppImage";
  write_file(appimage, updater_testing::appimage_standin("0.1.6"));
  fs::permissions(appimage, fs::perms::owner_all);
  const auto package = dir.path / "publish" / "Vevodivo_Rurored_0.2.0.AppImage";
  const auto new_bytes = updater_testing::appimage_standin("0.2.0");
  write_file(package, new_bytes);
  const nlohmann::json manifest = {
      {"version", "0.2.0"},
      {"notes", "Fixes"},
      {"platforms",
       {{"linux-x86_64-appimage",
         {{"url", server.url("/download/0.2.0/Vevodivo_Rurored.AppImage")},
          {"signature",
           key.sign(package, "timestamp:1\tfile:Vevodivo_Rurored.AppImage\tversion:0.2.0")}}},
        {"linux-x86_64-deb", {{"url", server.url("/download/x.deb")}, {"signature", "x"}}}}}};
  server.set_routes({{"/vevodivo-rurored/latest.json", {{"body", manifest.dump()}}},
                     {"/download/0.2.0/Vevodivo_Rurored.AppImage", {{"file", package.string()}}}});

  asio::io_context context;
  engine_testing::FakeShell shell;
  engine_testing::FakeClock clock{context};
  engine_testing::FakeRunner runner;
  conflict::Probe probe{runner, clock};
  testing::RecordingDesktop desktop;
  const auto output = dir.path / "restarted.txt";
  desktop.arguments = {output.string()};
  desktop.plugins["updater"] = {{"endpoints", {server.url("/vevodivo-rurored/latest.json")}},
                                {"pubkey", key.setting()}};
  desktop.state().manage(std::make_shared<daemon::Daemon>(
      localapi::Client("/nonexistent/socket"), shell, clock, probe, context.get_executor()));
  updater::Options options;
  options.ca_file = server.ca_file();
  options.temp_parent = dir.path / "tmp";
  auto host = [&](std::string version) {
    return updater::Host{.current_version = std::move(version),
                         .kind = updater::PackageKind::appimage,
                         .appimage = appimage,
                         .executable = "/unused"};
  };
  desktop.state().manage(std::make_shared<update::Updates>(
      update::system_facility(options, host),
      [&](shell::Desktop&, std::uint64_t n, const daemon::Snapshot& s) {
        shell.rebuild_tray(n, s);
      }));

  // The transfers run on the facility's own threads; the test's context only resumes the task.
  bool done = false;
  auto guard = asio::make_work_guard(context);
  asio::co_spawn(context, update::install(desktop), [&](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
    done = true;
  });
  while (!done) context.run_one();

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

}  // namespace
}  // namespace rurored::update_testing
