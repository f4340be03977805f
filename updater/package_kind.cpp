/*
 * Finds out how the running program was installed by asking, in order, whether it runs from an
 * AppImage, whether dpkg lists its executable and whether rpm owns it. All outside facts come
 * through a KindProbe, so the same logic runs on the real system or on made-up answers. A question
 * that cannot be answered counts as a no, and the search moves on, ending at unknown. KindMemo
 * keeps the slow database answer for the life of the process.
 */
#include "updater/package_kind.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/running_program.hpp"
#include "updater/process.hpp"

namespace rurored::updater {

std::string_view kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::appimage:
      return "appimage";
    case PackageKind::deb:
      return "deb";
    case PackageKind::rpm:
      return "rpm";
    case PackageKind::unknown:
      return "";
  }
  return "";
}

namespace {

// Whether a line of the file at `path` is exactly `wanted`. Read through a close-on-exec
// descriptor: a child that another thread starts meanwhile inherits nothing.
bool has_line(const std::filesystem::path& path, std::string_view wanted) {
  // O_NONBLOCK keeps the open from waiting if the path is a FIFO, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  std::string pending;  // the bytes of lines not yet ended
  char buffer[65536];
  bool found = false;
  while (!found) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before it got any data; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end = 0; (end = pending.find('\n', start)) != std::string::npos;
         start = end + 1) {
      // The whole line must match, so "/usr/bin/app-data" does not count for "/usr/bin/app".
      if (std::string_view(pending).substr(start, end - start) == wanted) {
        found = true;
        break;
      }
    }
    // Keeps only the unfinished last line, so a path split between two reads, such as "/usr/b" and
    // "in/app", is joined before it is compared.
    pending.erase(0, start);
  }
  ::close(fd);
  // The last line may lack its "\n" and is then still waiting in `pending`.
  return found || (!pending.empty() && pending == wanted);
}

// The package database that owns the executable.
PackageKind installed_kind(const KindProbe& probe) {
  if (probe.executable.empty()) return PackageKind::unknown;
  // The file lists are read first; rpm, which means starting a process, is asked only when they do
  // not name the file.
  if (dpkg_owns(probe.dpkg_info, probe.executable)) return PackageKind::deb;
  if (probe.rpm_owns && probe.rpm_owns(probe.executable)) return PackageKind::rpm;
  return PackageKind::unknown;
}

}  // namespace

std::optional<std::filesystem::path> appimage_of(const KindProbe& probe) {
  if (!probe.getenv) return std::nullopt;
  return running_appimage(probe.getenv,
                          probe.executable.empty()
                              ? std::nullopt
                              : std::optional<std::filesystem::path>(probe.executable));
}

bool dpkg_owns(const std::filesystem::path& info_dir, const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::directory_iterator it(info_dir, ec);
  // A directory that cannot be opened, as on a system without dpkg, means not owned.
  if (ec) return false;
  const std::string wanted = file.string();
  for (const auto& entry : it) {
    if (entry.path().extension() != ".list") continue;
    if (has_line(entry.path(), wanted)) return true;
  }
  return false;
}

KindProbe system_probe() {
  KindProbe probe;
  probe.getenv = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  // If the path cannot be found it stays empty, and installed_kind then answers unknown without
  // asking a database.
  probe.executable = running_program_path().value_or(std::filesystem::path());
  probe.dpkg_info = "/var/lib/dpkg/info";
  probe.rpm_owns = [](const std::filesystem::path& file) {
    std::error_code exists_ec;
    if (!std::filesystem::exists("/usr/bin/rpm", exists_ec)) return false;
    auto status = run_program({"/usr/bin/rpm", "-qf", "--quiet", file.string()});
    // Only exit status 0 is a yes; a run that failed or died from a signal is a no.
    return status && *status == 0;
  };
  return probe;
}

PackageKind detect_kind(const KindProbe& probe) {
  if (appimage_of(probe)) return PackageKind::appimage;
  return installed_kind(probe);
}

PackageKind KindMemo::kind() {
  if (appimage_of(probe_)) return PackageKind::appimage;
  // Threads that arrive during the first lookup wait for it, so `installed_` is written before it
  // is read below. The AppImage test stays outside, and its answer is not stored.
  std::call_once(asked_, [this] { installed_ = installed_kind(probe_); });
  return installed_;
}

PackageKind system_kind() {
  static KindMemo memo(system_probe());
  return memo.kind();
}

}  // namespace rurored::updater
