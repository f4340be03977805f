// When updates are looked for: the schedule, the check and the install.
#include <chrono>
#include <exception>

#include <asio/co_spawn.hpp>

#include "app/config/names.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/notify.hpp"
#include "app/update/texts.hpp"
#include "app/update/updates.hpp"
#include "base/exception_text.hpp"

namespace rurored::update {
namespace {

constexpr std::chrono::seconds FIRST_CHECK_DELAY{120};
constexpr std::chrono::seconds CHECK_PERIOD{21600};

// One scheduled check; a failure of any kind is its error text, so the schedule goes on.
asio::awaitable<std::expected<void, std::string>> scheduled_check(Updates& updates) {
  try {
    co_return co_await check(updates, false);
  } catch (...) {
    co_return std::unexpected(exception_text(std::current_exception()));
  }
}

asio::awaitable<void> check_loop(Updates& updates) {
  auto& clock = updates.engine().clock();
  co_await clock.sleep_for(FIRST_CHECK_DELAY);
  for (;;) {
    auto checked = co_await scheduled_check(updates);
    if (!checked) updates.desktop().log_line(std::string(CHECK_FAILED_PREFIX) + checked.error());
    // Counted from the end of the check, however long it took.
    co_await clock.sleep_for(CHECK_PERIOD);
  }
}

// Marks an install as running for as long as it lives, so that no way out of an install, not
// even an abandoned one, leaves the mark behind.
class InstallMark {
 public:
  explicit InstallMark(Updates& state) : state_(state) {}
  InstallMark(const InstallMark&) = delete;
  InstallMark& operator=(const InstallMark&) = delete;
  ~InstallMark() { state_.end_install(); }

 private:
  Updates& state_;
};

}  // namespace

bool configured(shell::Desktop& desktop) {
  const auto& settings = desktop.plugin_config("updater");
  if (!settings.is_object()) return false;
  auto key = settings.find("pubkey");
  if (key == settings.end() || !key->is_string()) return false;
  const auto& text = key->get_ref<const std::string&>();
  return !text.empty() && !text.starts_with("REPLACE_");
}

void start(Updates& updates) {
  shell::Desktop& desktop = updates.desktop();
  if (!configured(desktop)) {
    desktop.log_line(UPDATES_OFF_LINE);
    return;
  }
  start_schedule(updates, desktop.runtime());
}

void start_schedule(Updates& updates, asio::any_io_executor executor) {
  asio::co_spawn(executor, check_loop(updates), [&updates](std::exception_ptr failure) {
    if (!failure) return;
    updates.desktop().log_line(std::string(CHECK_FAILED_PREFIX) + exception_text(failure));
  });
}

asio::awaitable<std::expected<void, std::string>> check(Updates& state, bool interactive) {
  shell::Desktop& desktop = state.desktop();
  auto& daemon = state.engine();
  if (!configured(desktop)) {
    if (interactive) daemon::notify(daemon, config::PRODUCT_NAME, NOT_CONFIGURED_BODY);
    co_return std::expected<void, std::string>{};
  }
  auto found = co_await state.facility().check(desktop);
  if (!found) {
    if (interactive) daemon::notify(daemon, CHECK_FAILED_TITLE, found.error());
    co_return std::unexpected(found.error());
  }
  if (!*found) {
    state.set_available(std::nullopt);
    if (interactive) daemon::notify(daemon, UP_TO_DATE_TITLE, "");
    state.announce_offer();
    co_return std::expected<void, std::string>{};
  }
  const std::string version = **found;
  state.set_available(version);
  const auto before = state.replace_announced(version);
  if (!before || *before != version || interactive) {
    daemon::notify(daemon, available_title(version), AVAILABLE_BODY);
  }
  state.announce_offer();
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> install(Updates& state) {
  shell::Desktop& desktop = state.desktop();
  if (!state.begin_install()) co_return;
  std::expected<std::optional<std::filesystem::path>, std::string> outcome;
  {
    const InstallMark mark(state);  // ended before the outcome is handled
    try {
      outcome = co_await state.facility().install(desktop);
    } catch (...) {
      outcome = std::unexpected(exception_text(std::current_exception()));
    }
  }

  auto& daemon = state.engine();
  if (!outcome) {
    daemon::notify(daemon, INSTALL_FAILED_TITLE, outcome.error());
    co_return;
  }
  if (!*outcome) {
    state.set_available(std::nullopt);
    state.announce_offer();
    co_return;
  }
  // Returns only when the new program could not be started.
  auto restarted = desktop.restart(**outcome);
  if (!restarted) {
    desktop.log_line(std::string(RESTART_FAILED_PREFIX) + restarted.error());
    daemon::notify(daemon, INSTALL_FAILED_TITLE, restarted.error());
  }
}

}  // namespace rurored::update
