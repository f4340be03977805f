#pragma once

#include <expected>
#include <string>

#include <gtk/gtk.h>

namespace rurored::shell::tray {

// The few entry points of the appindicator library, found with dlopen: the program runs (without
// a tray) where neither library is installed, and never links both of the two look-alikes.
struct IndicatorLibrary {
  std::string name;  // the library that was loaded
  GObject* (*create)(const gchar* id, const gchar* icon_name, int category);
  void (*set_status)(GObject* self, int status);
  void (*set_menu)(GObject* self, GtkMenu* menu);
  void (*set_icon_full)(GObject* self, const gchar* icon_name, const gchar* description);
  void (*set_title)(GObject* self, const gchar* title);
  void (*set_secondary_activate_target)(GObject* self, GtkWidget* menu_item);
};

// Loads the library once per process (thread-safe) and keeps it loaded.
[[nodiscard]] std::expected<const IndicatorLibrary*, std::string> indicator_library();

}  // namespace rurored::shell::tray
