/*
 * Announces an approaching key expiry once per stage and remembers the stage in a small JSON file.
 * check_key_expiry turns the days left into a stage, looks for it in the file and then in the
 * daemon's memory, brings the file up to date and only then notifies. A file that is missing, too
 * large or malformed counts as no record, which leaves the decision to the daemon's memory. The
 * parsing helpers report failure by returning false, and the first false ends the parse.
 */
#include "app/daemon/key_expiry.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/daemon/notify.hpp"
#include "app/daemon/texts.hpp"
#include "base/bidi.hpp"
#include "base/file_replace.hpp"
#include "localapi/json_text.hpp"
#include "localapi/types/json_reader.hpp"

namespace rurored::daemon {
namespace {

using localapi::types::Instant;
using localapi::types::JsonNumber;
using localapi::types::JsonReader;

bool read_optional_instant(JsonReader& reader, std::optional<Instant>& out) {
  // A null leaves `out` as it was, which is empty for the fresh record that read_expiry_record
  // passes in.
  if (reader.peek() == 'n') return reader.parse_null();
  if (reader.peek() != '"') return reader.invalid_type("a string");
  std::string_view text;
  if (!reader.parse_string(text)) return false;
  auto instant = localapi::types::parse_rfc3339(text);
  if (!instant) return reader.fail_here(localapi::types::message(instant.error()));
  out = *instant;
  return true;
}

bool read_optional_i64(JsonReader& reader, std::optional<std::int64_t>& out) {
  const int c = reader.peek();
  if (c == 'n') return reader.parse_null();
  if (c != '-' && (c < '0' || c > '9')) return reader.invalid_type("i64");
  JsonNumber number;
  if (!reader.parse_number(number)) return false;
  switch (number.kind) {
    case JsonNumber::Kind::Negative:
      out = number.negative_value;
      return true;
    case JsonNumber::Kind::Unsigned:
      // The range is checked before the cast: 9223372036854775807 is accepted, while
      // 9223372036854775808 is refused instead of turning negative.
      if (number.unsigned_value > static_cast<std::uint64_t>(INT64_MAX)) {
        return reader.invalid_value(number, "i64");
      }
      out = static_cast<std::int64_t>(number.unsigned_value);
      return true;
    case JsonNumber::Kind::Float:
      return reader.fail_here("invalid type: " + localapi::types::describe(number) +
                              ", expected i64");
  }
  return false;
}

bool read_object(JsonReader& reader, ExpiryRecord& record) {
  // The seen flags are separate from the record's fields because a null leaves a field empty: an
  // "expiry" of null followed by a second "expiry" is still a duplicate. A member that never
  // appears stays empty without an error.
  bool first = true, has = false, seen_expiry = false, seen_notified = false;
  for (;;) {
    if (!reader.next_member(first, has)) return false;
    if (!has) break;
    std::string name;
    if (!reader.parse_string(name) || !reader.expect_colon()) return false;
    if (name == "expiry") {
      if (seen_expiry) return reader.duplicate_field(name);
      seen_expiry = true;
      if (!read_optional_instant(reader, record.expiry)) return false;
    } else if (name == "notified") {
      if (seen_notified) return reader.duplicate_field(name);
      seen_notified = true;
      if (!read_optional_i64(reader, record.notified)) return false;
    } else if (!reader.skip_value()) {
      // Unknown members are read past, so a record with additional fields still loads.
      return false;
    }
  }
  reader.close();
  return true;
}

// Reads the record's positional form: the expiry first, then the notified stage. Unlike in the
// object form, neither may be left out, though either may be null.
bool read_array(JsonReader& reader, ExpiryRecord& record) {
  bool first = true, has = false;
  if (!reader.next_element(first, has)) return false;
  if (!has)
    return reader.fail_here("invalid length 0, expected " + std::string(EXPIRY_RECORD_FORM));
  if (!read_optional_instant(reader, record.expiry)) return false;
  if (!reader.next_element(first, has)) return false;
  if (!has)
    return reader.fail_here("invalid length 1, expected " + std::string(EXPIRY_RECORD_FORM));
  if (!read_optional_i64(reader, record.notified)) return false;
  if (!reader.end_full_array()) return false;
  reader.close();
  return true;
}

// The record file's bytes, when it is a regular file of at most KEY_EXPIRY_MAX_BYTES. Whatever
// else sits there (a FIFO, a device, a huge file) is no record: opened without blocking, never
// read.
std::optional<std::string> read_record_file(const std::filesystem::path& path) {
  // open(2) rather than a stream, so the descriptor is close-on-exec like every other one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > static_cast<off_t>(KEY_EXPIRY_MAX_BYTES)) {
    ::close(fd);
    return std::nullopt;
  }
  // One byte more than the limit tells a file that grew since fstat from one that did not.
  std::string bytes(KEY_EXPIRY_MAX_BYTES + 1, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    // A read may return fewer bytes than asked for, so each one continues behind the last until
    // the end of the file or a full buffer.
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A full buffer means the file passed the limit after fstat. It is dropped whole, since a
  // cut-off record would not be the one written.
  if (size > KEY_EXPIRY_MAX_BYTES) return std::nullopt;
  bytes.resize(size);
  return bytes;
}

// mkdir -p, each directory it makes readable by the user alone.
bool make_private_directories(const std::filesystem::path& directory) {
  std::error_code ec;
  if (std::filesystem::is_directory(directory, ec)) return true;
  // The second test stops the recursion at the root, whose parent path is itself.
  if (directory.has_parent_path() && directory.parent_path() != directory) {
    make_private_directories(directory.parent_path());
  }
  // The parents' results are not checked, because a missing parent makes this mkdir fail too.
  // EEXIST counts as success, as another process may have made the directory since the check
  // above.
  return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::optional<ExpiryRecord> read_expiry_record(std::string_view bytes) {
  JsonReader reader(bytes);
  ExpiryRecord record;
  const int c = reader.peek();
  bool ok = false;
  if (c == '{' || c == '[') {
    // The steps run in order and stop at the first failure; finish comes last, once the object or
    // array has been closed.
    ok = reader.enter() && (c == '{' ? read_object(reader, record) : read_array(reader, record)) &&
         reader.finish();
  } else if (c == -1) {
    ok = reader.fail(localapi::types::JsonFault::EofValue);
  } else {
    ok = reader.invalid_type(EXPIRY_RECORD_FORM);
  }
  // Also drops a record whose expiry was already filled in before a later field failed, so callers
  // never see half of one.
  if (!ok) return std::nullopt;  // the reader's message is never shown
  return record;
}

std::string write_expiry_record(const ExpiryRecord& record) {
  // The ordered type writes members in the order they are added, expiry before notified. Both are
  // written even when empty, as null, which read_object accepts.
  auto out = nlohmann::ordered_json::object();
  out["expiry"] = record.expiry
                      ? nlohmann::ordered_json(localapi::types::format_rfc3339_utc(*record.expiry))
                      : nlohmann::ordered_json(nullptr);
  out["notified"] =
      record.notified ? nlohmann::ordered_json(*record.notified) : nlohmann::ordered_json(nullptr);
  return localapi::json_text(out);
}

// A stage is named by the upper end of its range of days, while the text carries the actual
// number: 10 days gives stage 14 with a text saying 10, and 2 days gives stage 3. Zero, negative
// and larger counts give no stage.
std::optional<ExpiryStage> expiry_stage(std::int64_t days) {
  if (days == 1) return ExpiryStage{1, std::string(KEY_EXPIRY_WHEN_TOMORROW)};
  if (days == 2 || days == 3) return ExpiryStage{3, fill(KEY_EXPIRY_WHEN_DAYS_TEMPLATE, days)};
  if (days >= 4 && days <= EXPIRY_WARN_DAYS) {
    return ExpiryStage{14, fill(KEY_EXPIRY_WHEN_DAYS_TEMPLATE, days)};
  }
  return std::nullopt;
}

void check_key_expiry(Daemon& daemon, const Snapshot& snapshot) {
  if (snapshot.state != ConnState::Ruroreded || !snapshot.device) return;
  const Device& device = *snapshot.device;
  if (!device.keyExpiry || !device.keyExpiryDays) return;
  const auto stage = expiry_stage(*device.keyExpiryDays);
  if (!stage) return;
  const auto directory = daemon.shell().app_data_dir();
  // Without a data directory the check ends before the stage is marked as announced, so a later
  // refresh can still announce it.
  if (!directory) return;
  const auto path = *directory / KEY_EXPIRY_FILE_NAME;

  const auto covers = [&](const std::optional<Instant>& expiry,
                          const std::optional<std::int64_t>& notified) {
    // A lower stage is a later one, so a recorded 3 covers 14 and 3 but not 1. A renewed key has
    // another expiry, which the old record does not cover.
    return expiry == device.keyExpiry && notified && *notified <= stage->stage;
  };
  std::optional<ExpiryRecord> record;
  if (auto bytes = read_record_file(path)) record = read_expiry_record(*bytes);
  if (record && covers(record->expiry, record->notified)) return;

  // Also remembered here: an unwritable file must not bring the notice back on every refresh,
  // and two overlapping refreshes must not both announce the stage.
  const bool announce = daemon.announce_expiry(*device.keyExpiry, stage->stage);
  // The file is brought up to date either way, so the stage also carries across a restart.
  (void)write_file_atomically(path, write_expiry_record({device.keyExpiry, stage->stage}));
  if (!announce) return;
  // The name stands inside a sentence: its directional formatting must not reach the rest.
  notify(daemon, fill(KEY_EXPIRY_TITLE_TEMPLATE, stage->when),
         fill(KEY_EXPIRY_BODY_TEMPLATE, bidi::isolated(device.name)));
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes) {
  if (!make_private_directories(path.parent_path())) {
    // The text comes from the errno that mkdir left, so a call placed before this line could
    // replace the reason.
    return std::unexpected(std::string(std::strerror(errno)));
  }
  if (auto replaced = files::replace_file(path, bytes); !replaced) {
    return std::unexpected(std::string(std::strerror(replaced.error().error)));
  }
  return {};
}

}  // namespace rurored::daemon
