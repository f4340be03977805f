// Keeping the software EGL driver out of the program's own process, each case in a child process
// of its own, forked with one thread, as the program is when it starts.
#include "shell/gtk/software_egl.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/sanitized.hpp"

namespace rurored::shell::gtk {
namespace {

constexpr const char* DRIVER_FILES = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* DRIVER_DIRS = "__EGL_VENDOR_LIBRARY_DIRS";
constexpr int EGL_EXTENSIONS = 0x3055;

bool loaded(const char* library) {
  void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

// Runs `check` in a forked child; answers what it found wrong, empty when nothing.
std::string in_child(const std::function<std::string()>& check) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_ends[0]);
    const std::string wrong = check();
    (void)!::write(pipe_ends[1], wrong.data(), wrong.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string wrong;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    wrong.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) wrong += " (the child failed)";
  return wrong;
}

TEST(SoftwareEgl, TheLoaderSettlesOnNoDriverAndTheEnvironmentStaysAsItWas) {
  if (has_render_node()) GTEST_SKIP() << "a GPU render node: the driver is left to WebKit";
  const std::string wrong = in_child([] {
    ::unsetenv(DRIVER_FILES);
    ::unsetenv(DRIVER_DIRS);
    keep_software_egl_out();
    if (std::getenv(DRIVER_FILES) != nullptr) return std::string("the list stayed set");
    if (!loaded("libEGL.so.1")) return std::string("the loader was not loaded");
    // With the environment as it was, a later caller (WebKit) still finds no driver.
    using QueryString = const char* (*)(void*, int);
    void* library = ::dlopen("libEGL.so.1", RTLD_LAZY);
    auto query = reinterpret_cast<QueryString>(::dlsym(library, "eglQueryString"));
    (void)query(nullptr, EGL_EXTENSIONS);
    if (loaded("libEGL_mesa.so.0")) return std::string("Mesa's driver was loaded");
    return std::string();
  });
  EXPECT_EQ(wrong, "");
}

struct Untouched {
  const char* name;
  const char* files;  // the user's own lists, null for none
  const char* dirs;
  bool other_thread;
};

const Untouched kUntouched[] = {
    // Another thread could be reading the environment while it changed.
    {.name = "another_thread", .files = nullptr, .dirs = nullptr, .other_thread = true},
    // A list the user chose is theirs to keep.
    {.name = "user_files", .files = "/nowhere/vendor.json", .dirs = nullptr, .other_thread = false},
    {.name = "user_dirs",
     .files = nullptr,
     .dirs = "/usr/share/glvnd/egl_vendor.d",
     .other_thread = false},
};

class SoftwareEglUntouched : public testing::TestWithParam<Untouched> {};

TEST_P(SoftwareEglUntouched, LoadsNothingAndLeavesTheEnvironment) {
  const Untouched& c = GetParam();
  if (c.other_thread && testing_support::kThreadSanitized) {
    GTEST_SKIP() << "ThreadSanitizer starts no thread in a child forked from threads";
  }
  const std::string wrong = in_child([&c] {
    for (auto [name, value] : {std::pair{DRIVER_FILES, c.files}, std::pair{DRIVER_DIRS, c.dirs}}) {
      if (value != nullptr)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
    int wake[2];
    if (::pipe(wake) != 0) return std::string("no pipe");
    std::thread other;
    if (c.other_thread)
      other = std::thread([fd = wake[0]] {
        char byte;
        (void)!::read(fd, &byte, 1);
      });
    keep_software_egl_out();
    std::string found;
    if (loaded("libEGL.so.1")) found += "the loader was loaded; ";
    for (auto [name, value] : {std::pair{DRIVER_FILES, c.files}, std::pair{DRIVER_DIRS, c.dirs}}) {
      const char* now = std::getenv(name);
      if ((now == nullptr) != (value == nullptr) || (now != nullptr && std::string(now) != value)) {
        found += std::string(name) + " changed; ";
      }
    }
    (void)!::write(wake[1], "x", 1);
    if (other.joinable()) other.join();
    return found;
  });
  EXPECT_EQ(wrong, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SoftwareEglUntouched, testing::ValuesIn(kUntouched),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored::shell::gtk
