#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/daemon/snapshot.hpp"
#include "localapi/error.hpp"
#include "localapi/types/instant.hpp"
#include "localapi/types/prefs.hpp"
#include "localapi/types/status.hpp"

namespace rurored::daemon {

// Turns what one refresh learned into the snapshot. Pure: takes its inputs over and keeps what
// it needs. `signing_in`: a sign-in attempt of this application exists; `error`: the stored
// action error; `conflict`: the conflict probe's answer.
[[nodiscard]] Snapshot build_snapshot(
    std::string socket, std::expected<localapi::types::Status, localapi::Error> status,
    std::optional<localapi::types::Prefs> prefs, bool signing_in, std::optional<std::string> error,
    std::optional<std::string> conflict, localapi::types::Instant now);

// The text the user sees for a local API failure.
[[nodiscard]] std::string err_text(const localapi::Error& error);

// Whether the URL names one of the default control servers (an empty URL does too).
[[nodiscard]] bool is_default_control_url(std::string_view url);

// Whole days left until `expiry`, a started day counting as one; 0 when due or past.
[[nodiscard]] std::int64_t key_expiry_days(localapi::types::Instant expiry,
                                           localapi::types::Instant now);

// The full, locale-independent Unicode lower-case mapping of a UTF-8 text (invalid sequences
// become U+FFFD). The peer order compares names by it.
[[nodiscard]] std::string unicode_lower(std::string_view text);

}  // namespace rurored::daemon
