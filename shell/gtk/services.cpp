/*
 * Desktop calls that share no state: a notification over the session bus, a URI passed to its
 * default handler, and text put on the clipboard. Failure comes back as a message in the
 * std::expected. Sending a notification takes two blocking round trips: the service's capabilities
 * decide whether the body goes out as markup or with its entities resolved, and then Notify
 * carries it.
 */
#include "shell/gtk/services.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "shell/gtk/gobject.hpp"

namespace rurored::shell::gtk {
namespace {

constexpr int NOTIFY_TIMEOUT_MS = 5000;
constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* SERVICE_PATH = "/org/freedesktop/Notifications";

// Whether the service reads markup in a body. One that says it doesn't shows the body as written,
// entities and all; one that can't say is taken to read it, as most do.
bool reads_body_markup(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, SERVICE, SERVICE_PATH, SERVICE, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, NOTIFY_TIMEOUT_MS, nullptr, nullptr);
  // The error is not asked for: a timeout, a missing service and a reply of another type all give
  // null and count as reading markup.
  if (reply == nullptr) return true;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  // "&s" borrows each string from the reply, so the reply is released only after the loop.
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    if (std::string_view(capability) == "body-markup") markup = true;
  }
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  return markup;
}

// The text a body in markup stands for: its entities resolved. Tags are left as they are.
std::string markup_as_text(std::string_view markup) {
  // Output is never scanned again, so "&amp;lt;" becomes "&lt;" and not "<". An '&' that starts
  // none of these, as in "&#39;", is copied unchanged.
  static constexpr std::pair<std::string_view, char> ENTITIES[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  text.reserve(markup.size());
  for (std::size_t i = 0; i < markup.size();) {
    bool resolved = false;
    if (markup[i] == '&') {
      for (const auto& [entity, c] : ENTITIES) {
        // substr stops at the end of the text, so a cut-off "&am" there just compares unequal.
        if (markup.substr(i, entity.size()) == entity) {
          text += c;
          i += entity.size();
          resolved = true;
          break;
        }
      }
    }
    if (!resolved) text += markup[i++];
  }
  return text;
}

}  // namespace

std::expected<void, std::string> send_notification(std::string_view app_name,
                                                   std::string_view desktop_id,
                                                   std::string_view title,
                                                   std::string_view body_markup) {
  GError* raw = nullptr;
  Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  Error failure(raw);
  if (!bus) return std::unexpected("no session bus: " + message_of(failure));
  const auto app = utf8::lossy(app_name);
  const auto id = utf8::lossy(desktop_id);
  const auto summary = utf8::lossy_c_text(title);
  const auto body = utf8::lossy_c_text(reads_body_markup(bus.get()) ? std::string(body_markup)
                                                                    : markup_as_text(body_markup));
  // "^as" reads up to the null pointer, so this is an empty list.
  const gchar* no_actions[] = {nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(id.c_str()));
  // GLib wants a null error slot for each call; the earlier error already belongs to `failure`.
  raw = nullptr;
  // g_variant_new consumes the hints builder, so nothing clears it afterwards. The 0 replaces no
  // earlier notification, and the -1 leaves the expiry to the service.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), SERVICE, SERVICE_PATH, SERVICE, "Notify",
      g_variant_new("(susss^asa{sv}i)", app.c_str(), 0u, id.c_str(), summary.c_str(), body.c_str(),
                    no_actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, NOTIFY_TIMEOUT_MS, nullptr, &raw);
  failure.reset(raw);
  if (reply == nullptr) return std::unexpected(message_of(failure));
  g_variant_unref(reply);
  return {};
}

std::expected<void, std::string> open_uri(std::string_view uri) {
  // A string_view need not end in NUL, which the C call relies on.
  const std::string text(uri);
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw)) {
    Error failure(raw);
    return std::unexpected(message_of(failure));
  }
  return {};
}

std::expected<void, std::string> set_clipboard_text(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return std::unexpected(std::string("no clipboard"));
  // GTK takes only UTF-8 here, and the length passed on is that of the converted text, which can
  // differ from the input's.
  const auto valid = utf8::lossy(text);
  gtk_clipboard_set_text(clipboard, valid.c_str(), static_cast<gint>(valid.size()));
  gtk_clipboard_store(clipboard);
  return {};
}

}  // namespace rurored::shell::gtk
