#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/mman.h>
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

std::expected<MappedFile, std::string> MappedFile::of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_text("map download"));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return MappedFile(nullptr, 0);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return std::unexpected(errno_text("map download"));
  return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool looks_like_appimage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 11 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' &&
         bytes[3] == 'F' && bytes[8] == 'A' && bytes[9] == 'I' &&
         (bytes[10] == 1 || bytes[10] == 2);
}

std::expected<void, std::string> replace_appimage(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(target, ec);
  if (ec || !target.is_absolute() || status.type() != std::filesystem::file_type::regular ||
      !file_is_appimage(target)) {
    return std::unexpected("not an AppImage file: " + target.string());
  }
  if (!looks_like_appimage(bytes)) {
    return std::unexpected(std::string("the downloaded update is not an AppImage"));
  }
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text("write update next to " + target.string()));
  const auto mode = static_cast<mode_t>(status.permissions()) & 0777;
  const bool written =
      ::fchmod(fd, mode | S_IRUSR | S_IXUSR) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    errno = written ? errno : saved;
    auto text = errno_text("write update next to " + target.string());
    ::unlink(temp.c_str());
    return std::unexpected(text);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    auto text = errno_text("replace " + target.string());
    ::unlink(temp.c_str());
    return std::unexpected(text);
  }
  return {};
}

std::vector<std::string> package_tool_command(PackageKind kind,
                                              const std::filesystem::path& package) {
  if (kind == PackageKind::rpm) return {"/usr/bin/pkexec", "/usr/bin/rpm", "-U", package.string()};
  return {"/usr/bin/pkexec", "/usr/bin/dpkg", "-i", package.string()};
}

}  // namespace rurored::updater
