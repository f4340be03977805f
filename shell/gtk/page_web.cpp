#include "shell/gtk/page_web.hpp"

#include <string>

#include "shell/gtk/options.hpp"
#include "shell/ipc_request.hpp"

namespace rurored::shell::gtk {

WebKitWebContext* new_page_context(WebKitURISchemeRequestCallback page,
                                   WebKitURISchemeRequestCallback ipc, gpointer data) {
  // Ephemeral: the page keeps nothing on disk.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string page_scheme(PAGE_SCHEME);
  const std::string ipc_scheme(IPC_SCHEME);
  webkit_web_context_register_uri_scheme(context, page_scheme.c_str(), page, data, nullptr);
  webkit_web_context_register_uri_scheme(context, ipc_scheme.c_str(), ipc, data, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, ipc_scheme.c_str());
  // The page's origin differs from the command channel's: its fetches need CORS.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ipc_scheme.c_str());
  return context;
}

Object<WebKitSettings> new_page_settings() {
  Object<WebKitSettings> settings(webkit_settings_new());
  // Software rendering and the document-viewer cache keep the web process small.
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  return settings;
}

}  // namespace rurored::shell::gtk
