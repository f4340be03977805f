#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/semver.hpp"

namespace rurored::updater {

// A release's version as manifests and signatures write it: a semantic version, often as a tag
// with a leading "v" ("v0.2.0").
[[nodiscard]] std::expected<semver::Version, std::string> release_version(std::string_view text);

// Whether two texts name the same release: equal versions when both read as one ("v0.2.0" and
// "0.2.0"), else equal bytes.
[[nodiscard]] bool same_release(std::string_view a, std::string_view b);

}  // namespace rurored::updater
