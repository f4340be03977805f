// Stands in for updates until they are built.
#include "app/update/updates.hpp"

namespace rurored::update {

// Returns a copy made under the lock, so a later `set_available` cannot change what the caller
// holds.
std::optional<std::string> Updates::available() const {
  std::lock_guard lock(available_mutex_);
  return available_;
}

void Updates::set_available(std::optional<std::string> version) {
  std::lock_guard lock(available_mutex_);
  available_ = std::move(version);
}

void start(shell::Desktop&) {}

// Reports success without looking for anything, and leaves the stored version alone.
asio::awaitable<std::expected<void, std::string>> check(shell::Desktop&, bool) {
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> install(shell::Desktop&) { co_return; }

}  // namespace rurored::update
