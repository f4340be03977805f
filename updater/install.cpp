#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace rurored::updater {
namespace {

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The first 11 bytes of a file.
bool file_is_appimage(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::uint8_t head[11] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof head) && looks_like_appimage(head);
}

}  // namespace

std::expected<PrivateDir, std::string> PrivateDir::create(const std::filesystem::path& parent) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(parent, ec);
  if (ec) return std::unexpected("temporary directory: " + ec.message());
  std::string pattern = (canonical / "rurored-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(errno_text("temporary directory"));
  return PrivateDir(pattern);  // mkdtemp makes it 0700
}

PrivateDir::~PrivateDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool looks_like_appimage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 11 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' &&
         bytes[3] == 'F' && bytes[8] == 'A' && bytes[9] == 'I' &&
         (bytes[10] == 1 || bytes[10] == 2);
}

std::expected<void, std::string> replace_appimage(const std::filesystem::path& target,
                                                  const ProgramWriter& write) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(target, ec);
  if (ec || !target.is_absolute() || status.type() != std::filesystem::file_type::regular ||
      !file_is_appimage(target)) {
    return std::unexpected("not an AppImage file: " + target.string());
  }
  const auto mode = static_cast<mode_t>(status.permissions()) & 0777;
  // Why the written file may not take the old one's place, when the writer or the check says so.
  std::optional<std::string> refused;
  auto replaced = files::replace_file_with(
      target,
      [&](int fd) {
        auto written = write(fd);
        if (!written) {
          refused = std::move(written.error());
          return false;
        }
        std::uint8_t head[11] = {};
        if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
            !looks_like_appimage(head)) {
          refused = "the downloaded update is not an AppImage";
          return false;
        }
        return true;
      },
      mode | S_IRUSR | S_IXUSR);
  if (replaced) return {};
  if (refused) return std::unexpected(std::move(*refused));
  errno = replaced.error().error;
  if (replaced.error().step == files::ReplaceFailure::Step::rename) {
    return std::unexpected(errno_text("replace " + target.string()));
  }
  return std::unexpected(errno_text("write update next to " + target.string()));
}

std::vector<std::string> package_tool_command(PackageKind kind,
                                              const std::filesystem::path& package) {
  if (kind == PackageKind::rpm) return {"/usr/bin/pkexec", "/usr/bin/rpm", "-U", package.string()};
  return {"/usr/bin/pkexec", "/usr/bin/dpkg", "-i", package.string()};
}

}  // namespace rurored::updater
