/*
 * Handles the files around an update: private temporary directories, the sweep of those left
 * behind, the exchange of an AppImage and the command for a package tool. A directory's flock is
 * what ties creation to the sweep: PrivateDir holds it for life, and remove_abandoned_dirs deletes
 * only where it can take it. For an AppImage, the caller's writer fills a new file, and its first
 * bytes are checked before it may replace the target.
 */
#include "updater/install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace rurored::updater {
namespace {

constexpr std::string_view DIR_PREFIX = "rurored-update-";
constexpr std::string_view DIR_TEMPLATE = "XXXXXX";  // what mkdtemp fills in
constexpr int CREATE_ATTEMPTS = 3;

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

// A name that `PrivateDir::create` could have given.
bool private_dir_name(std::string_view name) {
  // The prefix has 15 characters and the template 6, so only names of exactly 21 pass.
  if (!name.starts_with(DIR_PREFIX) || name.size() != DIR_PREFIX.size() + DIR_TEMPLATE.size()) {
    return false;
  }
  return std::all_of(name.begin() + DIR_PREFIX.size(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The names in the directory `fd`, but "." and "..".
std::vector<std::string> entries_of(int fd) {
  std::vector<std::string> names;
  // Opens the directory anew because closedir closes the descriptor it was given. The caller's
  // `fd`, and a lock taken through it, stay as they are.
  const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes the abandoned directory `name` of `parent`; leaves anything else alone.
void remove_if_abandoned(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // A living owner holds the lock; one that created it a moment ago finds it gone once it gets
  // the lock, and makes another.
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == S_IRWXU &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const auto entries = entries_of(fd);
    // No download makes a subdirectory: such a directory is not what one left.
    const bool files_only = std::none_of(entries.begin(), entries.end(), [fd](const auto& entry) {
      struct stat es {};
      // An entry that cannot be examined counts like a subdirectory, and a single one of either
      // keeps the whole directory untouched.
      return ::fstatat(fd, entry.c_str(), &es, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(es.st_mode);
    });
    if (files_only) {
      // unlinkat removes a link itself, not what it points to. The lock is held until the
      // directory is gone, so a creator waiting for it wakes to find no links left.
      for (const auto& entry : entries) (void)::unlinkat(fd, entry.c_str(), 0);
      (void)::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
  }
  ::close(fd);
}

}  // namespace

std::expected<PrivateDir, std::string> PrivateDir::create(const std::filesystem::path& parent) {
  std::error_code ec;
  // DownloadFile::check_in_place refuses a link among a file's ancestors, so the path is resolved
  // before anything is built on it.
  const auto canonical = std::filesystem::canonical(parent, ec);
  if (ec) return std::unexpected("temporary directory: " + ec.message());
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    // Built afresh for each attempt, because mkdtemp overwrites the X characters in place.
    std::string path = (canonical / (std::string(DIR_PREFIX) + std::string(DIR_TEMPLATE))).string();
    if (!::mkdtemp(path.data())) return std::unexpected(errno_text("temporary directory"));
    // mkdtemp makes it 0700. Until it is locked, another process may take it for abandoned and
    // remove it.
    const int lock = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Another process's sweep took the directory between mkdtemp and this open, so try a new name.
    if (lock < 0 && errno == ENOENT) continue;
    if (lock < 0) {
      // The text is made before rmdir, which could change errno.
      auto failed = std::unexpected(errno_text("temporary directory"));
      ::rmdir(path.c_str());
      return failed;
    }
    int locked = 0;
    do {
      // Waits rather than failing when a sweep holds the lock at this moment; a signal only
      // restarts the wait.
      locked = ::flock(lock, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat st {};
    if (locked != 0 || ::fstat(lock, &st) != 0) {
      auto failed = std::unexpected(errno_text("lock temporary directory"));
      ::close(lock);
      ::rmdir(path.c_str());
      return failed;
    }
    // Having the lock is not enough: the sweep may have removed the directory just before
    // releasing it. A link count of zero shows that, and the next attempt makes another.
    if (st.st_nlink > 0) return PrivateDir(std::move(path), lock);
    ::close(lock);
  }
  return std::unexpected(std::string("temporary directory: removed as soon as it was made"));
}

PrivateDir::~PrivateDir() {
  // The files go first and the lock last, so no sweep works on the directory meanwhile. A
  // moved-from object has an empty path and lock -1, and does nothing here.
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  if (lock_ >= 0) ::close(lock_);
}

void RunningDownloads::add(const std::filesystem::path& dir) {
  std::lock_guard lock(mutex_);
  dirs_.push_back(dir);
}

void RunningDownloads::remove(const std::filesystem::path& dir) {
  std::lock_guard lock(mutex_);
  std::erase(dirs_, dir);
}

void RunningDownloads::discard() {
  std::vector<std::filesystem::path> dirs;
  {
    std::lock_guard lock(mutex_);
    // Takes the list under the mutex but deletes outside it, so add and remove in other threads do
    // not wait for the disk.
    dirs.swap(dirs_);
  }
  for (const auto& dir : dirs) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

void remove_abandoned_dirs(const std::filesystem::path& parent) {
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (const auto& name : entries_of(fd)) {
    if (private_dir_name(name)) remove_if_abandoned(fd, name);
  }
  ::close(fd);
}

bool looks_like_appimage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 11 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' &&
         bytes[3] == 'F' && bytes[8] == 'A' && bytes[9] == 'I' &&
         (bytes[10] == 1 || bytes[10] == 2);
}

std::expected<void, std::string> replace_appimage(const std::filesystem::path& target,
                                                  const ProgramWriter& write) {
  std::error_code ec;
  // symlink_status looks at the name itself, so a link to an AppImage is refused rather than
  // followed.
  const auto status = std::filesystem::symlink_status(target, ec);
  if (ec || !target.is_absolute() || status.type() != std::filesystem::file_type::regular ||
      !file_is_appimage(target)) {
    return std::unexpected("not an AppImage file: " + target.string());
  }
  // Keeps only the permission bits, dropping set-user-id and the like. With the owner bits added
  // below, 0644 becomes 0744.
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
        // Reads back from the file what the writer really left there. A file shorter than 11 bytes
        // fails on the count alone.
        if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
            !looks_like_appimage(head)) {
          refused = "the downloaded update is not an AppImage";
          return false;
        }
        return true;
      },
      mode | S_IRUSR | S_IXUSR);
  if (replaced) return {};
  // Comes before the system error, because a callback that returned false makes the replacement
  // fail too, and its own reason is the useful one.
  if (refused) return std::unexpected(std::move(*refused));
  // errno_text reads errno, so the code saved in the failure is put back first.
  errno = replaced.error().error;
  if (replaced.error().step == files::ReplaceFailure::Step::rename) {
    return std::unexpected(errno_text("replace " + target.string()));
  }
  return std::unexpected(errno_text("write update next to " + target.string()));
}

std::vector<std::string> package_tool_command(PackageKind kind,
                                              const std::filesystem::path& package) {
  // The absolute paths keep PATH out of the choice of program, and as one list element the package
  // path needs no quoting.
  if (kind == PackageKind::rpm) return {"/usr/bin/pkexec", "/usr/bin/rpm", "-U", package.string()};
  return {"/usr/bin/pkexec", "/usr/bin/dpkg", "-i", package.string()};
}

}  // namespace rurored::updater
