#pragma once

#include <expected>
#include <string>

namespace rurored::shell::gtk {

// Loads WebKitGTK (and with it JavaScriptCore and libsoup) into the process, once; answers why it
// could not. The program is not linked against them: a hidden start never maps their pages, and
// the first page loads them. Every WebKit, JavaScriptCore and libsoup function the shell and its
// test programs call is defined in webkit_library.cpp, forwarding to the loaded library; a new one
// is added there (the link fails until it is).
[[nodiscard]] std::expected<void, std::string> load_webkit();

// Once no page is left: lets go of the resident code pages of WebKit and of every library that
// came with it or after it; they are read back from their files if a page loads again.
void release_webkit_code();

}  // namespace rurored::shell::gtk
