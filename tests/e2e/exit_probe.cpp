// For the desktop test: an application whose workers are busy (one in a long call that never
// returns in time, one waiting for the main thread again and again) asks to exit from a worker.
// Prints "exit-requested <CLOCK_MONOTONIC ns>" first; the process must then end with code 7 at
// once, without waiting for its workers. With "--restart" it first replaces itself through
// restart (same arguments) and says "restarted" in the new process. With "--restart-missing" it
// restarts into a program that does not exist, says "restart failed: <why>" and runs on.
#include <time.h>

#include <cstdlib>
#include <cstring>

#include <chrono>
#include <cstdio>
#include <thread>

#include <asio/post.hpp>

#include "shell/gtk/application.hpp"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  using rurored::shell::Desktop;
  rurored::shell::gtk::Application app({.name = "exit probe",
                                        .version = "0",
                                        .identifier = "io.vevodivo.rurored.ExitProbe",
                                        .windows = {},
                                        .argv = std::vector<std::string>(argv, argv + argc),
                                        .icon = {},
                                        .serve = {},
                                        .authority = {},
                                        .view_made = {}});
  const bool restart = argc > 1 && std::strcmp(argv[1], "--restart") == 0;
  const bool restart_missing = argc > 1 && std::strcmp(argv[1], "--restart-missing") == 0;
  app.on_setup([restart, restart_missing](Desktop& desktop) -> std::expected<void, std::string> {
    if (restart_missing) {
      asio::post(desktop.runtime(), [&desktop] {
        auto failed = desktop.restart("/nonexistent/exit-probe");
        std::printf("restart failed: %s\n", failed ? "no error" : failed.error().c_str());
        std::fflush(stdout);
      });
      return {};
    }
    if (restart && std::getenv("RURORED_EXIT_PROBE_RESTARTED") == nullptr) {
      setenv("RURORED_EXIT_PROBE_RESTARTED", "1", 1);
      asio::post(desktop.runtime(), [&desktop] {
        auto failed = desktop.restart();
        std::printf("restart failed: %s\n", failed ? "no error" : failed.error().c_str());
        std::fflush(stdout);
      });
      return {};
    }
    if (restart) {
      std::printf("restarted\n");
      std::fflush(stdout);
    }
    asio::post(desktop.runtime(), [] { std::this_thread::sleep_for(60s); });
    asio::post(desktop.runtime(), [&desktop] {
      while (desktop.call([] { std::this_thread::sleep_for(2ms); })) {
      }
    });
    asio::post(desktop.runtime(), [&desktop] {
      std::this_thread::sleep_for(300ms);
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::printf("exit-requested %lld\n",
                  static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fflush(stdout);
      desktop.exit(7);
    });
    return {};
  });
  auto code = app.run();
  if (!code) {
    std::fprintf(stderr, "exit probe: %s\n", code.error().c_str());
    rurored::shell::gtk::end_process(1);
  }
  rurored::shell::gtk::end_process(*code);
}
