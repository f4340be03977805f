/*
 * Gives the autostart tests a directory tree of their own, simple reads and writes inside it, and
 * a stand-alone set of environment variables. A test places entry files under the temporary
 * directory, passes the made-up environment to the code it exercises, and then compares file
 * contents and directory listings. The tree lasts as long as the object that made it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/autostart/xdg.hpp"

namespace autostart_testing {

namespace fs = std::filesystem;

// A fresh temporary directory for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "rurored-autostart-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a directory, temporary files included.
inline std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code error;
  // With an error_code, a directory that cannot be opened gives the end iterator, so a missing
  // directory yields an empty set.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// An environment made of a table and an executable path.
struct FakeEnvironment {
  std::map<std::string, std::string> variables;
  std::optional<fs::path> executable = fs::path("/usr/bin/vevodivo-rurored");

  [[nodiscard]] rurored::autostart::xdg::Environment get() const {
    // Both lambdas capture copies, so the result stays usable after a temporary FakeEnvironment is
    // gone.
    return {
        .variable = [vars = variables](const char* name) -> std::optional<std::string> {
          auto it = vars.find(name);
          if (it == vars.end()) return std::nullopt;
          return it->second;
        },
        .executable = [exe = executable] { return exe; },
    };
  }
};

}  // namespace autostart_testing
