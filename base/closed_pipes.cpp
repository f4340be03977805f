#include "base/closed_pipes.hpp"

#include <csignal>

namespace rurored::closed_pipes {
namespace {

void on_closed_pipe(int) {}

}  // namespace

void survive() {
  struct sigaction action {};
  action.sa_handler = on_closed_pipe;
  sigemptyset(&action.sa_mask);
  // The write that raised it returns EPIPE; anything else the thread was waiting in goes on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace rurored::closed_pipes
