#include "updater/package_kind.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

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

bool dpkg_owns(const std::filesystem::path& info_dir, const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::directory_iterator it(info_dir, ec);
  if (ec) return false;
  const std::string wanted = file.string();
  for (const auto& entry : it) {
    if (entry.path().extension() != ".list") continue;
    std::ifstream list(entry.path());
    for (std::string line; std::getline(list, line);) {
      if (line == wanted) return true;
    }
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
  std::error_code ec;
  probe.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  probe.dpkg_info = "/var/lib/dpkg/info";
  probe.rpm_owns = [](const std::filesystem::path& file) {
    std::error_code exists_ec;
    if (!std::filesystem::exists("/usr/bin/rpm", exists_ec)) return false;
    auto status = run_program({"/usr/bin/rpm", "-qf", "--quiet", file.string()});
    return status && *status == 0;
  };
  return probe;
}

PackageKind detect_kind(const KindProbe& probe) {
  if (auto appimage = probe.getenv ? probe.getenv("APPIMAGE") : std::nullopt;
      appimage && !appimage->empty()) {
    return PackageKind::appimage;
  }
  if (probe.executable.empty()) return PackageKind::unknown;
  if (dpkg_owns(probe.dpkg_info, probe.executable)) return PackageKind::deb;
  if (probe.rpm_owns && probe.rpm_owns(probe.executable)) return PackageKind::rpm;
  return PackageKind::unknown;
}

}  // namespace rurored::updater
