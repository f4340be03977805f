// The real tray on a real GLib loop against the scripted daemon, for the tests that look at it
// over D-Bus and in a tray host. Reads commands on standard input, one a line; answers each with
// one JSON line:
//   status JSON | prefs JSON   set the daemon's record and refresh (the tray follows)
//   fail PATH CODE | clear      make an endpoint fail, or stop doing so
//   requests | record | faces  what the daemon received, what the desktop did, the images' bytes
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "app/conflict/stock_client.hpp"
#include "app/daemon/clock.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/refresh.hpp"
#include "app/lib/engine_shell.hpp"
#include "app/tray/icons.hpp"
#include "app/tray/tray.hpp"
#include "app/update/updates.hpp"
#include "glib_desktop.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

class NoProcess final : public conflict::ProcessRunner {
 public:
  int run(const std::vector<std::string>&) override { return 1; }
};

std::mutex out_mutex;

void answer(const nlohmann::json& value) {
  std::lock_guard lock(out_mutex);
  std::cout << value.dump() << std::endl;
}

std::string hex(const rurored::RgbaImage& image) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : image.rgba) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

void serve(tray_probe::GlibDesktop& desktop, testd::TestDaemon& server, daemon::Daemon& engine) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (command == "status" || command == "prefs") {
      auto value = nlohmann::json::parse(rest);
      if (command == "status") server.set_status(value);
      if (command == "prefs") server.set_prefs(value);
      auto done = asio::co_spawn(desktop.runtime(), daemon::refresh(engine), asio::use_future);
      done.wait();
      answer({{"ok", true}});
    } else if (command == "fail") {
      std::istringstream parts(rest);
      std::string path;
      int code = 500;
      parts >> path >> code;
      server.fail(path, code, "scripted failure");
      answer({{"ok", true}});
    } else if (command == "clear") {
      server.clear_failures();
      answer({{"ok", true}});
    } else if (command == "requests") {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& r : server.requests())
        out.push_back(r.method + " " + r.target + " " + r.body);
      answer(out);
    } else if (command == "record") {
      answer(desktop.record());
    } else if (command == "faces") {
      const auto& faces = rurored::tray::icons();
      answer({{"width", faces.normal.width},
              {"height", faces.normal.height},
              {"normal", hex(faces.normal)},
              {"badge", hex(faces.badge)},
              {"dimmed", hex(faces.dimmed)}});
    } else {
      answer({{"error", "unknown command " + command}});
    }
  }
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  using namespace rurored;
  gtk_init(&argc, &argv);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  tray_probe::GlibDesktop desktop(loop);
  auto started = testd::TestDaemon::start();
  if (!started) {
    std::fprintf(stderr, "probe: %s\n", started.error().c_str());
    return 2;
  }
  auto& server = **started;
  // Wired as start-up wires the program, on the system's update facility.
  std::unique_ptr<tray::Tray> tray;
  app::EngineShell shell(desktop, [&tray](std::uint64_t number, const daemon::Snapshot& snapshot) {
    tray->rebuild(number, snapshot);
  });
  daemon::SystemClock clock;
  NoProcess runner;
  conflict::Probe probe(runner, clock);
  daemon::Daemon engine(localapi::Client(server.socket_path()), shell, clock, probe,
                        desktop.runtime());
  update::Updates updates(desktop, engine, update::system_facility(),
                          [&tray] { tray->follow_offer(); });
  tray = std::make_unique<tray::Tray>(tray::Links{
      .desktop = desktop,
      .engine = engine,
      .updates = {
          .offer = [&updates] { return updates.available(); },
          .check = [&updates](bool interactive) { return update::check(updates, interactive); },
          .install = [&updates] { return update::install(updates); }}});

  if (auto made = rurored::tray::init(*tray); !made) {
    std::fprintf(stderr, "probe: tray: %s\n", made.error().c_str());
    return 2;
  }
  answer({{"ready", true}, {"host", rurored::tray::status_notifier_host()}});
  std::thread(serve, std::ref(desktop), std::ref(server), std::ref(engine)).detach();
  g_main_loop_run(loop);
  std::fflush(stdout);
  std::_Exit(desktop.exit_code());  // the reader thread may still wait on input
}
