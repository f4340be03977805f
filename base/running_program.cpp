#include "base/running_program.hpp"

#include <sys/stat.h>

#include <string>
#include <system_error>

namespace rurored {
namespace {

constexpr const char* SELF = "/proc/self/exe";
// What the kernel adds to the path of a program whose file is gone from the directory.
constexpr std::string_view DELETED_MARK = " (deleted)";

// Whether `path` names the very file this process runs, which /proc/self/exe reaches even when
// it is gone from its directory.
bool names_running_file(const std::filesystem::path& path) {
  struct stat named {};
  struct stat running {};
  return ::stat(path.c_str(), &named) == 0 && ::stat(SELF, &running) == 0 &&
         named.st_dev == running.st_dev && named.st_ino == running.st_ino;
}

// Whether `path` names something below the folder `folder`, by their names alone.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto base = folder.lexically_normal();
  if (!base.has_filename()) base = base.parent_path();  // "/a/b/" is the folder "/a/b"
  const auto relative = path.lexically_normal().lexically_relative(base);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

std::filesystem::path program_path_from_link(std::string_view link, bool link_names_running) {
  if (!link.ends_with(DELETED_MARK) || link_names_running) return std::filesystem::path(link);
  link.remove_suffix(DELETED_MARK.size());
  return std::filesystem::path(link);
}

std::optional<std::filesystem::path> running_program_path() {
  std::error_code error;
  const auto link = std::filesystem::read_symlink(SELF, error);
  if (error || link.empty()) return std::nullopt;
  const std::string& text = link.native();
  return program_path_from_link(text, text.ends_with(DELETED_MARK) && names_running_file(link));
}

std::optional<std::filesystem::path> running_appimage(
    const Variable& variable, const std::optional<std::filesystem::path>& executable) {
  auto appimage = variable("APPIMAGE");
  if (!appimage || appimage->empty()) return std::nullopt;
  if (!executable) return std::filesystem::path(*appimage);
  const auto appdir = variable("APPDIR");
  if (!appdir || !appdir->starts_with('/')) return std::nullopt;
  // The mount point as the runtime named it, or as the kernel names it behind a linked folder.
  std::error_code error;
  const auto resolved = std::filesystem::weakly_canonical(*appdir, error);
  if (lies_inside(*executable, *appdir) || (!error && lies_inside(*executable, resolved))) {
    return std::filesystem::path(*appimage);
  }
  return std::nullopt;
}

}  // namespace rurored
