#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/tray/image.hpp"

namespace rurored::shell::tray {

// Images written once as PNG files into a fresh private directory (mode 0700, under
// XDG_RUNTIME_DIR when set): tray hosts read icons by path. Each file appears whole, written
// under a temporary name and renamed. The files and the directory go with the object.
class ImageFiles {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<ImageFiles>, std::string> write(
      std::span<const Image> images);
  ~ImageFiles();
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
[[nodiscard]] std::expected<std::vector<unsigned char>, std::string> encode_png(const Image& image);

}  // namespace rurored::shell::tray
