/*
 * Turns in-memory RGBA images into numbered PNG files in one per-user directory and keeps their
 * paths in image order, so that an index into the images is also an index into the paths. The
 * directory is chosen and checked before anything is written; then each image is encoded in memory
 * and handed to the file replacer. The first failure ends the run and comes back as text.
 */
#include "shell/tray/image_files.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/file_replace.hpp"

namespace rurored::shell::tray {
namespace {

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The directory for `name`: under XDG_RUNTIME_DIR (the user's own) when set, else in the shared
// temporary directory with the user id in the name.
std::filesystem::path directory_for(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls through to the temporary directory, so the result does
  // not hang on the working directory.
  if (runtime != nullptr && runtime[0] == '/') {
    return std::filesystem::path(runtime) / (std::string(name) + "-tray");
  }
  std::error_code ignored;
  auto temp = std::filesystem::temp_directory_path(ignored);
  if (ignored) temp = "/tmp";
  return temp / (std::string(name) + "-tray-" + std::to_string(::getuid()));
}

// Makes `directory` or takes the one there when it is a real directory of this user's that
// nobody else can write to; anything else (a link, a file, another user's) is refused.
std::expected<void, std::string> private_directory(const std::filesystem::path& directory) {
  // EEXIST is let through: whatever already has the name is judged by the checks below.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(errno_text(directory.string()));
  }
  struct stat st {};
  // lstat looks at the name itself, so a link to a directory fails S_ISDIR instead of passing as
  // its target.
  if (::lstat(directory.c_str(), &st) != 0) return std::unexpected(errno_text(directory.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return std::unexpected(directory.string() + ": not a directory of this user's");
  }
  // Only group and other bits count: 0755 leaves 0055 and is tightened to 0700, while 0700 needs
  // no call.
  if ((st.st_mode & 0077) != 0 && ::chmod(directory.c_str(), 0700) != 0) {
    return std::unexpected(errno_text(directory.string()));
  }
  return {};
}

std::expected<void, std::string> write_whole(const std::filesystem::path& target,
                                             const std::vector<unsigned char>& bytes) {
  if (auto replaced = files::replace_file(target, bytes); !replaced) {
    // errno_text reads errno, so the code carried by the error is put there first.
    errno = replaced.error().error;
    return std::unexpected(errno_text(target.string()));
  }
  return {};
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> encode_png(const RgbaImage& image) {
  // libpng reads by width and height alone, so a short buffer would be read past its end. A 16 by
  // 16 image must hold exactly 1024 bytes.
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("image size does not match its bytes"));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A macro that takes `png` and `size` by name; it encodes once without storing, to learn the
  // length.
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
    std::span<const RgbaImage> images, std::string_view name) {
  auto directory = directory_for(name);
  if (auto made = private_directory(directory); !made) return std::unexpected(made.error());
  std::unique_ptr<ImageFiles> files(new ImageFiles(std::move(directory)));
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto bytes = encode_png(images[i]);
    if (!bytes) return std::unexpected("tray image: " + bytes.error());
    auto target = files->directory_ / ("icon-" + std::to_string(i) + ".png");
    auto written = write_whole(target, *bytes);
    if (!written) return std::unexpected(written.error());
    // Pushed in loop order, which keeps paths_[i] the file of images[i].
    files->paths_.push_back(std::move(target));
  }
  return files;
}

}  // namespace rurored::shell::tray
