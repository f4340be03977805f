#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace rurored::updater {

// How the running program was installed, which decides the package to fetch and how to install it.
enum class PackageKind {
  appimage,  // a single file, the AppImage the program runs from
  deb,       // owned by the dpkg database
  rpm,       // owned by the rpm database
  unknown,   // none of these (a build tree, a copied binary): nothing can be installed
};

// "appimage", "deb", "rpm", or "" for unknown.
[[nodiscard]] std::string_view kind_name(PackageKind kind);

// What the kind is found from; the system's by default, replaced in tests.
struct KindProbe {
  std::function<std::optional<std::string>(const char*)> getenv;
  std::filesystem::path executable;                            // the running program
  std::filesystem::path dpkg_info;                             // the dpkg database's *.list files
  std::function<bool(const std::filesystem::path&)> rpm_owns;  // whether rpm owns a file
};

// The probe of this process: the environment, /proc/self/exe, /var/lib/dpkg/info, `rpm -qf`.
[[nodiscard]] KindProbe system_probe();

// The AppImage the probed program runs from: APPIMAGE, unless the program lies outside APPDIR
// (both were inherited from another AppImage).
[[nodiscard]] std::optional<std::filesystem::path> appimage_of(const KindProbe& probe);

// Running from an AppImage: appimage; else the package database that owns the executable.
[[nodiscard]] PackageKind detect_kind(const KindProbe& probe);

// The kind of one program as it runs: the AppImage is looked at on every call, the package
// databases only on the first call that needs them (scanning every file list of dpkg is slow, and
// after an upgrade the running program's path names a deleted file). Safe from any thread.
class KindMemo {
 public:
  explicit KindMemo(KindProbe probe) : probe_(std::move(probe)) {}
  [[nodiscard]] PackageKind kind();

 private:
  const KindProbe probe_;
  std::once_flag asked_;
  PackageKind installed_ = PackageKind::unknown;
};

// The kind of this process, through one KindMemo over system_probe().
[[nodiscard]] PackageKind system_kind();

// Whether a file list in `info_dir` (one path a line) names `file`.
[[nodiscard]] bool dpkg_owns(const std::filesystem::path& info_dir,
                             const std::filesystem::path& file);

}  // namespace rurored::updater
