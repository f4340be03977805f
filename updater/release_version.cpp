/*
 * Reads release versions with an optional leading "v" and compares them by meaning, falling back
 * to the exact text when either is not a semantic version.
 */
#include "updater/release_version.hpp"

namespace rurored::updater {

std::expected<semver::Version, std::string> release_version(std::string_view text) {
  // Only one "v" is dropped, and only in lower case.
  if (text.starts_with('v')) text.remove_prefix(1);
  return semver::parse(text);
}

bool same_release(std::string_view a, std::string_view b) {
  const auto first = release_version(a);
  const auto second = release_version(b);
  if (first && second) return *first == *second;
  return a == b;
}

}  // namespace rurored::updater
