// Arbitrary bytes as a release manifest. Nothing may crash or hang; a manifest that reads carries
// a signature only with a package URL (an empty signature is read as given; it fails at install).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/semver.hpp"
#include "updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto kind :
       {rurored::updater::PackageKind::appimage, rurored::updater::PackageKind::unknown}) {
    const auto targets = rurored::updater::target_names(kind);
    auto release = rurored::updater::read_manifest(bytes, targets);
    if (!release) continue;
    if (!release->has_package() && !release->signature.empty()) std::abort();
    if (auto version = rurored::semver::parse(release->version)) {
      // Precedence is a total order: a version equals itself.
      if (rurored::semver::compare(*version, *version) != 0) std::abort();
    }
  }
  (void)rurored::semver::parse(bytes);
  return 0;
}
