/*
 * Reads a scenario from JSON text and puts it into a running TestDaemon. read_scenario loads the
 * file and hands its text to parse_scenario, which checks it member by member and stops at the
 * first fault; errors travel back as text, with the file name put in front. apply then goes
 * through the daemon's public setters, status first, because the key expiry is written into
 * whichever status is in place by then.
 */
#include "tests/support/scenario.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace rurored::testd {
namespace {

using nlohmann::json;

std::expected<std::map<std::string, Failure>, std::string> parse_failures(const json& value) {
  if (!value.is_object()) return std::unexpected("\"failures\" must be an object");
  std::map<std::string, Failure> failures;
  for (const auto& [path, failure] : value.items()) {
    const auto status = failure.find("status");
    const auto error = failure.find("error");
    // find() on a value that is not an object gives end(), so the lookups above may come before
    // the type check. Within this condition the order counts: each iterator is compared with end()
    // before it is dereferenced.
    if (!failure.is_object() || status == failure.end() || !status->is_number_integer() ||
        error == failure.end() || !error->is_string()) {
      return std::unexpected("failure of " + path +
                             " needs an integer \"status\" and a string \"error\"");
    }
    const auto code = status->get<long long>();
    // Tested while still a long long, so a huge number is refused here and not cut down by the
    // cast to int.
    if (code < 100 || code > 999) return std::unexpected("failure of " + path + ": bad status");
    failures[path] = Failure{static_cast<int>(code), error->get<std::string>()};
  }
  return failures;
}

// About a hundred years either way: far enough for any scenario, and no overflow of the clock.
constexpr std::int64_t kMaxExpiryHours = 24 * 366 * 100;

std::expected<std::int64_t, std::string> parse_expiry_hours(const json& value) {
  if (!value.is_number_integer())
    return std::unexpected("\"selfKeyExpiresInHours\" must be an integer");
  // A large unsigned number would wrap in the conversion below.
  const bool too_large =
      value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t{kMaxExpiryHours};
  // An unsigned 18446744073709551615 comes out of this conversion as -1, which the range test
  // alone would accept; too_large was taken from the unsigned value and still refuses it.
  const auto hours = value.get<std::int64_t>();
  if (too_large || hours < -kMaxExpiryHours || hours > kMaxExpiryHours) {
    return std::unexpected("\"selfKeyExpiresInHours\" is out of range");
  }
  return hours;
}

// RFC 3339 in UTC with whole seconds, as the daemon writes times.
std::string utc_text(std::chrono::system_clock::time_point at) {
  // Rounds down, so 12:00:00.9 is written as 12:00:00Z.
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  const auto size = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, size);
}

}  // namespace

std::expected<Scenario, std::string> parse_scenario(std::string_view text) {
  // The false turns exceptions off: a syntax error gives a discarded value, which has to be tested
  // before the value is used.
  const auto root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return std::unexpected("scenario is not JSON");
  if (!root.is_object()) return std::unexpected("scenario must be a JSON object");
  Scenario scenario;
  for (const auto& [key, value] : root.items()) {
    if (key == "status") {
      scenario.status = value;
    } else if (key == "prefs") {
      scenario.prefs = value;
    } else if (key == "loginUrl") {
      if (!value.is_string()) return std::unexpected("\"loginUrl\" must be a string");
      scenario.login_url = value.get<std::string>();
    } else if (key == "selfKeyExpiresInHours") {
      auto hours = parse_expiry_hours(value);
      if (!hours) return std::unexpected(hours.error());
      scenario.self_key_expires_in_hours = *hours;
    } else if (key == "failures") {
      auto failures = parse_failures(value);
      if (!failures) return std::unexpected(failures.error());
      scenario.failures = std::move(*failures);
    } else {
      // A misspelt member is an error, so it cannot pass as an absent one and leave the daemon
      // unchanged without notice.
      return std::unexpected("unknown scenario member \"" + key + "\"");
    }
  }
  return scenario;
}

std::expected<Scenario, std::string> read_scenario(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot read " + file + ": " + std::strerror(errno));
  std::string text;
  char buffer[8192];
  ssize_t count = 0;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, count);
  // close() may change errno, so the value left by a failed read is kept for the message.
  const int read_errno = errno;
  ::close(fd);
  if (count < 0) return std::unexpected("cannot read " + file + ": " + std::strerror(read_errno));
  auto scenario = parse_scenario(text);
  if (!scenario) return std::unexpected(file + ": " + scenario.error());
  return scenario;
}

void apply(const Scenario& scenario, TestDaemon& daemon,
           std::chrono::system_clock::time_point now) {
  if (scenario.status) daemon.set_status(*scenario.status);
  if (scenario.self_key_expires_in_hours) {
    auto status = daemon.status();
    // parse_scenario takes a status of any JSON type, so both the status and its Self are tested
    // as objects. Without a Self the expiry is dropped silently.
    const auto self = status.is_object() ? status.find("Self") : status.end();
    if (self != status.end() && self->is_object()) {
      (*self)["KeyExpiry"] =
          utc_text(now + std::chrono::hours(*scenario.self_key_expires_in_hours));
      // status() gave a copy; the new KeyExpiry reaches the daemon only through this call. With 80
      // hours it lies three days and eight hours after now.
      daemon.set_status(std::move(status));
    }
  }
  if (scenario.prefs) daemon.set_prefs(*scenario.prefs);
  daemon.set_login_url(scenario.login_url);
  // Cleared before the loop adds its own, so failures of an earlier scenario do not linger.
  daemon.clear_failures();
  for (const auto& [path, failure] : scenario.failures) {
    daemon.fail(path, failure.status, failure.error);
  }
}

}  // namespace rurored::testd
