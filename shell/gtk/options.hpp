#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command_router.hpp"

// As WebKit declares it, so that users of the options need not include WebKit.
typedef struct _WebKitWebView WebKitWebView;

namespace rurored::shell::gtk {

// The page's own origin: a custom scheme served from the packaged assets.
inline constexpr std::string_view PAGE_SCHEME = "rurored";
inline constexpr std::string_view PAGE_ORIGIN = "rurored://localhost";

// One declared window.
struct WindowDeclaration {
  std::string label;
  std::string title;
  std::string url = "index.html";  // a path inside the packaged page
  int width = 800;
  int height = 600;
  bool resizable = true;
  bool visible = true;
  bool skip_taskbar = false;
  std::array<std::uint8_t, 4> background{255, 255, 255, 255};  // RGBA
};

// Raw RGBA pixels, rows from the top without padding; referred to, not copied, until use.
struct Icon {
  std::span<const std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// The answer to one request for the page's origin.
struct PageAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> csp;  // the Content-Security-Policy header, on documents
};

// Everything the application is built from.
struct AppOptions {
  std::string name;
  std::string version;
  std::string identifier;
  std::vector<WindowDeclaration> windows;
  nlohmann::json plugins = nlohmann::json::object();
  std::vector<std::string> argv;  // the whole command line, the program first
  Icon icon;
  // Answers a request for the page's origin; called on runtime threads, several at once.
  std::function<PageAnswer(std::string_view uri)> serve;
  // Which page may call which command; none grants nothing.
  std::shared_ptr<const Authority> authority;
  // Called with each window's webview when it is made, before its page loads; the test program
  // runs its script in the page through it. The application sets none.
  std::function<void(WebKitWebView*)> view_made;
  // How long a window stays hidden before its page's web process is ended, giving its memory
  // back; the page loads afresh with the next show. Only the test program shortens it.
  std::chrono::milliseconds page_release_delay = std::chrono::minutes(2);
};

}  // namespace rurored::shell::gtk
