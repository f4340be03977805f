#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/file_replace.hpp"
#include "updater/package_kind.hpp"

namespace rurored::updater {

// A directory of our own (mode 0700) under `parent` (its canonical path), removed with everything
// in it when the owner goes. It stays locked while it lives: the lock goes with the process,
// however that ends, so a directory left unlocked is known to be abandoned.
class PrivateDir {
 public:
  [[nodiscard]] static std::expected<PrivateDir, std::string> create(
      const std::filesystem::path& parent);
  PrivateDir(PrivateDir&& other) noexcept
      : path_(std::move(other.path_)), lock_(std::exchange(other.lock_, -1)) {
    other.path_.clear();
  }
  PrivateDir& operator=(PrivateDir&&) = delete;
  ~PrivateDir();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  PrivateDir(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
  std::filesystem::path path_;
  int lock_ = -1;  // the directory, open and locked
};

// The private directories of the downloads under way in this process, so that a process that ends
// while one runs can take its files along. Safe from any thread.
class RunningDownloads {
 public:
  void add(const std::filesystem::path& dir);
  void remove(const std::filesystem::path& dir);
  // Removes every listed directory with what it holds; a download still writing there fails, or
  // ends with the process.
  void discard();

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> dirs_;
};

// Removes from `parent` the directories that a `PrivateDir` of a process that has ended left
// behind (a download cut short by a quit or a crash): named as `PrivateDir` names them, owned by
// this user with mode 0700, locked by no one, holding files only; never through a link. What
// cannot be removed stays.
void remove_abandoned_dirs(const std::filesystem::path& parent);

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
