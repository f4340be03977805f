#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/event_hub.hpp"
#include "shell/gtk/options.hpp"

namespace rurored::shell::gtk {

class Application;

// The style rule that paints a window in `color` before its page does.
[[nodiscard]] std::string window_background_css(const Rgba& color);

// One declared window with its webview. Created hidden; its webview is made and its page loads
// when it is first shown, so a hidden start costs no WebKit processes. Once hidden for
// `release_delay`, its page's web process is ended and its webview goes; the next show makes a
// new one whose page loads afresh.
// The page never leaves our own origin: other navigations are refused (web links go to the
// desktop's URL handler), new windows are refused, and dropped files or links do not navigate.
// Main thread only.
class WebWindow {
 public:
  // `view_made`, `release_delay`: AppOptions::view_made, page_release_delay.
  WebWindow(Application& app, const WindowConfig& config, const RgbaImage& icon,
            std::function<void(WebKitWebView*)> view_made, std::chrono::milliseconds release_delay);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  ~WebWindow();

  [[nodiscard]] const std::string& label() const { return config_.label; }
  // The webview; none before the first page, nor once the page has been let go.
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  [[nodiscard]] EventHub& events() { return events_; }

  void show();
  void hide();
  void unminimize();
  void focus();
  void set_skip_taskbar(bool skip);
  [[nodiscard]] bool visible() const;
  [[nodiscard]] bool focused() const;

  // Runs a script in the page; its result is not awaited.
  void run_script(const std::string& script);
  // Delivers an event to the page's bridge, its payload handed over as text; not awaited.
  void dispatch(const Dispatch& delivery);
  // Whether the webview shows a page of our own origin.
  [[nodiscard]] bool shows_own_page() const;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_release_due(gpointer self);

  void create_view();
  void load_page();
  void refuse_navigation(WebKitNavigationAction* action, bool new_window);
  void cancel_release();
  void release_page();
  void destroy_view();

  Application& app_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;                  // owned by the toolkit's list of toplevels
  WebKitWebView* view_ = nullptr;                // owned by window_; made by the first page
  WebKitUserContentManager* content_ = nullptr;  // owned by view_
  EventHub events_;
  bool loaded_ = false;
  std::function<void(WebKitWebView*)> view_made_;
  std::chrono::milliseconds release_delay_;
  guint release_timer_ = 0;  // the pending end of the hidden page's web process
};

}  // namespace rurored::shell::gtk
