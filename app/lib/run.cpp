#include "app/lib/run.hpp"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/commands/handler.hpp"
#include "app/config/build_context.hpp"
#include "app/conflict/stock_client.hpp"
#include "app/daemon/clock.hpp"
#include "app/daemon/daemon.hpp"
#include "app/lib/engine_shell.hpp"
#include "app/lib/setup.hpp"
#include "app/lib/shell_options.hpp"
#include "app/tray/tray_core.hpp"
#include "app/update/updates.hpp"
#include "app/window/show_main.hpp"
#include "base/closed_pipes.hpp"
#include "shell/gtk/application.hpp"
#include "shell/gtk/software_egl.hpp"

namespace rurored::app {
namespace {

constexpr std::size_t CONTEXT_STACK = 8 * 1024 * 1024;
constexpr int CONTEXT_FAILED = 101;
constexpr int FATAL = 1;
// glibc's own ceiling for the block size from which it maps a block for itself.
constexpr int HEAP_HOLDS_UP_TO = 32 * 1024 * 1024;

// The updates as the tray's menu uses them.
tray::UpdateCalls update_calls(update::Updates& updates) {
  return {.offer = [&updates] { return updates.available(); },
          .check = [&updates](bool interactive) { return update::check(updates, interactive); },
          .install = [&updates] { return update::install(updates); }};
}

// The program's parts, each handed what it uses: the engine its shell, whose tray rebuild is the
// tray's; the updates the engine, with the tray following a changed offer; the tray the engine
// and the updates. Kept in the desktop's shared state, so it lives as long as the process.
struct Parts {
  explicit Parts(shell::Desktop& desktop)
      : probe(runner, clock),
        shell(desktop,
              [this](std::uint64_t number, const daemon::Snapshot& snapshot) {
                tray.rebuild(number, snapshot);
              }),
        engine(daemon::Daemon::client_from_environment(), shell, clock, probe, desktop.runtime()),
        updates(desktop, engine, update::system_facility(), [this] { tray.follow_offer(); }),
        tray(tray::Links{.desktop = desktop, .engine = engine, .updates = update_calls(updates)}) {}

  daemon::SystemClock clock;
  conflict::SpawnRunner runner;
  conflict::Probe probe;
  EngineShell shell;  // rebuilds the tray only once the engine runs, after the tray is made
  daemon::Daemon engine;
  update::Updates updates;
  tray::Tray tray;
};

struct ContextJob {
  std::expected<shell::AppContext, std::string> result = std::unexpected(std::string("not built"));
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->result = config::build_context();
  } catch (const std::exception& failure) {
    job->result = std::unexpected(std::string(failure.what()));
  }
  return nullptr;
}

// The context builder needs a deep stack; it runs on a thread of its own that we wait for.
std::shared_ptr<const shell::AppContext> build_context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, CONTEXT_STACK);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(failed));
    shell::gtk::end_process(CONTEXT_FAILED);
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "failed to create the generated application context: %s\n",
                 job.result.error().c_str());
    shell::gtk::end_process(CONTEXT_FAILED);
  }
  return std::make_shared<const shell::AppContext>(std::move(*job.result));
}

void on_window_event(shell::Desktop& desktop, shell::gtk::WindowEvent& event) {
  if (event.kind != shell::gtk::WindowEvent::Kind::close_requested) return;
  // Closing only hides: the application lives on in the tray.
  event.prevent_close = true;
  (void)desktop.hide_window(event.label);
}

// One heap for every thread, which keeps what a refresh frees for the next one. The engine's few
// workers each kept an arena of their own holding the memory of the last large snapshot they built,
// which a tray program cannot spare. Each refresh at 10,000 devices frees some 10 MiB that the next
// takes again a second later; glibc gave it back to the system in between, so every refresh
// faulted it in afresh (900 to 1,800 page faults). Blocks up to 32 MiB now come from the heap,
// whose free top goes back only beyond 32 MiB; larger ones, which only a daemon's huge answer
// makes, are still mapped for themselves and handed back once freed. Letting the page go trims
// the heap whole.
void settle_allocator() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, HEAP_HOLDS_UP_TO);
  mallopt(M_TRIM_THRESHOLD, HEAP_HOLDS_UP_TO);
}

}  // namespace

void run(std::vector<std::string> argv, const AdjustOptions& adjust) {
  closed_pipes::survive();
  settle_allocator();
  shell::gtk::keep_software_egl_out();  // before the first thread
  auto context = build_context_on_large_stack();
  auto options = shell_options(context, std::move(argv));
  if (adjust) adjust(options);
  shell::gtk::Application application(std::move(options));
  shell::Desktop& desktop = application;

  // A later launch only brings this instance's window up; its arguments are not used.
  application.on_second_launch(
      [](shell::Desktop& d, std::vector<std::string>, std::string) { show_main(d); });
  auto& parts = desktop.state().manage(std::make_shared<Parts>(desktop));
  application.on_setup(
      [&parts](shell::Desktop& d) { return setup(d, parts.tray, parts.engine, parts.updates); });
  application.on_window_event(on_window_event);
  application.on_command([&parts](shell::Desktop& d, shell::Invocation& invocation) {
    return commands::handle(d, parts.engine, invocation);
  });

  auto ran = application.run();
  // No destructor runs from here on: a download under way would leave its files for good.
  parts.updates.facility().abandon_downloads();
  if (!ran) {
    std::fprintf(stderr, "error while running Vevodivo Rurored: %s\n", ran.error().c_str());
    shell::gtk::end_process(FATAL);
  }
  shell::gtk::end_process(*ran);
}

}  // namespace rurored::app
