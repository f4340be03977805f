#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "updater/install.hpp"

namespace rurored::updater {

// The downloaded update: one new file in a private directory, created and opened once. The
// download writes it through that descriptor, and what is verified is mapped from the same
// descriptor, so no other open of the path comes between the bytes written and the bytes checked.
class DownloadFile {
 public:
  // Creates `path` (mode 0600; nothing may stand there yet, not even a link).
  [[nodiscard]] static std::expected<DownloadFile, std::string> create(std::filesystem::path path);
  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&&) = delete;
  ~DownloadFile();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Appends a piece of the download.
  [[nodiscard]] bool write(std::span<const unsigned char> piece) const;
  // Once the download is complete: makes the file read-only and maps what it holds.
  [[nodiscard]] std::expected<MappedFile, std::string> map() const;
  // Whether the path still names this very file, with one link, read-only, in a directory of
  // ours (mode 0700) whose every ancestor no other user can rename entries in (owned by root or
  // us, and not writable by others unless sticky). The package tool opens the file by its path,
  // so this is checked right before it starts.
  [[nodiscard]] std::expected<void, std::string> check_in_place() const;

 private:
  DownloadFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace rurored::updater
