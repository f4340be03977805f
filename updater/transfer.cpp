/*
 * Fetches one URL over HTTPS with libcurl, handing the body to the caller piece by piece and
 * turning each way to fail into a text. The options are all set before the transfer starts, and
 * one that cannot be set stops it. While it runs, write_body counts the bytes and notes in a Sink
 * why it stopped, since curl reports just a general write error. Afterwards those notes are looked
 * at before curl's own result code.
 */
#include "updater/transfer.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace rurored::updater {
namespace {

// The state shared between https_get and write_body for one transfer. `received` never exceeds
// `max_bytes`, so their difference cannot wrap around.
struct Sink {
  const BodySink* sink;
  std::size_t max_bytes;
  std::size_t received = 0;
  bool too_large = false;
  bool refused = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // Compares with the room left instead of adding, which could overflow. With a limit of 10 and 8
  // received, a piece of 3 exceeds the 2 left and none of it is passed on. A limit of 0 refuses
  // any non-empty body.
  if (n > sink->max_bytes - sink->received) {
    sink->too_large = true;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
  }
  sink->received += n;
  if (!(*sink->sink)({reinterpret_cast<const unsigned char*>(data), n})) {
    sink->refused = true;
    return 0;
  }
  return n;
}

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

bool global_ready() {
  // curl's process-wide setup runs once, on the first transfer, and a failure is remembered for
  // all later ones.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::string size_text(std::size_t bytes) {
  // Whole mebibytes are shortened and other sizes stay exact: 5242880 gives "5 MiB", 1500000 gives
  // "1500000 bytes".
  return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MiB"
                                    : std::to_string(bytes) + " bytes";
}

std::string seconds_text(std::chrono::milliseconds time) {
  const auto ms = time.count();
  // 60000 ms reads "60 s", while 1500 ms stays "1500 ms" rather than losing its half second.
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Which limit ended a timed-out transfer that took `elapsed`, once it had connected; none for
// the connection's own time-out, which curl's text names well.
std::optional<std::string> timeout_text(CURL* c, const TransferLimits& limits,
                                        std::chrono::steady_clock::duration elapsed,
                                        const std::string& url) {
  curl_off_t connected = 0;
  // This time stays 0 until the TLS handshake is done, so 0 means the time-out came while still
  // connecting.
  if (curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &connected) != CURLE_OK || connected == 0) {
    return std::nullopt;
  }
  // curl's own timer may end the transfer a moment before the deadline by this clock.
  if (elapsed + std::chrono::milliseconds(50) >= limits.deadline) {
    // With a deadline of 2000 ms, a transfer ended at 1960 ms still lands here, because 1960 + 50
    // reaches 2000.
    return "the transfer took longer than " + seconds_text(limits.deadline) + ": " + url;
  }
  // With the connection made and the deadline not reached, the low-speed limit is what remains.
  return "the transfer moved fewer than " + std::to_string(limits.min_speed) +
         " bytes a second for " + seconds_text(limits.stall_timeout) + ": " + url;
}

}  // namespace

std::expected<long, std::string> https_get(const std::string& url, const TransferLimits& limits,
                                           const BodySink& body) {
  if (!global_ready()) return std::unexpected(std::string("could not start the HTTP client"));
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("could not start the HTTP client"));
  CURL* c = curl.get();

  Sink sink{&body, limits.max_bytes};
  char error[CURL_ERROR_SIZE] = {};
  bool ok = true;
  auto set = [&](auto option, auto value) {
    // After the first failure `ok` stays false and later options are skipped, so the single test
    // below covers them all. curl reads the value as a variadic argument of an exact type, hence
    // the 1L and the casts to long and curl_off_t.
    ok = ok && curl_easy_setopt(c, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // The directory of certificates is cleared too; otherwise it could still add trusted roots
  // beside the given file.
  if (limits.ca_file) {
    set(CURLOPT_CAINFO, limits.ca_file->c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM from resolver time-outs on a worker thread
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.min_speed));
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline.count()));
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  set(CURLOPT_WRITEFUNCTION, write_body);
  set(CURLOPT_WRITEDATA, &sink);
  set(CURLOPT_ERRORBUFFER, error);
  set(CURLOPT_USERAGENT, "vevodivo-rurored-updater");
  // Going on without an option could drop the HTTPS-only rule or a limit, so nothing is sent.
  if (!ok) return std::unexpected(std::string("the HTTP client lacks a required option"));

  const auto started = std::chrono::steady_clock::now();
  const CURLcode rc = curl_easy_perform(c);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // curl refuses early when the announced length is over the limit; `too_large` covers a body that
  // grows past it without such notice.
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected("download larger than " + size_text(limits.max_bytes) + ": " + url);
  }
  if (sink.refused) return std::unexpected("could not store the download of " + url);
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    // No text means the connection itself timed out, and the general case below reports it.
    if (auto slow = timeout_text(c, limits, elapsed, url)) return std::unexpected(*slow);
  }
  if (rc != CURLE_OK) {
    // The buffer holds curl's detailed message, but may be empty; the generic text for the code
    // then stands in.
    std::string text = error[0] ? error : curl_easy_strerror(rc);
    return std::unexpected(text + " (" + url + ")");
  }
  long status = 0;
  // A status such as 404 is a finished transfer, not an error, and its body has already gone to
  // the sink. The caller must check the status before using what was stored.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace rurored::updater
