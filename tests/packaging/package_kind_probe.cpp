// Prints the kind the update facility finds for an executable against a dpkg database folder:
//   package_kind_probe DPKG_INFO_DIR EXECUTABLE
#include <cstdio>
#include <optional>
#include <string>

#include "updater/package_kind.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: package_kind_probe DPKG_INFO_DIR EXECUTABLE\n");
    return 2;
  }
  rurored::updater::KindProbe probe;
  probe.getenv = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  probe.dpkg_info = argv[1];
  probe.executable = argv[2];
  probe.rpm_owns = [](const std::filesystem::path&) { return false; };
  const auto name = rurored::updater::kind_name(rurored::updater::detect_kind(probe));
  std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
  return 0;
}
