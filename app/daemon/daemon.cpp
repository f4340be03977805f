#include "app/daemon/daemon.hpp"

#include <cstdlib>

#include "app/daemon/texts.hpp"
#include "localapi/text.hpp"

namespace rurored::daemon {

Daemon::Daemon(localapi::Client client, Shell& shell, Clock& clock, conflict::Probe& probe,
               asio::any_io_executor executor)
    : client_(std::move(client)),
      shell_(shell),
      clock_(clock),
      probe_(probe),
      wake_(std::move(executor)) {}

localapi::Client Daemon::client_from_environment() {
  const char* value = std::getenv(std::string(SOCKET_ENV_VAR).c_str());
  if (value != nullptr && *value != '\0' && localapi::is_utf8(value)) {
    return localapi::Client(value);
  }
  return localapi::Client();
}

Snapshot Daemon::snapshot() const {
  SharedSnapshot stored;
  {
    std::lock_guard lock(mutex_);
    stored = inner_.snapshot;
  }
  return *stored;  // copied outside the lock
}

void Daemon::set_error(std::optional<std::string> error) {
  with_inner([&](Inner& inner) { inner.error = std::move(error); });
}

void Daemon::publish(std::uint64_t number, const Snapshot& snapshot) {
  std::lock_guard lock(publish_mutex_);
  if (number <= published_number_) return;
  published_number_ = number;
  shell_.emit(STATUS_CHANGED_EVENT, to_json_text(snapshot));
  shell_.rebuild_tray(snapshot);
}

}  // namespace rurored::daemon
