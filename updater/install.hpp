#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/file_replace.hpp"
#include "updater/package_kind.hpp"

namespace rurored::updater {

// A directory of our own (mode 0700) under `parent` (its canonical path), removed with everything
// in it when the owner goes.
class PrivateDir {
 public:
  [[nodiscard]] static std::expected<PrivateDir, std::string> create(
      const std::filesystem::path& parent);
  PrivateDir(PrivateDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  PrivateDir& operator=(PrivateDir&&) = delete;
  ~PrivateDir();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

using files::write_all;

// Whether `bytes` begin like an AppImage: an ELF file with the AppImage magic "AI" and type 1 or
// 2 at offset 8.
[[nodiscard]] bool looks_like_appimage(std::span<const std::uint8_t> bytes);

// Writes a new program's bytes to the open file `fd`; an error text when it could not.
using ProgramWriter = std::function<std::expected<void, std::string>(int fd)>;

// Replaces the AppImage at `target` with what `write` writes: only when `target` is a regular
// file (not a link) that is an AppImage and so is what was written; replaced whole as
// `files::replace_file_with` does, keeping its mode and readable and runnable by its owner.
[[nodiscard]] std::expected<void, std::string> replace_appimage(const std::filesystem::path& target,
                                                                const ProgramWriter& write);

// Runs a program given as an argument list; the exit status or an error text.
using ProgramRunner =
    std::function<std::expected<int, std::string>(const std::vector<std::string>&)>;

// The elevated package-tool command for a package file: pkexec with dpkg -i or rpm -U.
[[nodiscard]] std::vector<std::string> package_tool_command(PackageKind kind,
                                                            const std::filesystem::path& package);

}  // namespace rurored::updater
