// Replacing a file whole: a reader finds the old content or the new, and a failure leaves neither a
// temporary file nor a changed target behind.
#include "base/file_replace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace rurored::files {
namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "file-replace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  // Every name in the directory but `keep`: leftovers of a replacement.
  std::vector<std::string> others(const std::string& keep) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

TEST_F(FileReplace, WritesANewFilePrivateByDefault) {
  ASSERT_TRUE(replace_file(dir_ / "record.json", std::string_view("{\"a\":1}")));
  EXPECT_EQ(content(dir_ / "record.json"), "{\"a\":1}");
  EXPECT_EQ(mode_of(dir_ / "record.json"), 0600u);
  EXPECT_TRUE(others("record.json").empty());
}

TEST_F(FileReplace, ReplacesTheWholeContentWithTheModeGiven) {
  std::ofstream(dir_ / "entry.desktop") << "a much longer old content than the new one";
  ASSERT_TRUE(replace_file(dir_ / "entry.desktop", std::string_view("new"), 0644));
  EXPECT_EQ(content(dir_ / "entry.desktop"), "new");
  EXPECT_EQ(mode_of(dir_ / "entry.desktop"), 0644u);
  EXPECT_TRUE(others("entry.desktop").empty());
}

TEST_F(FileReplace, EmptyBytesMakeAnEmptyFile) {
  const std::vector<std::uint8_t> none;
  ASSERT_TRUE(replace_file(dir_ / "empty", none));
  EXPECT_EQ(content(dir_ / "empty"), "");
}

TEST_F(FileReplace, AMissingDirectoryFailsAtCreation) {
  auto replaced = replace_file(dir_ / "absent" / "file", std::string_view("x"));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().step, ReplaceFailure::Step::create);
  EXPECT_EQ(replaced.error().error, ENOENT);
}

TEST_F(FileReplace, ATargetThatCannotBeReplacedStaysAndNoTemporaryRemains) {
  // A directory with something in it cannot be renamed over.
  fs::create_directory(dir_ / "target");
  std::ofstream(dir_ / "target" / "inside") << "kept";
  auto replaced = replace_file(dir_ / "target", std::string_view("x"));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().step, ReplaceFailure::Step::rename);
  EXPECT_EQ(content(dir_ / "target" / "inside"), "kept");
  EXPECT_TRUE(others("target").empty());
}

// The AppImage is written through the descriptor and checked before it takes the old one's place.
TEST_F(FileReplace, AFillWritesThroughTheDescriptorAndMayRefuse) {
  const auto target = dir_ / "program";
  std::ofstream(target) << "old";
  const auto fill_with = [](std::string_view bytes, bool accept) {
    return [bytes, accept](int fd) {
      if (!write_all(
              fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
        return false;
      }
      char first = 0;
      // What was written reads back through the same descriptor.
      return ::pread(fd, &first, 1, 0) == 1 && first == bytes.front() && accept;
    };
  };
  auto refused = replace_file_with(target, fill_with("new", false), 0700);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().step, ReplaceFailure::Step::write);
  EXPECT_EQ(content(target), "old");
  EXPECT_TRUE(others("program").empty());

  ASSERT_TRUE(replace_file_with(target, fill_with("new", true), 0700));
  EXPECT_EQ(content(target), "new");
  EXPECT_EQ(mode_of(target), 0700u);
  EXPECT_TRUE(others("program").empty());
}

}  // namespace
}  // namespace rurored::files
