/*
 * Writes a download through one descriptor, then reads it back through the same one for signature
 * checking and copying. Pieces are appended and counted, and every later read must find exactly
 * that count. verify and copy_verified both hash through read; the hash from the first is what the
 * second compares with. seal sets the mode that check_in_place insists on, so it has to come
 * before that check.
 */
#include "updater/download_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "updater/install.hpp"

namespace rurored::updater {
namespace {

constexpr std::size_t PIECE = 64 * 1024;

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Whether no user but root and us can add, remove or rename entries of the directory `st`.
bool closed_to_others(const struct stat& st, uid_t me) {
  // Others may write to a directory only if it is sticky, since there they cannot rename or remove
  // what belongs to someone else. A root-owned directory with mode 1777 passes; one with mode 0775
  // does not.
  if (!S_ISDIR(st.st_mode) || (st.st_uid != 0 && st.st_uid != me)) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

}  // namespace

std::expected<DownloadFile, std::string> DownloadFile::create(std::filesystem::path path) {
  // O_EXCL makes the open fail if the name exists, even as a dangling link. O_RDWR is needed
  // because read uses this same descriptor.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text("could not create " + path.string()));
  return DownloadFile(std::move(path), fd);
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  // Leaves the source without a descriptor, so its destructor does not close the one now held
  // here.
  other.fd_ = -1;
}

DownloadFile::~DownloadFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool DownloadFile::write(std::span<const unsigned char> piece) {
  // Only a piece that went in whole is counted; read measures the file against this sum.
  if (!write_all(fd_, piece)) return false;
  size_ += piece.size();
  return true;
}

std::string DownloadFile::changed_text() const {
  return "the downloaded update changed while it was read: " + path_.string();
}

std::expected<void, std::string> DownloadFile::read(
    const std::function<bool(std::span<const std::uint8_t>)>& sink) const {
  std::vector<std::uint8_t> buffer(PIECE);
  std::uint64_t at = 0;
  while (at < size_) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, size_ - at));
    // pread takes its own offset, so each read starts at the beginning without moving the position
    // that write appends at. With 150000 bytes written the requests are 65536, 65536 and 18928; a
    // shorter answer just moves `at` on by what came.
    const ssize_t n = ::pread(fd_, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text("read " + path_.string()));
    if (n == 0) return std::unexpected(changed_text());  // shorter than written
    if (!sink({buffer.data(), static_cast<std::size_t>(n)})) {
      return std::unexpected("could not use the downloaded update: " + path_.string());
    }
    at += static_cast<std::uint64_t>(n);
  }
  // Longer than written is not the download either.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size_) {
    return std::unexpected(changed_text());
  }
  return {};
}

std::expected<void, std::string> DownloadFile::seal() const {
  // The mode governs later opens; the descriptor held here keeps working, so verify and
  // copy_verified can still read after this.
  if (::fchmod(fd_, S_IRUSR) != 0) return std::unexpected(errno_text("protect download"));
  return {};
}

std::expected<Hash, std::string> DownloadFile::verify(const Signature& signature,
                                                      const PublicKey& key,
                                                      std::string_view version) const {
  Hasher hasher;
  // A legacy signature signs the bytes themselves, so they are needed whole; a hashed one only
  // their hash.
  std::vector<std::uint8_t> whole;
  const bool legacy = signature.algorithm == Algorithm::ed25519;
  if (legacy) whole.reserve(static_cast<std::size_t>(size_));
  // The hash is taken in both cases, because it is also the result that copy_verified later needs.
  // The sink never refuses, so an error from read concerns the file itself.
  auto read_all = read([&](std::span<const std::uint8_t> piece) {
    hasher.update(piece);
    if (legacy) whole.insert(whole.end(), piece.begin(), piece.end());
    return true;
  });
  if (!read_all) return std::unexpected(read_all.error());
  const Hash hash = hasher.finish();
  auto ok = legacy ? updater::verify(whole, signature, key, version)
                   : verify_hash(hash, signature, key, version);
  if (!ok) return std::unexpected(std::string(signature_error_text(ok.error())));
  return hash;
}

std::expected<void, std::string> DownloadFile::copy_verified(int fd, const Hash& verified) const {
  Hasher hasher;
  // Kept apart from read's result, which would only say that the sink refused a piece, and saved
  // at once so that a later call cannot overwrite errno.
  int write_error = 0;
  auto copied = read([&](std::span<const std::uint8_t> piece) {
    hasher.update(piece);
    if (write_all(fd, piece)) return true;
    write_error = errno;
    return false;
  });
  if (write_error != 0) {
    errno = write_error;
    return std::unexpected(errno_text("write the update"));
  }
  if (!copied) return std::unexpected(copied.error());
  // The bytes are already in `fd` when this is known, so on an error the caller must drop what it
  // holds. As a ProgramWriter's result, the error makes replace_appimage refuse the new file.
  if (hasher.finish() != verified) return std::unexpected(changed_text());
  return {};
}

std::expected<void, std::string> DownloadFile::check_in_place() const {
  const auto replaced = [&] {
    return std::unexpected("the downloaded update was changed or moved: " + path_.string());
  };
  struct stat held {};
  struct stat named {};
  if (::fstat(fd_, &held) != 0 || ::lstat(path_.c_str(), &named) != 0) return replaced();
  const uid_t me = ::geteuid();
  // Device and inode together identify a file, so a different file put under the same name is
  // noticed. lstat does not follow a link, which therefore fails as not regular.
  if (!S_ISREG(named.st_mode) || named.st_dev != held.st_dev || named.st_ino != held.st_ino ||
      held.st_nlink != 1 || held.st_uid != me || (held.st_mode & 07777) != S_IRUSR) {
    return replaced();
  }
  const auto dir = path_.parent_path();
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me ||
      (st.st_mode & 07777) != S_IRWXU) {
    return std::unexpected("the update's directory is not private: " + dir.string());
  }
  // Climbs to the root, whose parent is itself, and that ends the loop. A relative path runs down
  // to an empty name instead, where lstat fails, so `path_` must be absolute to pass.
  for (auto ancestor = dir.parent_path();; ancestor = ancestor.parent_path()) {
    if (::lstat(ancestor.c_str(), &st) != 0 || !closed_to_others(st, me)) {
      return std::unexpected("another user could move the update's directory: " +
                             ancestor.string());
    }
    if (ancestor == ancestor.parent_path()) return {};
  }
}

}  // namespace rurored::updater
