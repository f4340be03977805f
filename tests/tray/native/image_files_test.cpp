/*
 * Checks how tray images reach the disk as PNG files in a directory named after the caller,
 * "<name>-tray", below the runtime directory. The fixture points the environment at a fresh
 * temporary directory before each test, so the writer's results can be inspected through the file
 * system. The tests cover a second start over leftovers of the first, a directory place already
 * taken by something else, and pixel data of the wrong length.
 */
#include "shell/tray/image_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace rurored::shell::tray {
namespace {

namespace fs = std::filesystem;

// A runtime directory of the test's own, set as XDG_RUNTIME_DIR for the test's length.
class ImageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable string; afterwards
    // it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "image-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer getenv returned. An empty optional
    // records that the variable was unset, which differs from set but empty.
    if (old != nullptr) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(runtime_);
  }

  static std::vector<RgbaImage> images() {
    // Four bytes a pixel: 2 x 1 x 4 = 8 here, 4 for the single pixel below.
    RgbaImage red{.width = 2, .height = 1, .rgba = {255, 0, 0, 255, 255, 0, 0, 128}};
    RgbaImage clear{.width = 1, .height = 1, .rgba = {0, 0, 0, 0}};
    return {red, clear};
  }

  fs::path runtime_;
  std::optional<std::string> saved_;
};

TEST_F(ImageFilesTest, EveryStartReusesOnePrivateDirectory) {
  auto first = ImageFiles::write(images(), "tray-test");
  ASSERT_TRUE(first) << first.error();
  const fs::path directory = runtime_ / "tray-test-tray";
  EXPECT_EQ((*first)->directory(), directory);
  ASSERT_EQ((*first)->size(), 2u);
  EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  first->reset();  // a process that ends leaves its files for the next start

  // A directory left with looser rights is taken back to the owner's alone.
  fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  auto second = ImageFiles::write(images(), "tray-test");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++entries;
  EXPECT_EQ(entries, 2u) << "only the images, no temporary names left";
  for (std::size_t i = 0; i < 2; ++i) {
    std::FILE* file = std::fopen((*second)->path(i).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char magic[8] = {};
    EXPECT_EQ(std::fread(magic, 1, 8, file), 8u);
    std::fclose(file);
    // A PNG signature starts with a non-text byte; the letters are bytes 1 to 3.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(magic + 1), 3), "PNG");
  }
}

TEST_F(ImageFilesTest, RefusesWhatIsNotItsOwnDirectory) {
  // A link to somewhere else and a plain file in the directory's place.
  const fs::path elsewhere = runtime_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, runtime_ / "linked-tray");
  auto linked = ImageFiles::write(images(), "linked");
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().find("not a directory of this user's"), std::string::npos);
  // The error alone would not show that nothing was written through the link.
  EXPECT_TRUE(fs::is_empty(elsewhere));

  std::FILE* file = std::fopen((runtime_ / "file-tray").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_FALSE(ImageFiles::write(images(), "file"));
}

TEST_F(ImageFilesTest, AnImageWhoseBytesDoNotMatchItsSizeIsAnError) {
  // 2 x 2 pixels need 16 bytes; 3 are given.
  RgbaImage wrong{.width = 2, .height = 2, .rgba = {1, 2, 3}};
  auto files = ImageFiles::write(std::vector<RgbaImage>{wrong}, "wrong");
  ASSERT_FALSE(files);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(files.error().rfind("tray image: ", 0), 0u);
}

}  // namespace
}  // namespace rurored::shell::tray
