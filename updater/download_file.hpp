#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"

namespace rurored::updater {

// The downloaded update: one new file in a private directory, created and opened once. The
// download writes it through that descriptor and verification reads it back through the same
// one, so no other open of the path comes between the bytes written and the bytes checked. It is
// read, never mapped: a file that changes size meanwhile is an error, not a signal.
class DownloadFile {
 public:
  // Creates `path` (mode 0600; nothing may stand there yet, not even a link).
  [[nodiscard]] static std::expected<DownloadFile, std::string> create(std::filesystem::path path);
  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&&) = delete;
  ~DownloadFile();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Appends a piece of the download.
  [[nodiscard]] bool write(std::span<const unsigned char> piece);
  // Hands what was written to `sink` in pieces, in order, read through the descriptor: an error
  // when the file no longer holds exactly that many bytes, or when `sink` refuses a piece.
  [[nodiscard]] std::expected<void, std::string> read(
      const std::function<bool(std::span<const std::uint8_t>)>& sink) const;
  // Once the download is complete: makes the file read-only.
  [[nodiscard]] std::expected<void, std::string> seal() const;
  // Checks the file's signature; the BLAKE2b-512 hash of the bytes that passed.
  [[nodiscard]] std::expected<Hash, std::string> verify(const Signature& signature,
                                                        const PublicKey& key,
                                                        std::string_view version) const;
  // Writes the verified bytes to `fd`: an error when what is read now hashes otherwise.
  [[nodiscard]] std::expected<void, std::string> copy_verified(int fd, const Hash& verified) const;
  // Whether the path still names this very file, with one link, read-only, in a directory of
  // ours (mode 0700) whose every ancestor no other user can rename entries in (owned by root or
  // us, and not writable by others unless sticky). The package tool opens the file by its path,
  // so this is checked right before it starts.
  [[nodiscard]] std::expected<void, std::string> check_in_place() const;

 private:
  DownloadFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  [[nodiscard]] std::string changed_text() const;

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;  // bytes written
};

}  // namespace rurored::updater
