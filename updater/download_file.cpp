#include "updater/download_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rurored::updater {
namespace {

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Whether no user but root and us can add, remove or rename entries of the directory `st`.
bool closed_to_others(const struct stat& st, uid_t me) {
  if (!S_ISDIR(st.st_mode) || (st.st_uid != 0 && st.st_uid != me)) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

}  // namespace

std::expected<DownloadFile, std::string> DownloadFile::create(std::filesystem::path path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text("could not create " + path.string()));
  return DownloadFile(std::move(path), fd);
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

DownloadFile::~DownloadFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool DownloadFile::write(std::span<const unsigned char> piece) const {
  return write_all(fd_, piece);
}

std::expected<MappedFile, std::string> DownloadFile::map() const {
  if (::fchmod(fd_, S_IRUSR) != 0) return std::unexpected(errno_text("protect download"));
  return MappedFile::of(fd_);
}

std::expected<void, std::string> DownloadFile::check_in_place() const {
  const auto replaced = [&] {
    return std::unexpected("the downloaded update was changed or moved: " + path_.string());
  };
  struct stat held {};
  struct stat named {};
  if (::fstat(fd_, &held) != 0 || ::lstat(path_.c_str(), &named) != 0) return replaced();
  const uid_t me = ::geteuid();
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
  for (auto ancestor = dir.parent_path();; ancestor = ancestor.parent_path()) {
    if (::lstat(ancestor.c_str(), &st) != 0 || !closed_to_others(st, me)) {
      return std::unexpected("another user could move the update's directory: " +
                             ancestor.string());
    }
    if (ancestor == ancestor.parent_path()) return {};
  }
}

}  // namespace rurored::updater
