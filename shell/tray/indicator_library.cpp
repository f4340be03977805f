/*
 * Opens the first appindicator library the system can load and fills a table of function pointers
 * from it, which callers use in place of linked functions. The outcome, table or error text, is
 * settled on the first request and shared by later ones.
 */
#include "shell/tray/indicator_library.hpp"

#include <dlfcn.h>

#include "shell/tray/indicator.hpp"

namespace rurored::shell::tray {
namespace {

template <class F>
bool find(void* handle, const char* symbol, F& out, std::string& missing) {
  out = reinterpret_cast<F>(::dlsym(handle, symbol));
  // Keeps the first name not found, so one check after a run of lookups covers them all.
  if (out == nullptr && missing.empty()) missing = symbol;
  return out != nullptr;
}

std::expected<IndicatorLibrary, std::string> load() {
  std::string failures;
  for (const char* name : INDICATOR_LIBRARIES) {
    // RTLD_NOW makes unresolved symbols fail here, where the next name can still be tried, not at
    // a later call.
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      failures += std::string(failures.empty() ? "" : "; ") + (error ? error : name);
      continue;
    }
    // The first library that loads is the one: the two register the same type names.
    IndicatorLibrary library{};
    library.name = name;
    std::string missing;
    find(handle, "app_indicator_new", library.create, missing);
    find(handle, "app_indicator_set_status", library.set_status, missing);
    find(handle, "app_indicator_set_menu", library.set_menu, missing);
    find(handle, "app_indicator_set_icon_full", library.set_icon_full, missing);
    find(handle, "app_indicator_set_title", library.set_title, missing);
    find(handle, "app_indicator_set_secondary_activate_target",
         library.set_secondary_activate_target, missing);
    if (!missing.empty()) return std::unexpected(std::string(name) + " lacks " + missing);
    return library;
  }
  return std::unexpected("no appindicator library: " + failures);
}

}  // namespace

std::expected<const IndicatorLibrary*, std::string> indicator_library() {
  // A failure is kept too: later calls return the same error without trying again.
  static const std::expected<IndicatorLibrary, std::string> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace rurored::shell::tray
