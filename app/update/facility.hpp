#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "shell/desktop.hpp"
#include "updater/updater.hpp"

namespace rurored::update {

// The self-update facility as the update schedule and the tray use it. The system's one runs the
// updater on threads of its own; tests script it.
class Facility {
 public:
  virtual ~Facility() = default;

  // Builds the updater from the packaged settings and checks: the version of a newer release,
  // none, or the facility's error text.
  [[nodiscard]] virtual asio::awaitable<std::expected<std::optional<std::string>, std::string>>
  check(shell::Desktop& desktop) = 0;

  // Builds the updater, checks again and installs what that finds: the program to restart, none
  // when there was nothing newer, or the facility's error text. Nothing is installed on an error.
  [[nodiscard]] virtual asio::awaitable<
      std::expected<std::optional<std::filesystem::path>, std::string>>
  install(shell::Desktop& desktop) = 0;

  // As the process ends: removes the files of the downloads under way, which end with it.
  virtual void abandon_downloads() {}
};

// Describes the running program to the updater (`updater::system_host` outside tests).
using HostProbe = std::function<updater::Host(std::string current_version)>;

// The facility on the system's updater, with its blocking transfers on worker threads.
[[nodiscard]] std::shared_ptr<Facility> system_facility(updater::Options options = {},
                                                        HostProbe host = updater::system_host);

}  // namespace rurored::update
