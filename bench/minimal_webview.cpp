// The least a WebKitGTK program needs to show the application's page: one 360x480 window with a
// web view under the application's own context and settings, the packaged page served from
// memory, and every command answered at once with a fixed snapshot. The window benchmark runs it
// beside the application as its baseline.
//   minimal_webview SNAPSHOT.json
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "app/config/app_config.hpp"
#include "assets/page_assets.hpp"
#include "shell/asset_serving.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/options.hpp"
#include "shell/gtk/page_web.hpp"
#include "shell/ipc_request.hpp"

namespace rurored::bench {
namespace {

using shell::gtk::Object;

// What both scheme handlers work from, passed to them as their data pointer. It lives on the stack
// of run, which stays there until the main loop ends.
struct Page {
  shell::AssetProvider assets{assets::page_tables()};
  std::string policy;
  std::string version;
  nlohmann::json snapshot;
  // The id the next "plugin:event|listen" gets: 1 for the first, 2 for the second, so that no two
  // listeners share one.
  int next_event_id = 1;
};

// Answers a request with a body held in memory and at most one extra header; a null `header` adds
// none, and `value` is then ignored.
void finish(WebKitURISchemeRequest* request, int status, const char* type, const std::string& body,
            const char* header, const std::string& value) {
  // g_bytes_new copies the body, so the caller's string may go away while WebKit is still reading
  // the stream.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  Object<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes; this one is dropped so that they are freed
  // with the stream.
  g_bytes_unref(bytes);
  Object<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (header != nullptr) soup_message_headers_append(headers, header, value.c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* page = static_cast<Page*>(data);
  auto answer =
      shell::serve_asset(page->assets, webkit_uri_scheme_request_get_uri(request), page->policy);
  // The policy header goes out only when serve_asset returned one with the answer.
  finish(request, answer.status, answer.content_type.c_str(), answer.body,
         answer.csp ? "Content-Security-Policy" : nullptr, answer.csp.value_or(""));
}

// Reads the body to its end, blocking. A request without a body has a null stream, skips the loop
// and gives an empty string. A read error ends the loop like the end of the stream does, leaving
// what was read so far.
std::string read_body(WebKitURISchemeRequest* request) {
  Object<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  std::string body;
  char chunk[16384];
  while (stream) {
    gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (got <= 0) break;
    body.append(chunk, static_cast<std::size_t>(got));
  }
  return body;
}

// Commands without a prepared result get JSON null, which still goes out as a success with status
// 200.
nlohmann::json answer_command(Page& page, const std::string& name) {
  if (name == "get_snapshot" || name == "refresh") return page.snapshot;
  if (name == "plugin:event|listen") return page.next_event_id++;
  if (name == "plugin:app|version") return page.version;
  return nullptr;
}

// Decodes the command from the address and body and answers at once. A request that does not
// decode gets status 500 with the error as a JSON string.
void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto* page = static_cast<Page*>(data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // Echoing the caller's origin lets a page from a different origin read the answer; without an
  // Origin header any origin is allowed.
  const std::string allow = origin != nullptr ? origin : "*";
  auto decoded =
      shell::decode_ipc_request(webkit_uri_scheme_request_get_uri(request), read_body(request));
  const bool ok = decoded.has_value();
  const nlohmann::json value =
      ok ? answer_command(*page, decoded->command) : nlohmann::json(decoded.error());
  finish(request, ok ? 200 : 500, "application/json", value.dump(), "Access-Control-Allow-Origin",
         allow);
}

// A file that cannot be opened reads as empty text, which is not valid JSON, so run reports it
// with the same message as a malformed file.
std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns 2 for a wrong argument count or snapshot, 1 when the configuration fails, and 0 once the
// window has been closed.
int run(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_webview SNAPSHOT.json\n");
    return 2;
  }
  Page page;
  // The last argument turns exceptions off: a parse failure comes back as a discarded value,
  // tested next.
  page.snapshot = nlohmann::json::parse(read_file(argv[1]), nullptr, false);
  if (page.snapshot.is_discarded()) {
    std::fprintf(stderr, "minimal_webview: %s is not JSON\n", argv[1]);
    return 2;
  }
  auto config = config::make_config();
  if (!config) {
    std::fprintf(stderr, "minimal_webview: %s\n", config.error().c_str());
    return 1;
  }
  page.policy = config->security.csp;
  page.version = config->version;
  // Relies on the configuration having at least one window; only the first is shown.
  const auto& window_config = config->windows.front();
  gtk_init(nullptr, nullptr);

  Object<WebKitWebContext> context(shell::gtk::new_page_context(serve_page, serve_ipc, &page));
  auto settings = shell::gtk::new_page_settings();
  // The context can be set only while the view is being constructed, hence g_object_new with
  // properties. The new view has a floating reference, which the window takes over in
  // gtk_container_add.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "settings", settings.get(), nullptr));
  if (const auto& c = window_config.background_color) {
    // GdkRGBA takes channels from 0 to 1: 51 becomes 0.2.
    const GdkRGBA background{c->red / 255.0, c->green / 255.0, c->blue / 255.0, c->alpha / 255.0};
    webkit_web_view_set_background_color(view, &background);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), window_config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(window_config.width),
                              static_cast<int>(window_config.height));
  gtk_window_set_resizable(GTK_WINDOW(window), window_config.resizable);
  // Sets the view's minimum size, while the call on the window above gives only its initial size.
  gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(window_config.width),
                              static_cast<int>(window_config.height));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window ends gtk_main, and so the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string uri = std::string(shell::gtk::PAGE_ORIGIN) + "/" + window_config.url;
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace
}  // namespace rurored::bench

int main(int argc, char** argv) {
  return rurored::bench::run(argc, argv);
}
