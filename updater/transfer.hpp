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
  // A transfer that moves fewer than `min_speed` bytes a second for `stall_timeout` ends.
  std::size_t min_speed = 1;
  std::chrono::seconds stall_timeout{60};
  // The whole transfer, redirects included, ends after this however fast it moves.
  std::chrono::milliseconds deadline{std::chrono::minutes(30)};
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
