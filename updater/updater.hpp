#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/install.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/package_kind.hpp"
#include "updater/transfer.hpp"

namespace rurored::updater {

// The running program, as the updater needs to know it.
struct Host {
  std::string current_version;
  PackageKind kind = PackageKind::unknown;
  std::filesystem::path appimage{};    // the AppImage it runs from, for kind appimage
  std::filesystem::path executable{};  // the running program, restarted after a package install
};

// The host of this process.
[[nodiscard]] Host system_host(std::string current_version);

// Everything but the packaged settings; the defaults are the product's.
struct Options {
  // A manifest is small: a minute for all of it.
  TransferLimits manifest{.deadline = std::chrono::seconds(60), .max_bytes = 1024 * 1024};
  // A package of up to 512 MiB: at least 1 KiB/s over any 30 s, and half an hour in all.
  TransferLimits package{.min_speed = 1024,
                         .stall_timeout = std::chrono::seconds(30),
                         .deadline = std::chrono::minutes(30),
                         .max_bytes = 512 * 1024 * 1024};
  // Trusted in place of the system's certificate authorities. Only code sets it (tests).
  std::optional<std::filesystem::path> ca_file;
  // Where the private download directory is made.
  std::filesystem::path temp_parent = "/tmp";
  ProgramRunner run_program;  // the package tool's runner; the real one when empty
  // Where a download lists its directory until the package tool takes the file; none: nowhere.
  std::shared_ptr<RunningDownloads> running;
};

// A newer release found by a check.
using Update = Release;

// The self-update facility: checks the endpoints for a newer release, downloads and verifies it,
// installs it. Blocking: run it off the main thread.
class Updater {
 public:
  // From the plugin settings ("endpoints": HTTPS URLs, "pubkey": the minisign key); an error
  // text when they cannot serve.
  [[nodiscard]] static std::expected<Updater, std::string> build(const nlohmann::json& settings,
                                                                 Host host, Options options = {});

  // Asks each endpoint in turn until one answers: 204 or a release that is not newer is no
  // update. The last endpoint's error when none answers.
  [[nodiscard]] std::expected<std::optional<Update>, std::string> check() const;

  // Downloads `update`, verifies its signature and installs exactly the verified bytes. The
  // program to restart on success.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> download_and_install(
      const Update& update) const;

 private:
  Updater(std::vector<std::string> endpoints, PublicKey key, Host host, Options options)
      : endpoints_(std::move(endpoints)),
        key_(key),
        host_(std::move(host)),
        options_(std::move(options)) {}

  [[nodiscard]] std::expected<std::optional<Update>, std::string> check_one(
      const std::string& endpoint) const;
  [[nodiscard]] TransferLimits limits(TransferLimits base) const;

  std::vector<std::string> endpoints_;
  PublicKey key_;
  Host host_;
  Options options_;
};

}  // namespace rurored::updater
