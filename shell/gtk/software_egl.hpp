#pragma once

namespace rurored::shell::gtk {

// Keeps Mesa's software EGL driver, and the LLVM it brings, out of this process. WebKit opens an
// EGL display here with its first settings and each web process it starts, only to learn what
// hardware acceleration could do, which the pages never use (their policy is "never"; the web
// process draws on the CPU and hands over bitmaps). Where the machine has no GPU render node, that
// display can only be the software renderer: the EGL loader is made to settle on no driver in
// this process while the environment says so, and the environment is restored at once, so the
// web processes started later find their driver as before. With a render node, or with a driver
// list the user chose, nothing changes. Call before any other thread starts (it changes the
// environment); with another thread running it does nothing.
void keep_software_egl_out();

// Whether the machine has a GPU render node (/dev/dri/renderD*).
[[nodiscard]] bool has_render_node();

}  // namespace rurored::shell::gtk
