#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/answer.hpp"
#include "tests/support/daemon_state.hpp"
#include "tests/support/request.hpp"
#include "tests/support/script.hpp"

namespace rurored::testd {

struct Options {
  std::string socket_path;  // empty: "derudarid.sock" in a fresh temporary directory
  bool abstract = false;    // listen on a fresh abstract name as well
};

// A scripted local API daemon on a real Unix socket, served from its own thread. Every method
// may be called from any thread. Published lines and stream endings reach only the streams open
// at that moment; wait_for_watchers() tells when a subscription has been answered.
class TestDaemon {
 public:
  // Listens and starts serving; the error names what failed.
  [[nodiscard]] static std::expected<std::unique_ptr<TestDaemon>, std::string> start(
      Options options = {});
  ~TestDaemon();  // stops serving, closes every connection, removes the socket file and directory
  TestDaemon(const TestDaemon&) = delete;
  TestDaemon& operator=(const TestDaemon&) = delete;

  [[nodiscard]] const std::string& socket_path() const;
  // NUL followed by the abstract name, the form the client takes; empty unless asked for.
  [[nodiscard]] const std::string& abstract_path() const;

  // Scripted state: the records the endpoints answer with and change.
  void set_status(nlohmann::json status);
  void set_prefs(nlohmann::json prefs);
  [[nodiscard]] nlohmann::json status() const;
  [[nodiscard]] nlohmann::json prefs() const;
  void set_login_url(std::string url);  // handed out by login-interactive; empty for none
  void fail(std::string path, int status, std::string error);  // path without query
  void clear_failures();

  // Framing of every usual answer (Content-Length at start) and of the stream (chunked).
  // Framing::length for the stream sends it without length, like until_close.
  void set_framing(Framing framing, ChunkStyle chunks = {});
  void set_stream_framing(Framing framing, ChunkStyle chunks = {});

  // Scripted answers, used before the state is asked.
  void script(Script script);
  [[nodiscard]] std::size_t scripts_left() const;
  // Closes every held connection (Silent, Ending::keep_open).
  void release_held();
  [[nodiscard]] std::size_t held() const;
  // True once exactly `count` connections are held; false when the timeout passes first.
  bool wait_for_held(std::size_t count, std::chrono::milliseconds timeout) const;

  // The notification stream.
  void publish(const nlohmann::json& notification);  // one line: compact JSON and "\n"
  void publish_raw(std::string body_bytes);          // body bytes, framed as the stream is
  void publish_wire(std::string bytes);              // bytes written to the socket as they are
  void end_streams();   // ends every stream properly (the last chunk when chunked) and closes it
  void drop_streams();  // closes every stream without ending its body
  [[nodiscard]] std::size_t watchers() const;
  // True once exactly `count` streams are open; false when the timeout passes first.
  bool wait_for_watchers(std::size_t count, std::chrono::milliseconds timeout) const;

  // Every request received, in order of arrival.
  [[nodiscard]] std::vector<Request> requests() const;
  // True once at least `count` requests have arrived; false when the timeout passes first.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  TestDaemon();
  std::unique_ptr<Impl> impl_;
};

}  // namespace rurored::testd
