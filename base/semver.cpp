/*
 * Reads version text into a Version, writes it back out and orders two versions. parse works from
 * the back of the text to the front: it cuts off the build, then the pre-release, and needs
 * exactly three numbers in what is left. compare leans on the checks parse makes: since numeric
 * identifiers carry no leading zeros, it can order them as strings without converting them,
 * whatever their length.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <charconv>

namespace rurored::semver {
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
bool number(std::string_view s, std::uint64_t& value) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  // from_chars reports overflow through ec, so 18446744073709551616 (2^64) is refused rather than
  // wrapped.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

// Empty parts are kept: "1..2" gives "1", "", "2", and empty text gives one empty part. The
// callers' checks then refuse them. The parts are views into the caller's text.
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

std::string Version::to_string() const {
  auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i)
    text += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) text += "+" + build;
  return text;
}

std::expected<Version, std::string> parse(std::string_view text) {
  const auto bad = [&] {
    return std::unexpected("invalid version: \"" + std::string(text.substr(0, 64)) + "\"");
  };
  Version v;
  auto rest = text;
  // The build must go first because it may hold dashes: "1.0.0+a-b" has no pre-release. A second
  // '+' stays in the build and fails identifier_chars.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    const auto build = rest.substr(plus + 1);
    for (auto id : split(build, '.')) {
      if (!identifier_chars(id)) return bad();
    }
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; "1.0.0-a-b" has the single identifier "a-b".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      // "0" and "0a" pass, "01" does not.
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) {
        return bad();
      }
      v.pre_release.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3 || !number(core[0], v.major) || !number(core[1], v.minor) ||
      !number(core[2], v.patch)) {
    return bad();
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any pre-release of the same numbers.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // false orders before true, so the side that has a pre-release is the lesser.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  const auto n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    const bool xn = all_digits(x), yn = all_digits(y);
    // "9" against "10" is decided by length, 1 < 2, where a plain string comparison would put "10"
    // first.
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
  // The shared identifiers are equal here, so "rc" (1) ranks below "rc.1" (2).
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace rurored::semver
