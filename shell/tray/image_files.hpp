#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgba_image.hpp"

namespace rurored::shell::tray {

// Images written as PNG files into a private directory of the user's (mode 0700, under
// XDG_RUNTIME_DIR when set, else the temporary directory with the user id in its name): tray
// hosts read icons by path. The directory's name is fixed, so every start reuses it and a
// process that ends without cleaning up leaves nothing new behind; one that is not a directory
// of ours, or is a link, is refused. Each file appears whole: written under a temporary name
// and renamed over the last start's.
class ImageFiles {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<ImageFiles>, std::string> write(
      std::span<const RgbaImage> images, std::string_view name);
  ImageFiles(const ImageFiles&) = delete;
  ImageFiles& operator=(const ImageFiles&) = delete;

  [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }
  [[nodiscard]] const std::filesystem::path& path(std::size_t index) const {
    return paths_.at(index);
  }
  [[nodiscard]] std::size_t size() const { return paths_.size(); }

 private:
  explicit ImageFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

  std::filesystem::path directory_;
  std::vector<std::filesystem::path> paths_;
};

// The PNG encoding of an image.
[[nodiscard]] std::expected<std::vector<unsigned char>, std::string> encode_png(
    const RgbaImage& image);

}  // namespace rurored::shell::tray
