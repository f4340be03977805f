#pragma once

#include <memory>
#include <string>

#include <glib-object.h>

namespace rurored::shell::gtk {

// Owners for GLib handles: every GObject, GError and g_malloc'd text has one.
struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

// Takes a reference of its own to `object`.
template <class T>
Object<T> ref(T* object) {
  return Object<T>(static_cast<T*>(g_object_ref(object)));
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using Text = std::unique_ptr<char, GFree>;

// The message of an error, or `fallback` when there is none.
inline std::string message_of(const Error& error, const char* fallback = "unknown error") {
  return error && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

}  // namespace rurored::shell::gtk
