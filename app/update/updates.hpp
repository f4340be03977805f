#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "shell/desktop.hpp"

namespace rurored::update {

// The update state shared by the schedule, the tray and the install; each field under a mutex
// of its own, held only while that field is read or replaced.
class Updates {
 public:
  // The version offered in the tray menu, if any.
  [[nodiscard]] std::optional<std::string> available() const;
  void set_available(std::optional<std::string> version);

 private:
  mutable std::mutex available_mutex_;
  std::optional<std::string> available_;
  mutable std::mutex announced_mutex_;
  std::optional<std::string> announced_;
  mutable std::mutex installing_mutex_;
  bool installing_ = false;
};

// Starts the update schedule when updates are configured, else says on standard error that they
// are off. Returns at once.
void start(shell::Desktop& desktop);

// Looks for a newer release; `interactive` when the user asked, who then hears every outcome.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> check(shell::Desktop& desktop,
                                                                      bool interactive);

// Installs the newest release and restarts; a second call while one runs does nothing.
asio::awaitable<void> install(shell::Desktop& desktop);

}  // namespace rurored::update
