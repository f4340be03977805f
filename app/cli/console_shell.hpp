#pragma once

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>

#include "app/config/names.hpp"
#include "app/daemon/shell.hpp"
#include "app/daemon/snapshot.hpp"
#include "app/daemon/texts.hpp"
#include "base/data_home.hpp"

namespace rurored::cli {

// Told once, with the error number, that standard output cannot be written any more: its reader
// went away or its disk is full. The pipe's signal does not end the process, so nothing else would
// tell.
using OutputLost = std::function<void(int error)>;

// A shell for the terminal: events and notices are printed, nothing is opened.
class ConsoleShell final : public daemon::Shell {
 public:
  explicit ConsoleShell(OutputLost output_lost) : output_lost_(std::move(output_lost)) {}

  void emit_status(std::uint64_t number, std::shared_ptr<const std::string> payload_json) override {
    std::lock_guard lock(mutex_);
    if (number < printed_ || lost_) return;  // overtaken by a newer snapshot, or nowhere to go
    printed_ = number;
    errno = 0;
    std::cout << daemon::STATUS_CHANGED_EVENT << ' ' << *payload_json << '\n' << std::flush;
    if (std::cout) return;
    lost_ = true;
    output_lost_(errno);
  }
  void rebuild_tray(std::uint64_t, const daemon::Snapshot&) override {}
  std::expected<void, std::string> show_notification(std::string_view title,
                                                     std::string_view body) override {
    std::cerr << "notice: " << title << ": " << body << '\n';
    return {};
  }
  std::expected<void, std::string> open_url(std::string_view) override {
    return std::unexpected(std::string("no browser in the terminal"));
  }
  std::optional<std::filesystem::path> app_data_dir() const override {
    auto data = user_data_home(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!data) return std::nullopt;
    return *data / config::IDENTIFIER;
  }
  void log_line(std::string_view line) override { std::cerr << line << '\n'; }

 private:
  const OutputLost output_lost_;
  std::mutex mutex_;
  std::uint64_t printed_ = 0;
  bool lost_ = false;
};

}  // namespace rurored::cli
