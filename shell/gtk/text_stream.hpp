#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "shell/gtk/gobject.hpp"

namespace rurored::shell::gtk {

// The most bytes one read of a text stream gives. WebKit sends each read of an answer to the page's
// process as one message, and a message past 4 KiB goes through a shared memory region of its own,
// which is slower to send than the main thread reads: the messages waiting to go then hold most of
// a huge text. A read that fits in a message goes through the socket as fast as the page takes it.
inline constexpr std::size_t TEXT_STREAM_PIECE = 3968;

// A pollable stream over a shared text, which it holds until it is closed or finalized; no read
// gives more than `piece` bytes.
[[nodiscard]] Object<GInputStream> text_stream(std::shared_ptr<const std::string> text,
                                               std::size_t piece = TEXT_STREAM_PIECE);

}  // namespace rurored::shell::gtk
