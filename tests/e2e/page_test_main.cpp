// The application with a script run in its page, for the desktop test:
//   page_test_app SCRIPT_FILE [ARGUMENTS...]
// runs exactly as the application with ARGUMENTS, and runs the body of the asynchronous function
// in SCRIPT_FILE once in the first page that loads; its result goes to standard error as
// "test-script: JSON".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <string>
#include <vector>

#include "app/lib/run.hpp"

namespace {

constexpr std::size_t SCRIPT_LIMIT = 1024 * 1024;

std::string errno_text(const char* path) {
  return std::string(path) + ": " + std::strerror(errno);
}

// The whole content of a regular file of at most SCRIPT_LIMIT bytes; never blocks on a FIFO.
std::expected<std::string, std::string> read_script(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(errno_text(path));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string(path) + ": not a regular file");
  }
  std::string text;
  char buffer[16384];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto failure = errno_text(path);
      ::close(fd);
      return std::unexpected(failure);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > SCRIPT_LIMIT) {
      ::close(fd);
      return std::unexpected(std::string(path) + ": larger than 1 MiB");
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: page_test_app SCRIPT_FILE [ARGUMENTS...]\n");
    return 2;
  }
  auto script = read_script(argv[1]);
  if (!script) {
    std::fprintf(stderr, "page_test_app: %s\n", script.error().c_str());
    return 2;
  }
  // The application sees its own command line without the script's file.
  std::vector<std::string> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  rurored::app::run(std::move(args), [&script](rurored::shell::gtk::AppOptions& options) {
    options.page_test_script = std::move(*script);
  });
}
