#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/daemon/daemon.hpp"
#include "app/daemon/snapshot.hpp"
#include "localapi/types/instant.hpp"

namespace rurored::daemon {

// The last key-expiry notice, as key-expiry.json keeps it across restarts.
struct ExpiryRecord {
  std::optional<localapi::types::Instant> expiry;
  std::optional<std::int64_t> notified;  // the stage: 14, 3 or 1

  friend bool operator==(const ExpiryRecord&, const ExpiryRecord&) = default;
};

// Reads a record leniently: keys in any order, unknown keys ignored, or a two-element array.
// Anything else is no record.
[[nodiscard]] std::optional<ExpiryRecord> read_expiry_record(std::string_view bytes);
// {"expiry":"...","notified":N}, compact, no line break at the end.
[[nodiscard]] std::string write_expiry_record(const ExpiryRecord& record);

struct ExpiryStage {
  std::int64_t stage;
  std::string when;  // "tomorrow", "in 3 days"
};

// The notice stage for `days` left, none outside 1 to 14.
[[nodiscard]] std::optional<ExpiryStage> expiry_stage(std::int64_t days);

// Reminds the user, once per stage, that this device's sign-in expires soon.
void check_key_expiry(Daemon& daemon, const Snapshot& snapshot);

// Replaces `path` by writing a sibling file and renaming it over, so a crash or a full disk
// never leaves a half-written file. Missing directories are created for the user alone.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(
    const std::filesystem::path& path, std::string_view bytes);

}  // namespace rurored::daemon
