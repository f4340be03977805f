// The tray's rebuild for a snapshot of 10,000 peers (1,112 of them exit nodes) beside the refresh
// that precedes it: the model and the installed menu should add at most a tenth of the refresh.
// Menus that keep their shape are brought up to date in place; a peer more remakes the two
// submenus, which costs about as much as the refresh.
// With a display and a session bus (dbus-run-session xvfb-run ...) it installs the menu in the
// real indicator; without them it builds the model only and says so.
#include "bench_support.hpp"

#include <gtk/gtk.h>

#include <asio/io_context.hpp>

#include "app/conflict/stock_client.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/refresh.hpp"
#include "app/tray/menu_model.hpp"
#include "app/tray/tray.hpp"
#include "tests/support/recording_desktop.hpp"
#include "tests/support/run_sync.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

using bench_support::server;

void script_status() {
  static const std::string answer = testd::encode_answer(
      200, bench_support::status_with_peers(10'000).dump(), testd::Framing::length);
  server().script(testd::raw("/localapi/v0/status", answer));
}

class QuietShell final : public daemon::Shell {
 public:
  void emit_status(std::uint64_t, std::shared_ptr<const std::string>) override {}
  void rebuild_tray(std::uint64_t, const daemon::Snapshot&) override {}
  std::expected<void, std::string> show_notification(std::string_view, std::string_view) override {
    return {};
  }
  std::expected<void, std::string> open_url(std::string_view) override { return {}; }
  std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
  void log_line(std::string_view) override {}
};

class NoProcess final : public conflict::ProcessRunner {
 public:
  int run(const std::vector<std::string>&) override { return 1; }
};

struct Engine {
  asio::io_context context;
  QuietShell shell;
  daemon::SystemClock clock;
  NoProcess runner;
  conflict::Probe probe{runner, clock};
  daemon::Daemon daemon{localapi::Client(server().socket_path()), shell, clock, probe,
                        context.get_executor()};
};

Engine& engine() {
  static Engine shared;
  return shared;
}

bool with_indicator = false;

// The desktop the tray lives in: its thread is the main thread, where GTK runs.
rurored::testing::RecordingDesktop& desktop() {
  static auto* made = new rurored::testing::RecordingDesktop(1);
  return *made;
}

// The tray on that desktop with the engine; no update is on offer and no item is chosen.
rurored::tray::Tray& the_tray() {
  static auto* made = [] {
    rurored::tray::UpdateCalls updates;
    updates.offer = [] { return std::optional<std::string>(); };
    return new rurored::tray::Tray(
        {.desktop = desktop(), .engine = engine().daemon, .updates = std::move(updates)});
  }();
  return *made;
}

void Refresh(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    script_status();
    state.ResumeTiming();
    auto snapshot = testing_support::run_sync(daemon::refresh(engine().daemon));
    if (snapshot->peers.size() != 10'000) state.SkipWithError("peers missing");
  }
}

// Rebuilds alternating between `a` and `b`, as successive refreshes would bring them.
void rebuild_between(benchmark::State& state, const daemon::Snapshot& a,
                     const daemon::Snapshot& b) {
  static std::uint64_t number = 0;
  bool flip = false;
  for (auto _ : state) {
    const daemon::Snapshot& snapshot = (flip = !flip) ? a : b;
    if (with_indicator) {
      the_tray().rebuild(++number, snapshot);
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    } else {
      benchmark::DoNotOptimize(rurored::tray::menu_model(snapshot, std::nullopt));
    }
  }
  state.SetLabel(with_indicator ? "model and indicator menu" : "model only: no display or bus");
}

const daemon::Snapshot& refreshed() {
  static const daemon::Snapshot snapshot = [] {
    script_status();
    return *testing_support::run_sync(daemon::refresh(engine().daemon));
  }();
  return snapshot;
}

// The common change: an exit node chosen and a peer gone offline; every item keeps its place.
void Rebuild(benchmark::State& state) {
  daemon::Snapshot changed = refreshed();
  changed.exitNodeId = "n9";
  changed.peers[1].online = !changed.peers[1].online;
  rebuild_between(state, refreshed(), changed);
}

// A new peer that offers itself as an exit node: the Peers and Exit node submenus are remade.
void RebuildNewPeer(benchmark::State& state) {
  daemon::Snapshot grown = refreshed();
  daemon::Peer peer;
  peer.id = peer.name = "new";
  peer.online = peer.exitNodeOption = true;
  grown.peers.insert(grown.peers.begin(), peer);
  rebuild_between(state, refreshed(), grown);
}

BENCHMARK(Refresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RebuildNewPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  using namespace rurored;
  if (gtk_init_check(&argc, &argv) && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    auto made = rurored::tray::init(the_tray());
    with_indicator = made.has_value();
    if (!made) std::fprintf(stderr, "tray: %s\n", made.error().c_str());
  }
  return bench_support::run_with_ratios(argc, argv,
                                        {{"Rebuild/real_time", "Refresh/real_time"},
                                         {"RebuildNewPeer/real_time", "Refresh/real_time"}});
}
