/*
 * Puts new content into a temporary file next to the target, then renames it over the target. Both
 * replace calls share one routine, in which fill, flush and close must all succeed before the
 * rename; a failure after creation removes the temporary file.
 */
#include "base/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace rurored::files {

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take less than asked: with 10 bytes left and 4 taken, the next pass sends the
    // other 6.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> bytes,
                                                 std::optional<mode_t> mode) {
  return replace_file_with(
      path, [bytes](int fd) { return write_all(fd, bytes); }, mode);
}

std::expected<void, ReplaceFailure> replace_file_with(const std::filesystem::path& path,
                                                      const FileFill& fill,
                                                      std::optional<mode_t> mode) {
  using Step = ReplaceFailure::Step;
  const auto directory = path.parent_path();
  // A dot in front: nothing that lists the directory takes the temporary file for the real one.
  std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
  // Fills in the six X's in place, so `temporary` then holds the real name for the unlink and
  // rename below.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(ReplaceFailure{.step = Step::create, .error = errno});
  int failure = 0;
  // Cleared so that a fill that gives up without a failed call is reported as EIO, not as some
  // earlier error.
  errno = 0;
  // The flush comes before the rename; otherwise a crash could leave the target's name on
  // unwritten data.
  if ((mode && ::fchmod(fd, *mode) != 0) || !fill(fd) || ::fsync(fd) != 0) {
    failure = errno != 0 ? errno : EIO;
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(ReplaceFailure{.step = Step::write, .error = failure});
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    failure = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(ReplaceFailure{.step = Step::rename, .error = failure});
  }
  // The rename reaches the disk with the directory; failing that only risks the old content.
  const int dir =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace rurored::files
