// The application with a script run in its page, for the desktop test:
//   page_test_app SCRIPT_FILE [ARGUMENTS...]
// runs exactly as the application with ARGUMENTS, and runs the body of the asynchronous function
// in SCRIPT_FILE once in the first page that loads; its result goes to standard error as
// "test-script: JSON", and each page's problems as "page-problem: JSON" (record_page_problems).
// RURORED_TEST_PAGE_RELEASE_MS, when set to a number of milliseconds,
// shortens how long the window stays hidden before its page's web process is ended.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app/lib/run.hpp"

namespace {

constexpr std::size_t SCRIPT_LIMIT = 1024 * 1024;

std::string errno_text(const char* path) {
  return std::string(path) + ": " + std::strerror(errno);
}

// The whole content of a regular file of at most SCRIPT_LIMIT bytes; never blocks on a FIFO.
std::expected<std::string, std::string> read_script(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(errno_text(path));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string(path) + ": not a regular file");
  }
  std::string text;
  char buffer[16384];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto failure = errno_text(path);
      ::close(fd);
      return std::unexpected(failure);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > SCRIPT_LIMIT) {
      ::close(fd);
      return std::unexpected(std::string(path) + ": larger than 1 MiB");
    }
  }
  ::close(fd);
  return text;
}

void print_page_problem(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  std::fprintf(stderr, "page-problem: %s\n", json != nullptr ? json : "undefined");
  std::fflush(stderr);
  g_free(json);
}

// The page's policy violations, errors, warnings and unhandled rejections, recorded from the
// start of each load so that the script can report them, and each written to standard error as
// "page-problem: JSON" as it happens, also in pages loaded after the script ran.
void record_page_problems(WebKitWebView* view) {
  static constexpr const char* RECORDER = R"js(
window.__ruroredTestLog = [];
const record = (line) => {
  window.__ruroredTestLog.push(line);
  window.webkit.messageHandlers.testProblem.postMessage(line);
};
document.addEventListener('securitypolicyviolation', (e) =>
  record('csp: ' + e.violatedDirective + ' ' + e.blockedURI));
window.addEventListener('error', (e) => record('error: ' + e.message));
window.addEventListener('unhandledrejection', (e) =>
  record('unhandled rejection: ' + String(e.reason)));
for (const level of ['error', 'warn']) {
  const original = console[level];
  console[level] = (...args) => {
    record(level + ': ' + args.map(String).join(' '));
    original.apply(console, args);
  };
}
)js";
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "testProblem");
  g_signal_connect(content, "script-message-received::testProblem", G_CALLBACK(print_page_problem),
                   nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(RECORDER, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void print_result(GObject* view, GAsyncResult* result, gpointer) {
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                          result, &failure);
  if (value == nullptr) {
    std::fprintf(stderr, "test-script-error: %s\n",
                 failure != nullptr ? failure->message : "unknown error");
    if (failure != nullptr) g_error_free(failure);
    std::fflush(stderr);
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  std::fprintf(stderr, "test-script: %s\n", json != nullptr ? json : "undefined");
  std::fflush(stderr);
  g_free(json);
  g_object_unref(value);
}

// The script, run once in the first page that finishes loading in any window.
std::string page_script;
bool script_ran = false;

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || script_ran) return;
  script_ran = true;
  webkit_web_view_call_async_javascript_function(view, page_script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, print_result, nullptr);
}

void on_view_made(WebKitWebView* view) {
  record_page_problems(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: page_test_app SCRIPT_FILE [ARGUMENTS...]\n");
    return 2;
  }
  auto script = read_script(argv[1]);
  if (!script) {
    std::fprintf(stderr, "page_test_app: %s\n", script.error().c_str());
    return 2;
  }
  // The application sees its own command line without the script's file.
  std::vector<std::string> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  page_script = std::move(*script);
  const char* release = std::getenv("RURORED_TEST_PAGE_RELEASE_MS");
  rurored::app::run(std::move(args), [release](rurored::shell::gtk::AppOptions& options) {
    options.view_made = on_view_made;
    if (release != nullptr) {
      options.page_release_delay = std::chrono::milliseconds(std::strtoul(release, nullptr, 10));
    }
  });
}
