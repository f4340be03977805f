#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "tests/updater/release_server.hpp"
#include "updater/updater.hpp"

namespace rurored::updater_testing {

// A release server on loopback, a signing key and the options that trust the server.
struct UpdaterFixture : testing::Test {
  TempDir dir;
  std::unique_ptr<ReleaseServer> server;
  KeyPair key;

  void SetUp() override {
    fs::create_directories(dir.path / "server");
    fs::create_directories(dir.path / "tmp");
    // Whatever the umask: a parent that another user could write to holds no package install.
    fs::permissions(dir.path / "tmp", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    server = std::make_unique<ReleaseServer>(dir.path / "server");
    key = KeyPair::make(dir.path, "release");
  }

  [[nodiscard]] updater::Options options() const {
    updater::Options o;
    o.ca_file = server->ca_file();
    o.manifest.connect_timeout = std::chrono::seconds(5);
    o.manifest.stall_timeout = std::chrono::seconds(1);
    o.manifest.deadline = std::chrono::seconds(2);
    o.package.connect_timeout = std::chrono::seconds(5);
    o.package.stall_timeout = std::chrono::seconds(1);
    o.temp_parent = dir.path / "tmp";
    return o;
  }

  [[nodiscard]] nlohmann::json settings(const std::vector<std::string>& endpoints) const {
    return {{"endpoints", endpoints}, {"pubkey", key.setting()}};
  }

  [[nodiscard]] static nlohmann::json manifest(const std::string& version,
                                               const std::string& url = "https://127.0.0.1/p",
                                               const std::string& signature = "c2ln") {
    return {{"version", version}, {"url", url}, {"signature", signature}};
  }

  // Whatever the updater left in its temporary parent (nothing, after every outcome).
  [[nodiscard]] std::vector<fs::path> temp_leftovers() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path / "tmp")) out.push_back(e.path());
    return out;
  }
};

}  // namespace rurored::updater_testing
