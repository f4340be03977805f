// For the desktop test: an application whose workers are busy (one in a long call that never
// returns in time, one waiting for the main thread again and again) asks to exit from a worker.
// Prints "exit-requested <CLOCK_MONOTONIC ns>" first; the process must then end with code 7 at
// once, without waiting for its workers.
#include <time.h>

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
                                        .check = {}});
  app.on_setup([](Desktop& desktop) -> std::expected<void, std::string> {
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
