// The two schemes of the webview: the page's own origin, answered from the packaged assets, and
// the command channel.
#include <libsoup/soup.h>
#include <asio/post.hpp>

#include "shell/gtk/application.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/text_stream.hpp"
#include "shell/ipc_request.hpp"

namespace rurored::shell::gtk {
namespace {

// Released on the main thread: the last reference is always dropped there.
using Request = std::shared_ptr<WebKitURISchemeRequest>;

// The request is shared rather than held by an `Object` because posted work travels in a
// `std::function`, which needs a copyable capture.
Request hold(WebKitURISchemeRequest* request) {
  return Request(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)), g_object_unref);
}

// An answer whose body may be a shared text instead of `body`: streamed from where it lies.
struct SchemeAnswer {
  AssetAnswer answer;
  // Null means the body is in `answer`; a set pointer wins, even when its text is empty.
  std::shared_ptr<const std::string> text{};
};

// Turns either form of body into an input stream of known length, then sends status, content type
// and headers with it. Runs on the main thread, like the callbacks and posted work that call it.
void finish(WebKitURISchemeRequest* request, const SchemeAnswer& scheme_answer) {
  const AssetAnswer& answer = scheme_answer.answer;
  const auto size =
      static_cast<gint64>(scheme_answer.text ? scheme_answer.text->size() : answer.body.size());
  Object<GInputStream> stream;
  if (scheme_answer.text) {
    // Read where it lies, in pieces that each fit in one message to the page.
    stream = text_stream(scheme_answer.text);
  } else {
    // The bytes are a copy, so the stream does not depend on `answer`, which may be gone before
    // WebKit has read it. The stream keeps its own reference to them, hence the unref below.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    stream.reset(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
  }
  // The response takes its own reference to the stream; ours ends with this function, possibly
  // while the page is still being sent the body.
  Object<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (answer.csp)
    soup_message_headers_append(headers, "Content-Security-Policy", answer.csp->c_str());
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes it
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, AssetAnswer answer) {
  finish(request, SchemeAnswer{.answer = std::move(answer)});
}

// The request's body, up to one byte past the limit so that an oversized one is refused.
std::string read_body(WebKitURISchemeRequest* request) {
  // The getter gives away a reference, which the owner here releases; a request without a body has
  // no stream and reads as empty text.
  Object<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return {};
  std::string body;
  char chunk[16384];
  // The size is tested before each read, so the last chunk can take the body up to 16384 bytes
  // past the limit. Whatever follows is left unread.
  while (body.size() <= IPC_BODY_LIMIT) {
    gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (got <= 0) break;
    body.append(chunk, static_cast<std::size_t>(got));
  }
  return body;
}

// A failure keeps its value as the JSON body and differs by status 500. Invalid UTF-8 inside a
// string is replaced, as `dump` would otherwise throw and the request would go without its answer.
AssetAnswer json_answer(bool ok, const nlohmann::json& value, const std::string& allow_origin) {
  return AssetAnswer{.status = ok ? 200 : 500,
                     .content_type = "application/json",
                     .body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                     .csp = std::nullopt,
                     .headers = {{"Access-Control-Allow-Origin", allow_origin}}};
}

// JSON text made elsewhere, as the body as it is, not copied.
SchemeAnswer text_answer(std::shared_ptr<const std::string> text, const std::string& allow_origin) {
  // The body stays empty because `finish` takes both length and stream from the shared text.
  return {.answer = AssetAnswer{.status = 200,
                                .content_type = "application/json",
                                .body = {},
                                .csp = std::nullopt,
                                .headers = {{"Access-Control-Allow-Origin", allow_origin}}},
          .text = std::move(text)};
}

// A command's result.
SchemeAnswer value_answer(const Value& value, const std::string& allow_origin) {
  // Only this alternative is serialised; the other already holds JSON text and passes on its
  // shared pointer.
  if (const auto* json = std::get_if<nlohmann::json>(&value)) {
    return {.answer = json_answer(true, *json, allow_origin)};
  }
  return text_answer(std::get<JsonText>(value).text, allow_origin);
}

// A delivery's text that the page fetches, once, streamed from the shared text.
SchemeAnswer event_text_answer(WebWindow* window, bool own_origin, std::string_view uri,
                               const std::string& allow_origin) {
  const auto id = decode_event_text_request(uri);
  // The hub is asked last, once the id has decoded, the window is known and both page and origin
  // are ours. As a text can be taken only once, a request refused by an earlier test must not use
  // it up.
  auto text = id && window != nullptr && own_origin && window->shows_own_page()
                  ? window->events().take_text(*id)
                  : nullptr;
  // A refused request and an unknown id get the same answer. The status 500 that `json_answer`
  // sets for a failure is replaced by 404.
  if (!text) {
    auto answer = json_answer(false, "no such event text", allow_origin);
    answer.status = 404;
    return {.answer = std::move(answer)};
  }
  return text_answer(std::move(text), allow_origin);
}

}  // namespace

// Returns before the request is answered: the URI is copied and a reference held, so both last
// through the worker's step and the post back to the main thread.
void Application::serve_page(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<Application*>(self);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Decompressing an asset is work for the runtime; the answer goes back on the main thread.
  asio::post(app->runtime_, [app, uri = std::move(uri), held = hold(request)]() mutable {
    AssetAnswer page;
    // A failure while serving becomes a plain-text 500 with its message; without the catch nothing
    // would finish the request.
    try {
      page = app->options_.serve ? app->options_.serve(uri)
                                 : AssetAnswer{.status = 500,
                                               .content_type = "text/plain",
                                               .body = "no page",
                                               .csp = std::nullopt,
                                               .headers = {}};
    } catch (const std::exception& failure) {
      page = AssetAnswer{.status = 500,
                         .content_type = "text/plain",
                         .body = failure.what(),
                         .csp = std::nullopt,
                         .headers = {}};
    }
    app->post([held = std::move(held), page = std::move(page)]() mutable {
      finish(held.get(), std::move(page));
    });
  });
}

// OPTIONS is answered as a preflight, GET fetches an event's text, and any other method is taken
// as a command. Refusals and the first two finish the request before returning; a routed command
// finishes it through its reply, which may come much later.
void Application::serve_ipc(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<Application*>(self);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // The asking origin is echoed back, or `*` without the header, so that the answer can be read
  // there. It grants no command: the caller's rights are worked out separately below.
  const std::string allow_origin = origin != nullptr ? origin : "*";
  // A cross-origin POST with a JSON content type is preceded by this preflight. It carries no
  // command, so it must be answered before any decoding.
  if (method != nullptr && g_ascii_strcasecmp(method, "OPTIONS") == 0) {
    finish(request, AssetAnswer{.status = 204,
                                .content_type = "text/plain",
                                .body = {},
                                .csp = std::nullopt,
                                .headers = {{"Access-Control-Allow-Origin", allow_origin},
                                            {"Access-Control-Allow-Methods", "POST"},
                                            {"Access-Control-Allow-Headers", "Content-Type"}}});
    return;
  }
  // Our own page: the window shows our origin and the request comes from it.
  const bool own_origin = origin == nullptr || std::string_view(origin) == PAGE_ORIGIN;
  if (method != nullptr && g_ascii_strcasecmp(method, "GET") == 0) {
    finish(request,
           event_text_answer(app->window_of(webkit_uri_scheme_request_get_web_view(request)),
                             own_origin, webkit_uri_scheme_request_get_uri(request), allow_origin));
    return;
  }
  auto decoded = decode_ipc_request(webkit_uri_scheme_request_get_uri(request), read_body(request));
  if (!decoded) {
    finish(request, json_answer(false, decoded.error(), allow_origin));
    return;
  }
  // The window is found from the view that made the request, not from anything the request says
  // about itself.
  WebWindow* window = app->window_of(webkit_uri_scheme_request_get_web_view(request));
  // Without a window there is no label to judge the command by, so it is refused before it reaches
  // the router.
  if (window == nullptr) {
    finish(request,
           json_answer(false, "Command " + decoded->command + " not allowed by ACL", allow_origin));
    return;
  }
  // Both tests must hold. For a window showing a foreign page whose request has no Origin header,
  // `own_origin` is true but `shows_own_page` is false, so `local` is false.
  Caller caller{.local = window->shows_own_page() && own_origin, .window = window->label()};
  Reply reply([app, held = hold(request),
               allow_origin](std::expected<Value, std::string> outcome) mutable {
    // The result is turned into its answer on whichever thread replies, which keeps large JSON off
    // the main thread when a worker does.
    SchemeAnswer answer =
        outcome ? value_answer(*outcome, allow_origin)
                : SchemeAnswer{.answer = json_answer(false, outcome.error(), allow_origin)};
    // Only the finish needs the main thread. The held request is moved out here, so a reply can be
    // given just once.
    app->post([held = std::move(held), answer = std::move(answer)] { finish(held.get(), answer); });
  });
  app->route_command(*window,
                     Invocation{.name = std::move(decoded->command),
                                .args = std::move(decoded->args),
                                .reply = std::move(reply)},
                     caller);
}

}  // namespace rurored::shell::gtk
