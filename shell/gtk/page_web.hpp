#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject.hpp"

namespace rurored::shell::gtk {

// The web context of the application's pages: ephemeral, with the small cache model and the
// page's scheme and the command channel answered by `page` and `ipc` with `data`.
[[nodiscard]] WebKitWebContext* new_page_context(WebKitURISchemeRequestCallback page,
                                                 WebKitURISchemeRequestCallback ipc, gpointer data);

// The settings every view of the application's pages runs with.
[[nodiscard]] Object<WebKitSettings> new_page_settings();

}  // namespace rurored::shell::gtk
