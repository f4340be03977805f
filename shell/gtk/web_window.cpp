#include "shell/gtk/web_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/utf8.hpp"
#include "base/web_url.hpp"
#include "shell/gtk/application.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/page_web.hpp"
#include "shell/gtk/webkit_library.hpp"
#include "shell/ipc_request.hpp"
#include "shell/page_scripts.hpp"

namespace rurored::shell::gtk {
namespace {

bool is_own_uri(std::string_view uri) {
  return uri == PAGE_ORIGIN || (uri.starts_with(PAGE_ORIGIN) && uri.size() > PAGE_ORIGIN.size() &&
                                uri[PAGE_ORIGIN.size()] == '/');
}

// Before the page paints: the declared colour, white without one.
Rgba background_of(const WindowConfig& config) {
  return config.background_color.value_or(Rgba{.red = 255, .green = 255, .blue = 255});
}

GdkRGBA rgba_of(const Rgba& c) {
  return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

int pixels(double logical) {
  return static_cast<int>(std::lround(logical));
}

void set_window_background(GtkWidget* window, const Rgba& c) {
  const std::string css = window_background_css(c);
  Object<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_window_icon(GtkWindow* window, const RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  Object<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf.get());
}

// A result for the script-message fallback, which only a page without the `ipc:` scheme uses:
// JSON text is read back so that the settle script writes it like any value.
nlohmann::json settled_value(Value value) {
  if (auto* json = std::get_if<nlohmann::json>(&value)) return std::move(*json);
  auto parsed = nlohmann::json::parse(*std::get<JsonText>(value).text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

}  // namespace

std::string window_background_css(const Rgba& c) {
  // The alpha in thousandths, rounded, written with a point by hand: "%f" follows the C locale,
  // which GTK sets to the user's, and a decimal comma makes the rule invalid CSS.
  const unsigned thousandths = (unsigned{c.alpha} * 1000 + 127) / 255;
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u, %u, %u, %u.%03u); }",
                unsigned{c.red}, unsigned{c.green}, unsigned{c.blue}, thousandths / 1000,
                thousandths % 1000);
  return css;
}

WebWindow::WebWindow(Application& app, const WindowConfig& config, const RgbaImage& icon,
                     std::function<void(WebKitWebView*)> view_made,
                     std::chrono::milliseconds release_delay)
    : app_(app),
      config_(config),
      events_(EVENT_QUEUE_LIMIT, &app.event_listeners()),
      view_made_(std::move(view_made)),
      release_delay_(release_delay) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config_.title.c_str());
  gtk_window_set_default_size(window, pixels(config_.width), pixels(config_.height));
  gtk_window_set_resizable(window, config_.resizable);
  gtk_window_set_skip_taskbar_hint(window, config_.skip_taskbar);
  set_window_background(window_, background_of(config_));
  set_window_icon(window, icon);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  if (config_.visible) show();
}

WebWindow::~WebWindow() {
  cancel_release();
  g_signal_handlers_disconnect_by_data(window_, this);
  if (view_ != nullptr) destroy_view();
  gtk_widget_destroy(window_);
}

void WebWindow::create_view() {
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content_, "ipc");
  g_signal_connect(content_, "script-message-received::ipc", G_CALLBACK(on_script_message), this);

  Object<WebKitSettings> settings = new_page_settings();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                       "user-content-manager", content_, "settings", settings.get(),
                                       nullptr));
  g_object_unref(content_);  // the view holds it from here on
  const GdkRGBA background = rgba_of(background_of(config_));
  webkit_web_view_set_background_color(view_, &background);
  gtk_widget_set_size_request(GTK_WIDGET(view_), pixels(config_.width), pixels(config_.height));
  // Nothing dropped on the page navigates it.
  gtk_drag_dest_unset(GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (view_made_) view_made_(view_);
}

void WebWindow::load_page() {
  // The view, and with it WebKit's library, the web context and its processes, is made with the
  // first page.
  if (view_ == nullptr) {
    if (auto loaded = load_webkit(); !loaded) {
      app_.log_line("webview: " + loaded.error());
      return;
    }
    create_view();
  }
  loaded_ = true;
  events_.load_requested();
  std::string_view path = config_.url;
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::string uri = std::string(PAGE_ORIGIN) + "/" + std::string(path);
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebWindow::show() {
  cancel_release();
  // The page loads when it is first needed, so a hidden start costs no page.
  if (!loaded_) load_page();
  gtk_widget_show(window_);
}

void WebWindow::hide() {
  gtk_widget_hide(window_);
  if (!loaded_ || release_timer_ != 0) return;
  const auto ms = std::max<std::chrono::milliseconds::rep>(release_delay_.count(), 0);
  release_timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT,
                                      static_cast<guint>(std::min<decltype(ms)>(ms, G_MAXUINT)),
                                      on_release_due, this, nullptr);
}

void WebWindow::cancel_release() {
  if (release_timer_ == 0) return;
  g_source_remove(release_timer_);
  release_timer_ = 0;
}

gboolean WebWindow::on_release_due(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->release_timer_ = 0;
  if (!window->visible()) window->release_page();
  return G_SOURCE_REMOVE;
}

void WebWindow::release_page() {
  if (!loaded_ || view_ == nullptr) return;
  // The next show makes a new view whose page asks for the current state as after a hidden
  // start. The view goes with its page so that, once no window has one, the web context and
  // with it the network process can end too.
  loaded_ = false;
  events_.page_ended();
  webkit_web_view_terminate_web_process(view_);
  destroy_view();
  app_.page_released();
}

void WebWindow::destroy_view() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  gtk_widget_destroy(GTK_WIDGET(view_));
  view_ = nullptr;
  content_ = nullptr;
}

void WebWindow::unminimize() {
  gtk_window_deiconify(GTK_WINDOW(window_));
}

void WebWindow::focus() {
  cancel_release();
  if (!loaded_) load_page();
  gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
}

void WebWindow::set_skip_taskbar(bool skip) {
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip);
}

bool WebWindow::visible() const {
  return gtk_widget_get_visible(window_);
}

bool WebWindow::focused() const {
  return gtk_window_is_active(GTK_WINDOW(window_));
}

void WebWindow::run_script(const std::string& script) {
  if (view_ == nullptr) return;  // no page yet
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void WebWindow::dispatch(const Dispatch& delivery) {
  if (view_ == nullptr) return;  // no page yet
  // Where the page holds the text this one is made from, only the difference goes: converting a
  // text of megabytes into a script value would hold up this thread.
  const auto [text, runs] = dispatch_texts(delivery);
  // A GVariant string is UTF-8 without NUL; a payload that is not would be cut or refused. A
  // fetched text is checked by the page as it reads it.
  if (!g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    app_.log_line("emit: the payload of " + delivery.event + " is not UTF-8 text");
    events_.forget(delivery.event);
    return;
  }
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  // Ids as numbers of the page's own kind, exact up to 2^53.
  g_variant_builder_add(&args, "{sv}", "handler",
                        g_variant_new_double(static_cast<double>(delivery.handler)));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(delivery.event.c_str()));
  g_variant_builder_add(&args, "{sv}", "id",
                        g_variant_new_double(static_cast<double>(delivery.event_id)));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
  g_variant_builder_add(&args, "{sv}", "runs", g_variant_new_string(runs.c_str()));
  g_variant_builder_add(&args, "{sv}", "text",
                        g_variant_new_double(static_cast<double>(delivery.text_id)));
  webkit_web_view_call_async_javascript_function(
      view_, DISPATCH_FUNCTION.data(), static_cast<gssize>(DISPATCH_FUNCTION.size()),
      g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool WebWindow::shows_own_page() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_own_uri(uri);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // A close that is not refused still only hides: windows live as long as the application.
  if (!window->app_.close_requested(*window)) window->hide();
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && uri != nullptr && is_own_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  window->refuse_navigation(action, new_window);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebWindow::refuse_navigation(WebKitNavigationAction* action, bool new_window) {
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw != nullptr ? raw : "";
  // A web link the user followed opens in the browser; nothing else leaves the page.
  if (is_web_url(uri) && webkit_navigation_action_is_user_gesture(action)) {
    app_.open_external(uri);
    return;
  }
  app_.log_line(std::string("webview: refused ") +
                (new_window ? "new window for " : "navigation to ") + utf8::lossy(uri));
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // A new page has no subscriptions; the old page's handler ids mean nothing to it.
  if (event == WEBKIT_LOAD_STARTED) window->events_.load_started();
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) {
  return TRUE;  // no reload, back or open-link entries
}

void WebWindow::on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // released; loads with the next show
  static_cast<WebWindow*>(self)->app_.log_line("webview: the web process ended; reloading");
  webkit_web_view_reload(view);
}

void WebWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                  gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  Text text(jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0));
  auto message = decode_ipc_message(text ? std::string_view(text.get()) : std::string_view{});
  if (!message) return;
  Reply reply(
      [&app = window->app_, window, id = message->id](std::expected<Value, std::string> out) {
        const bool ok = out.has_value();
        nlohmann::json answer = ok ? settled_value(std::move(*out)) : nlohmann::json(out.error());
        app.post([window, id, ok, answer = std::move(answer)] {
          window->run_script(settle_script(id, ok, answer));
        });
      });
  if (!message->request) {
    reply.error(std::move(message->request.error()));
    return;
  }
  Caller caller{.local = window->shows_own_page(), .window = window->label()};
  window->app_.route_command(*window,
                             Invocation{.name = std::move(message->request->command),
                                        .args = std::move(message->request->args),
                                        .reply = std::move(reply)},
                             caller);
}

}  // namespace rurored::shell::gtk
