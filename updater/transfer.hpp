#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rurored::updater {

// Limits and trust of one HTTPS transfer.
struct TransferLimits {
  std::chrono::seconds connect_timeout{30};
  // A transfer that moves fewer than 1 byte a second for this long is a stall and ends.
  std::chrono::seconds stall_timeout{60};
  std::size_t max_bytes = 0;                       // a larger body ends the transfer with an error
  std::optional<std::filesystem::path> ca_file{};  // replaces the system's trust store (tests)
};

// Takes each piece of the body as it arrives; false ends the transfer with an error.
using BodySink = std::function<bool(std::span<const unsigned char>)>;

// GET over HTTPS only, redirects followed over HTTPS only, certificates and host names checked.
// The body goes to `sink`; the final HTTP status comes back whatever it is; failures to
// transfer are an error text.
[[nodiscard]] std::expected<long, std::string> https_get(const std::string& url,
                                                         const TransferLimits& limits,
                                                         const BodySink& sink);

}  // namespace rurored::updater
