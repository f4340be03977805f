/*
 * Parses version texts strictly and writes them back. `parse_semver` peels the optional parts off
 * the end, build first and then pre-release, until only the three dotted numbers remain. Any part
 * that breaks its rule fails the whole text, with an error quoting the full input.
 */
#include "shell/semver.hpp"

#include <charconv>

namespace rurored::shell {
namespace {

// One dot-separated identifier list of a pre-release or build part: non-empty identifiers of
// [0-9A-Za-z-].
bool valid_identifiers(std::string_view part) {
  if (part.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = part.find('.', start);
    const auto id =
        part.substr(start, dot == std::string_view::npos ? part.size() - start : dot - start);
    if (id.empty()) return false;
    for (char c : id) {
      const bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    // After a trailing dot this equals the size, so the next identifier is empty and "rc." is
    // refused.
    start = dot + 1;
  }
}

// Takes "0" but not "01"; a sign, a stray character or a value beyond 64 bits fails too.
bool parse_number(std::string_view digits, std::uint64_t& out) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  const auto* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, out);
  return ec == std::errc{} && ptr == end;
}

}  // namespace

std::string SemVer::to_string() const {
  auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build.empty()) text += "+" + build;
  return text;
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  const auto bad = [&] {
    return std::unexpected("invalid version: \"" + std::string(text) + "\"");
  };
  SemVer v;
  auto rest = text;
  // The build is cut before looking for "-", since it may contain one: "1.0.0+a-b" has build "a-b"
  // and no pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(rest.substr(plus + 1))) return bad();
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    if (!valid_identifiers(rest.substr(dash + 1))) return bad();
    v.pre_release = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
  }
  const auto dot1 = rest.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return bad();
  if (!parse_number(rest.substr(0, dot1), v.major) ||
      !parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
      !parse_number(rest.substr(dot2 + 1), v.patch)) {
    return bad();
  }
  return v;
}

}  // namespace rurored::shell
