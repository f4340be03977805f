// A stream over a shared text that hands it out in bounded pieces, never copying it whole.
#include "shell/gtk/text_stream.hpp"

#include <algorithm>
#include <cstring>

namespace rurored::shell::gtk {
namespace {

// WebKit's messages to the page's process are sent whole up to 4 KiB, the message's head included.
static_assert(TEXT_STREAM_PIECE + 128 <= 4096);

struct TextStream {
  GInputStream parent;
  std::shared_ptr<const std::string>* text;  // empty once closed
  std::size_t offset;
  std::size_t piece;
};

struct TextStreamClass {
  GInputStreamClass parent_class;
};

GType text_stream_get_type();
void text_stream_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(TextStream, text_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM,
                                              text_stream_pollable_init))

TextStream* as_text_stream(gpointer stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, text_stream_get_type(), TextStream);
}

gssize take(TextStream* self, void* buffer, gsize count) {
  if (*self->text == nullptr) return 0;
  const std::string& text = **self->text;
  const std::size_t size = std::min({count, self->piece, text.size() - self->offset});
  std::memcpy(buffer, text.data() + self->offset, size);
  self->offset += size;
  return static_cast<gssize>(size);
}

gssize read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
               GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  return take(as_text_stream(stream), buffer, count);
}

// The text goes as soon as the reader is done with it, not when the last reference does.
gboolean close_fn(GInputStream* stream, GCancellable*, GError**) {
  as_text_stream(stream)->text->reset();
  return TRUE;
}

void finalize(GObject* object) {
  delete as_text_stream(object)->text;
  G_OBJECT_CLASS(text_stream_parent_class)->finalize(object);
}

void text_stream_class_init(TextStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_fn;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_fn;
}

void text_stream_init(TextStream* self) {
  self->text = new std::shared_ptr<const std::string>();
  self->offset = 0;
  self->piece = TEXT_STREAM_PIECE;
}

// Always readable: an asynchronous read is answered from the text at once, on the caller's
// thread, as a memory stream's is.
gboolean is_readable(GPollableInputStream*) {
  return TRUE;
}

GSource* create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  GSource* ready = g_timeout_source_new(0);
  GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
  g_source_unref(ready);
  return source;
}

gssize read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError**) {
  return take(as_text_stream(stream), buffer, count);
}

void text_stream_pollable_init(GPollableInputStreamInterface* iface) {
  iface->is_readable = is_readable;
  iface->create_source = create_source;
  iface->read_nonblocking = read_nonblocking;
}

}  // namespace

Object<GInputStream> text_stream(std::shared_ptr<const std::string> text, std::size_t piece) {
  auto* stream = as_text_stream(g_object_new(text_stream_get_type(), nullptr));
  *stream->text = std::move(text);
  stream->piece = std::max<std::size_t>(piece, 1);
  return Object<GInputStream>(G_INPUT_STREAM(stream));
}

}  // namespace rurored::shell::gtk
