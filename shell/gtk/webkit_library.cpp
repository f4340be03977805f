/*
 * Loads the WebKitGTK shared library at run time and defines, under their usual C names, the
 * WebKit, JavaScriptCore and libsoup functions listed below, so callers build against the ordinary
 * headers without linking the libraries. A forwarder's first call goes through symbol() to
 * loaded(), which opens the library on first use, and keeps the address it finds; later calls jump
 * straight through that pointer. The one Loaded record is shared by the forwarders, load_webkit()
 * and release_webkit_code(). load_webkit() belongs before any forwarder, because it returns a load
 * failure as text where a forwarder ends the process.
 */
#include "shell/gtk/webkit_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <webkit2/webkit2.h>

#include "shell/loaded_code.hpp"

namespace rurored::shell::gtk {
namespace {

// The runtime name, with its trailing .0, is found without the development package's symlink. It
// has to stay the same API series as the headers included above, since the forwarders take their
// signatures from those headers and dlsym checks no types.
constexpr const char* LIBRARY = "libwebkit2gtk-4.1.so.0";

// The outcome of the single load attempt. Either handle is set and error is empty, or handle is
// null and error holds the reason.
struct Loaded {
  void* handle = nullptr;
  std::string error;
  shell::LoadedCode before;  // the objects loaded before WebKit
};

// The function-local static makes the first caller do the load while concurrent callers wait for
// it. A failure is kept just like a success, so a later call gets the same error and dlopen is not
// tried again.
const Loaded& loaded() {
  // Never closed: WebKit's types stay registered with GObject for the life of the process.
  static const Loaded library = [] {
    Loaded result;
    // Taken before dlopen, so that WebKit and its dependencies count as new while what the program
    // had already mapped does not. Taken afterwards, the record would include WebKit itself and
    // release_webkit_code() would find nothing of it to drop.
    result.before = shell::LoadedCode::now();
    // RTLD_LOCAL keeps the library's names out of the global scope, so they are reached through
    // this handle. RTLD_LAZY puts off binding the library's own function references until they are
    // first called.
    result.handle = ::dlopen(LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (result.handle == nullptr) {
      // dlerror() clears its message when read and may return null, so it is read once, directly
      // after the failure; the library name stands in when there is no text.
      const char* why = ::dlerror();
      result.error = why != nullptr ? why : LIBRARY;
    }
    return result;
  }();
  return library;
}

// The library's function `name`; the process cannot go on without it.
void* symbol(const char* name) {
  const Loaded& library = loaded();
  // A null handle must not reach dlsym: glibc reads it as RTLD_DEFAULT, a search of the global
  // scope, which could find the forwarder of the same name here and make it call itself. With the
  // real handle, the search covers the library and its dependencies, which is how the jsc_ and
  // soup_ functions are found too.
  void* found = library.handle != nullptr ? ::dlsym(library.handle, name) : nullptr;
  if (found == nullptr) {
    std::fprintf(stderr, "webkit: %s: %s\n", name,
                 library.handle == nullptr ? library.error.c_str() : "no such function");
    // A forwarder has no way to report failure to its caller, and going on would mean calling a
    // null pointer. A function the installed library lacks therefore passes load_webkit() and
    // stops the process only at its first call.
    std::abort();
  }
  return found;
}

}  // namespace

// With no text from dlerror(), for example, the answer is "cannot load WebKitGTK:
// libwebkit2gtk-4.1.so.0".
std::expected<void, std::string> load_webkit() {
  const Loaded& library = loaded();
  if (library.handle == nullptr) return std::unexpected("cannot load WebKitGTK: " + library.error);
  return {};
}

// The library stays open, so the function addresses kept by the forwarders remain valid
// afterwards. loaded() runs here too, so a call made before anything else has loaded WebKit would
// load it first.
void release_webkit_code() {
  const Loaded& library = loaded();
  if (library.handle != nullptr) shell::drop_code_pages_since(library.before);
}

}  // namespace rurored::shell::gtk

// The library's function of the same name, looked up once.
#define RURORED_WEBKIT(name)                                                     \
  ([] {                                                                          \
    static const auto function =                                                 \
        reinterpret_cast<decltype(&::name)>(rurored::shell::gtk::symbol(#name)); \
    return function;                                                             \
  }())

extern "C" {

// On the first call the macro turns the name into the string "jsc_value_to_json" for symbol(), and
// casts the result to the type the header declares. Each use of the macro is a lambda of its own
// with its own static, so no two forwarders share a pointer. The returned string belongs to the
// caller, who frees it with g_free.
char* jsc_value_to_json(JSCValue* value, guint indent) {
  return RURORED_WEBKIT(jsc_value_to_json)(value, indent);
}

void soup_message_headers_append(SoupMessageHeaders* hdrs, const char* name, const char* value) {
  RURORED_WEBKIT(soup_message_headers_append)(hdrs, name, value);
}

// The returned text stays owned by the headers; copy it if it has to outlive them.
const char* soup_message_headers_get_one(SoupMessageHeaders* hdrs, const char* name) {
  return RURORED_WEBKIT(soup_message_headers_get_one)(hdrs, name);
}

SoupMessageHeaders* soup_message_headers_new(SoupMessageHeadersType type) {
  return RURORED_WEBKIT(soup_message_headers_new)(type);
}

// The value is owned by the result, so it must be referenced to be kept beyond it.
JSCValue* webkit_javascript_result_get_js_value(WebKitJavascriptResult* js_result) {
  return RURORED_WEBKIT(webkit_javascript_result_get_js_value)(js_result);
}

WebKitURIRequest* webkit_navigation_action_get_request(WebKitNavigationAction* navigation) {
  return RURORED_WEBKIT(webkit_navigation_action_get_request)(navigation);
}

gboolean webkit_navigation_action_is_user_gesture(WebKitNavigationAction* navigation) {
  return RURORED_WEBKIT(webkit_navigation_action_is_user_gesture)(navigation);
}

WebKitNavigationAction* webkit_navigation_policy_decision_get_navigation_action(
    WebKitNavigationPolicyDecision* decision) {
  return RURORED_WEBKIT(webkit_navigation_policy_decision_get_navigation_action)(decision);
}

// Seldom called by name: the header's cast and type-check macros for this class expand to it, so
// using them needs this definition at link time.
GType webkit_navigation_policy_decision_get_type() {
  return RURORED_WEBKIT(webkit_navigation_policy_decision_get_type)();
}

void webkit_policy_decision_ignore(WebKitPolicyDecision* decision) {
  RURORED_WEBKIT(webkit_policy_decision_ignore)(decision);
}

void webkit_policy_decision_use(WebKitPolicyDecision* decision) {
  RURORED_WEBKIT(webkit_policy_decision_use)(decision);
}

void webkit_security_manager_register_uri_scheme_as_cors_enabled(
    WebKitSecurityManager* security_manager, const gchar* scheme) {
  // The macro yields a function pointer, and the parenthesised line below is the argument list of
  // its call, not a separate statement.
  RURORED_WEBKIT(webkit_security_manager_register_uri_scheme_as_cors_enabled)
  (security_manager, scheme);
}

void webkit_security_manager_register_uri_scheme_as_secure(WebKitSecurityManager* security_manager,
                                                           const gchar* scheme) {
  RURORED_WEBKIT(webkit_security_manager_register_uri_scheme_as_secure)(security_manager, scheme);
}

WebKitSettings* webkit_settings_new() {
  return RURORED_WEBKIT(webkit_settings_new)();
}

void webkit_settings_set_enable_developer_extras(WebKitSettings* settings, gboolean enabled) {
  RURORED_WEBKIT(webkit_settings_set_enable_developer_extras)(settings, enabled);
}

void webkit_settings_set_hardware_acceleration_policy(WebKitSettings* settings,
                                                      WebKitHardwareAccelerationPolicy policy) {
  RURORED_WEBKIT(webkit_settings_set_hardware_acceleration_policy)(settings, policy);
}

void webkit_settings_set_javascript_can_open_windows_automatically(WebKitSettings* settings,
                                                                   gboolean enabled) {
  RURORED_WEBKIT(webkit_settings_set_javascript_can_open_windows_automatically)(settings, enabled);
}

const gchar* webkit_uri_request_get_uri(WebKitURIRequest* request) {
  return RURORED_WEBKIT(webkit_uri_request_get_uri)(request);
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                    WebKitURISchemeResponse* response) {
  RURORED_WEBKIT(webkit_uri_scheme_request_finish_with_response)(request, response);
}

GInputStream* webkit_uri_scheme_request_get_http_body(WebKitURISchemeRequest* request) {
  return RURORED_WEBKIT(webkit_uri_scheme_request_get_http_body)(request);
}

SoupMessageHeaders* webkit_uri_scheme_request_get_http_headers(WebKitURISchemeRequest* request) {
  return RURORED_WEBKIT(webkit_uri_scheme_request_get_http_headers)(request);
}

const gchar* webkit_uri_scheme_request_get_http_method(WebKitURISchemeRequest* request) {
  return RURORED_WEBKIT(webkit_uri_scheme_request_get_http_method)(request);
}

const gchar* webkit_uri_scheme_request_get_uri(WebKitURISchemeRequest* request) {
  return RURORED_WEBKIT(webkit_uri_scheme_request_get_uri)(request);
}

WebKitWebView* webkit_uri_scheme_request_get_web_view(WebKitURISchemeRequest* request) {
  return RURORED_WEBKIT(webkit_uri_scheme_request_get_web_view)(request);
}

WebKitURISchemeResponse* webkit_uri_scheme_response_new(GInputStream* input_stream,
                                                        gint64 stream_length) {
  return RURORED_WEBKIT(webkit_uri_scheme_response_new)(input_stream, stream_length);
}

void webkit_uri_scheme_response_set_content_type(WebKitURISchemeResponse* response,
                                                 const gchar* content_type) {
  RURORED_WEBKIT(webkit_uri_scheme_response_set_content_type)(response, content_type);
}

// The response takes over the caller's reference to the headers, so the caller must not unref them
// afterwards.
void webkit_uri_scheme_response_set_http_headers(WebKitURISchemeResponse* response,
                                                 SoupMessageHeaders* headers) {
  RURORED_WEBKIT(webkit_uri_scheme_response_set_http_headers)(response, headers);
}

void webkit_uri_scheme_response_set_status(WebKitURISchemeResponse* response, guint status_code,
                                           const gchar* reason_phrase) {
  RURORED_WEBKIT(webkit_uri_scheme_response_set_status)(response, status_code, reason_phrase);
}

void webkit_user_content_manager_add_script(WebKitUserContentManager* manager,
                                            WebKitUserScript* script) {
  RURORED_WEBKIT(webkit_user_content_manager_add_script)(manager, script);
}

WebKitUserContentManager* webkit_user_content_manager_new() {
  return RURORED_WEBKIT(webkit_user_content_manager_new)();
}

gboolean webkit_user_content_manager_register_script_message_handler(
    WebKitUserContentManager* manager, const gchar* name) {
  return RURORED_WEBKIT(webkit_user_content_manager_register_script_message_handler)(manager, name);
}

WebKitUserScript* webkit_user_script_new(const gchar* source,
                                         WebKitUserContentInjectedFrames injected_frames,
                                         WebKitUserScriptInjectionTime injection_time,
                                         const gchar* const* allow_list,
                                         const gchar* const* block_list) {
  return RURORED_WEBKIT(webkit_user_script_new)(source, injected_frames, injection_time, allow_list,
                                                block_list);
}

// Adding a script to a content manager takes a reference of its own, so the creator still drops
// the one from webkit_user_script_new().
void webkit_user_script_unref(WebKitUserScript* user_script) {
  RURORED_WEBKIT(webkit_user_script_unref)(user_script);
}

WebKitSecurityManager* webkit_web_context_get_security_manager(WebKitWebContext* context) {
  return RURORED_WEBKIT(webkit_web_context_get_security_manager)(context);
}

WebKitWebContext* webkit_web_context_new_ephemeral() {
  return RURORED_WEBKIT(webkit_web_context_new_ephemeral)();
}

void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                            WebKitURISchemeRequestCallback callback,
                                            gpointer user_data,
                                            GDestroyNotify user_data_destroy_func) {
  RURORED_WEBKIT(webkit_web_context_register_uri_scheme)
  (context, scheme, callback, user_data, user_data_destroy_func);
}

void webkit_web_context_set_cache_model(WebKitWebContext* context, WebKitCacheModel cache_model) {
  RURORED_WEBKIT(webkit_web_context_set_cache_model)(context, cache_model);
}

// The callback gets the outcome by passing its GAsyncResult to the matching _finish function
// below; the two are used as a pair.
void webkit_web_view_call_async_javascript_function(WebKitWebView* web_view, const char* body,
                                                    gssize length, GVariant* arguments,
                                                    const char* world_name, const char* source_uri,
                                                    GCancellable* cancellable,
                                                    GAsyncReadyCallback callback,
                                                    gpointer user_data) {
  RURORED_WEBKIT(webkit_web_view_call_async_javascript_function)
  (web_view, body, length, arguments, world_name, source_uri, cancellable, callback, user_data);
}

JSCValue* webkit_web_view_call_async_javascript_function_finish(WebKitWebView* web_view,
                                                                GAsyncResult* result,
                                                                GError** error) {
  return RURORED_WEBKIT(webkit_web_view_call_async_javascript_function_finish)(web_view, result,
                                                                               error);
}

void webkit_web_view_evaluate_javascript(WebKitWebView* web_view, const char* script, gssize length,
                                         const char* world_name, const char* source_uri,
                                         GCancellable* cancellable, GAsyncReadyCallback callback,
                                         gpointer user_data) {
  RURORED_WEBKIT(webkit_web_view_evaluate_javascript)
  (web_view, script, length, world_name, source_uri, cancellable, callback, user_data);
}

// The cast macro for web views and g_object_new() with the view's type both come through here, so
// creating a view can be what first loads the library.
GType webkit_web_view_get_type() {
  return RURORED_WEBKIT(webkit_web_view_get_type)();
}

const gchar* webkit_web_view_get_uri(WebKitWebView* web_view) {
  return RURORED_WEBKIT(webkit_web_view_get_uri)(web_view);
}

WebKitUserContentManager* webkit_web_view_get_user_content_manager(WebKitWebView* web_view) {
  return RURORED_WEBKIT(webkit_web_view_get_user_content_manager)(web_view);
}

void webkit_web_view_load_uri(WebKitWebView* web_view, const gchar* uri) {
  RURORED_WEBKIT(webkit_web_view_load_uri)(web_view, uri);
}

void webkit_web_view_reload(WebKitWebView* web_view) {
  RURORED_WEBKIT(webkit_web_view_reload)(web_view);
}

void webkit_web_view_set_background_color(WebKitWebView* web_view, const GdkRGBA* rgba) {
  RURORED_WEBKIT(webkit_web_view_set_background_color)(web_view, rgba);
}

// The view object survives this and emits web-process-terminated with a reason that marks the end
// as requested through the API, which lets a handler tell it from a crash.
void webkit_web_view_terminate_web_process(WebKitWebView* web_view) {
  RURORED_WEBKIT(webkit_web_view_terminate_web_process)(web_view);
}

}  // extern "C"
