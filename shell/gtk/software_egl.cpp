#include "shell/gtk/software_egl.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rurored::shell::gtk {
namespace {

constexpr const char* EGL_LIBRARY = "libEGL.so.1";
// The loader's own variables: a list of driver files, or of folders to find them in.
constexpr const char* DRIVER_FILES = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* DRIVER_DIRS = "__EGL_VENDOR_LIBRARY_DIRS";
constexpr int EGL_EXTENSIONS = 0x3055;
using QueryString = const char* (*)(void* display, int name);

bool only_thread() {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) return false;
  int count = 0;
  for (std::filesystem::directory_iterator end; !error && tasks != end; tasks.increment(error)) {
    ++count;
  }
  return !error && count == 1;
}

}  // namespace

bool has_render_node() {
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/dev/dri", error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void keep_software_egl_out() {
  if (std::getenv(DRIVER_FILES) != nullptr || std::getenv(DRIVER_DIRS) != nullptr) return;
  if (has_render_node() || !only_thread()) return;
  // An empty list: the loader reads it once, with the first call into it, and keeps its answer.
  ::setenv(DRIVER_FILES, "", 1);
  // Kept loaded for the life of the process: loaded afresh, it would read the drivers again.
  void* library = ::dlopen(EGL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) {
    if (auto query = reinterpret_cast<QueryString>(::dlsym(library, "eglQueryString"))) {
      (void)query(nullptr, EGL_EXTENSIONS);
    }
  }
  ::unsetenv(DRIVER_FILES);
}

}  // namespace rurored::shell::gtk
