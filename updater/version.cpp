/*
 * Parses semantic version text into a Version and ranks two of them by precedence. Parsing peels
 * the text from its right end, build metadata first, then pre-release, and what is left must be
 * the three numbers. Ranking relies on the form that parsing enforces, above all on numeric
 * identifiers having no leading zeros.
 */
#include "updater/version.hpp"

#include <algorithm>
#include <charconv>

namespace rurored::updater {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits, no leading zero, fits in 64 bits.
std::expected<std::uint64_t, std::string> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) {
    return std::unexpected("not a version number: \"" + std::string(s) + "\"");
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Digits alone can still overflow: 18446744073709551615 is the largest value accepted, and one
  // more makes from_chars report an error.
  if (ec != std::errc() || end != s.data() + s.size()) {
    return std::unexpected("version number too large: " + std::string(s));
  }
  return value;
}

// The parts are views into the caller's text, which must outlive them. Empty parts are kept, so
// "1..2" gives three and an empty text gives one; the callers' checks then reject them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::expected<Version, std::string> parse_version(std::string_view text) {
  const std::string bad = "invalid version \"" + std::string(text.substr(0, 64)) + "\"";
  if (text.starts_with('v')) text.remove_prefix(1);
  Version v;
  // Build metadata goes first because it may itself contain "-": in "1.2.3+a-b" a search for the
  // dash first would take "b" for a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = text.substr(plus + 1);
    for (auto id : split(build, '.')) {
      if (!identifier_chars(id)) return std::unexpected(bad);
    }
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      // Only all-digit identifiers are barred from a leading zero: "rc.01" fails, while "rc.0" and
      // "0a" pass.
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) {
        return std::unexpected(bad);
      }
      v.pre_release.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::unexpected(bad);
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = number(core[i]);
    if (!n) return std::unexpected(bad + ": " + n.error());
    *fields[i] = *n;
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any pre-release of the same numbers.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // At least one list is empty here, so when b's is not, a is the release and ranks higher.
    return b.pre_release.size() == 0
               ? (a.pre_release.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
               : std::strong_ordering::greater;
  }
  const auto n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    const bool xn = all_digits(x), yn = all_digits(y);
    // For "rc.9" against "rc.10", "rc" ties, then length 1 against 2 makes the first one less. No
    // conversion is needed, so identifiers too long for 64 bits compare correctly too.
    if (xn && yn) {
      // Equal-length digit strings without leading zeros compare as numbers; longer is larger.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // All shared identifiers tie here, so "alpha" ranks below "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace rurored::updater
