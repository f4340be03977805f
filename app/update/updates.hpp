#pragma once

#include <mutex>
#include <optional>
#include <string>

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

}  // namespace rurored::update
