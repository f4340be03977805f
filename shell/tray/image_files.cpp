#include "shell/tray/image_files.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace rurored::shell::tray {
namespace {

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::filesystem::path base_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  std::error_code ignored;
  auto temp = std::filesystem::temp_directory_path(ignored);
  return ignored ? std::filesystem::path("/tmp") : temp;
}

std::expected<void, std::string> write_whole(const std::filesystem::path& target,
                                             const std::vector<unsigned char>& bytes) {
  auto temporary = target;
  temporary += ".part";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text(temporary.string()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto error = errno_text(temporary.string());
      ::close(fd);
      ::unlink(temporary.c_str());
      return std::unexpected(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
    auto error = errno_text(target.string());
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  return {};
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> encode_png(const Image& image) {
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("image size does not match its bytes"));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr)) {
    std::string error = png.message;
    png_image_free(&png);
    return std::unexpected(error);
  }
  std::vector<unsigned char> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    std::string error = png.message;
    png_image_free(&png);
    return std::unexpected(error);
  }
  out.resize(size);
  return out;
}

std::expected<std::unique_ptr<ImageFiles>, std::string> ImageFiles::write(
    std::span<const Image> images) {
  // A fresh directory of our own: nobody else can have placed or linked anything in it.
  std::string pattern = (base_directory() / "rurored-tray-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(errno_text(pattern));
  std::unique_ptr<ImageFiles> files(new ImageFiles(pattern));
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto bytes = encode_png(images[i]);
    if (!bytes) return std::unexpected("tray image: " + bytes.error());
    auto target = files->directory_ / ("icon-" + std::to_string(i) + ".png");
    auto written = write_whole(target, *bytes);
    if (!written) return std::unexpected(written.error());
    files->paths_.push_back(std::move(target));
  }
  return files;
}

ImageFiles::~ImageFiles() {
  for (const auto& file : paths_) ::unlink(file.c_str());
  ::rmdir(directory_.c_str());
}

}  // namespace rurored::shell::tray
