// The self-update facility of the running program: the updater, on threads of its own so that
// no transfer blocks the main thread or the runtime that the engine runs on.
#include <exception>
#include <string>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "app/update/facility.hpp"
#include "updater/updater.hpp"

namespace rurored::update {
namespace {

template <class Result>
using Work = std::function<Result()>;

// Library failures stop here and become the facility's error text.
template <class Result>
Result guarded(const Work<Result>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("updater: ") + e.what());
  } catch (...) {
    return std::unexpected(std::string("updater: unknown failure"));
  }
}

template <class Result>
asio::awaitable<Result> run_guarded(Work<Result> work) {
  co_return guarded(work);
}

class SystemFacility final : public Facility {
 public:
  SystemFacility(updater::Options options, HostProbe host)
      : options_(listing_downloads(std::move(options))), host_(std::move(host)) {}

  asio::awaitable<std::expected<std::optional<std::string>, std::string>> check(
      shell::Desktop& desktop) override {
    using Result = std::expected<std::optional<std::string>, std::string>;
    Work<Result> work = [settings = desktop.plugin_config("updater"),
                         version = std::string(desktop.version()), this]() -> Result {
      auto found = find(settings, version);
      if (!found) return std::unexpected(found.error());
      if (!*found) return std::nullopt;
      return (*found)->update.version;
    };
    co_return co_await off_thread(std::move(work));
  }

  asio::awaitable<std::expected<std::optional<std::filesystem::path>, std::string>> install(
      shell::Desktop& desktop) override {
    using Result = std::expected<std::optional<std::filesystem::path>, std::string>;
    Work<Result> work = [settings = desktop.plugin_config("updater"),
                         version = std::string(desktop.version()), this]() -> Result {
      auto found = find(settings, version);
      if (!found) return std::unexpected(found.error());
      if (!*found) return std::nullopt;
      auto program = (*found)->updater.download_and_install((*found)->update);
      if (!program) return std::unexpected(program.error());
      return *program;
    };
    co_return co_await off_thread(std::move(work));
  }

  void abandon_downloads() override { options_.running->discard(); }

 private:
  static updater::Options listing_downloads(updater::Options options) {
    if (!options.running) options.running = std::make_shared<updater::RunningDownloads>();
    return options;
  }

  // A newer release and the updater that found it.
  struct Found {
    updater::Updater updater;
    updater::Update update;
  };

  // The updater from the packaged settings asks the endpoints; none when nothing is newer.
  std::expected<std::optional<Found>, std::string> find(const nlohmann::json& settings,
                                                        const std::string& version) const {
    auto updater = updater::Updater::build(settings, host_(version), options_);
    if (!updater) return std::unexpected(updater.error());
    auto found = updater->check();
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    return Found{.updater = std::move(*updater), .update = std::move(**found)};
  }

  // Runs `work` on the facility's threads; the caller resumes on its own executor.
  template <class Result>
  asio::awaitable<Result> off_thread(Work<Result> work) {
    // A coroutine function, not a capturing lambda: its frame owns `work`.
    co_return co_await asio::co_spawn(pool_.get_executor(), run_guarded(std::move(work)),
                                      asio::use_awaitable);
  }

  const updater::Options options_;
  const HostProbe host_;
  // A scheduled check, a check from the tray and an install may run at once.
  asio::thread_pool pool_{3};
};

}  // namespace

std::shared_ptr<Facility> system_facility(updater::Options options, HostProbe host) {
  return std::make_shared<SystemFacility>(std::move(options), std::move(host));
}

}  // namespace rurored::update
