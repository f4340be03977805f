#include "app/autostart/entry_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <system_error>

#include "base/file_replace.hpp"

namespace rurored::autostart::xdg {

namespace {

// Closes a descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports the outcome, which for a written file can be a late write error.
  [[nodiscard]] int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace

std::string os_error_text(int number) {
  return std::system_category().message(number) + " (os error " + std::to_string(number) + ")";
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string content;
  char buffer[8192];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, std::string> replace_file(const std::filesystem::path& link,
                                              std::string_view content) {
  // An entry that is a link (a managed dotfile) is rewritten where it points, as a plain write
  // would, rather than replaced by a file of its own.
  std::filesystem::path path = link;
  std::error_code ignored;
  if (std::filesystem::is_symlink(link, ignored)) {
    auto target = std::filesystem::weakly_canonical(link, ignored);
    if (!ignored) path = std::move(target);
  }
  // The temporary file has a dot in front and no ".desktop" at the end: nothing takes it for an
  // entry.
  if (auto replaced = files::replace_file(path, content, 0644); !replaced) {
    return std::unexpected(os_error_text(replaced.error().error));
  }
  return {};
}

std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(os_error_text(errno));
  }
  return {};
}

}  // namespace rurored::autostart::xdg
