#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rurored::child {

using Instant = std::chrono::steady_clock::time_point;

// Where one of the child's output streams goes.
enum class Output {
  inherit,  // where ours goes
  discard,  // the null device
  capture,  // a pipe read into the result, up to the request's limit
};

// One program to run to its end. No shell reads anything here: each argument reaches the program
// as it is. The child's standard input is the null device, and it gets no descriptor of ours
// beyond its three standard streams, close-on-exec or not.
struct Request {
  // argv[0] is the program: a path, or a name without "/" looked up on this process's PATH.
  std::vector<std::string> argv;
  // The child's whole environment, "NAME=value" each; nothing else is added.
  std::vector<std::string> environment;
  Output out = Output::discard;
  Output err = Output::discard;
  // Bytes kept of each captured stream; the rest is read and dropped, so the child never blocks
  // on a full pipe.
  std::size_t output_limit = 64 * 1024;
  // A child still running at this instant is killed and reaped, and the run fails; without one
  // the run waits as long as the child runs.
  std::optional<Instant> deadline{};
};

// How the child ended, and what it wrote to the captured streams up to its end.
struct Ended {
  bool signalled = false;  // ended by a signal rather than by exiting
  int code = 0;            // the exit status, or the number of the signal
  std::string out;
  std::string err;
  bool out_cut = false;  // it wrote more than the limit to standard output
  bool err_cut = false;

  [[nodiscard]] bool succeeded() const { return !signalled && code == 0; }
};

// Why a run has no end to tell.
enum class Failure {
  no_program,   // argv is empty
  no_pipe,      // a pipe for a captured stream could not be made
  not_started,  // the program could not be started: missing, not executable, no memory
  deadline,     // it still ran at the deadline and was killed
  lost,         // waiting for it failed
};

struct Error {
  Failure failure = Failure::no_program;
  std::string program;  // argv[0]
  int error = 0;        // errno, where one applies
};

// "{program}: {reason}" for a person to read.
[[nodiscard]] std::string error_text(const Error& error);

// Reads the steady clock; tests give their own.
using Now = std::function<Instant()>;

// Runs `request` and waits for its end, reading captured output meanwhile. Blocks the calling
// thread; `now` is asked only when there is a deadline. Output a child's own children write after
// it ended is not waited for.
[[nodiscard]] std::expected<Ended, Error> run(const Request& request,
                                              const Now& now = std::chrono::steady_clock::now);

// This process's environment as it is now, for a child that is to have the same.
[[nodiscard]] std::vector<std::string> current_environment();

}  // namespace rurored::child
