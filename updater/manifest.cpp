/*
 * Turns the JSON body of a release manifest into a Release, working on a parsed document that
 * lives only for the one call. The version is required and everything else may be missing, so a
 * manifest without a usable package still succeeds, with an empty url. Target names come from the
 * package kind, most specific first, and the same list drives both the package search and the text
 * that reports a failed one.
 */
#include "updater/manifest.hpp"

#include <nlohmann/json.hpp>

namespace rurored::updater {
namespace {

using nlohmann::json;

// A member that is a string, or none.
const std::string* text_member(const json& object, const char* key) {
  // The returned pointer leads into the parsed document, so it must not outlive `object`.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::optional<std::string> optional_text(const json& object, const char* key) {
  if (const auto* s = text_member(object, key)) return *s;
  return std::nullopt;
}

// "url" and "signature" when the object carries both as strings. An empty address offers nothing
// to download, so the next target is tried and its signature never rides without a package.
bool take_package(const json& object, Release& release) {
  if (!object.is_object()) return false;
  const auto* url = text_member(object, "url");
  const auto* signature = text_member(object, "signature");
  if (!url || !signature || url->empty()) return false;
  // Written only after both members have passed, so a refused entry leaves `release` as it was for
  // the next target.
  release.url = *url;
  release.signature = *signature;
  return true;
}

}  // namespace

std::vector<std::string> target_names(PackageKind kind) {
  std::vector<std::string> names;
  // An unknown kind has an empty name, which would give "linux-x86_64-"; it gets the plain name
  // alone. For deb the list is "linux-x86_64-deb", "linux-x86_64".
  if (kind != PackageKind::unknown) {
    names.push_back("linux-x86_64-" + std::string(kind_name(kind)));
  }
  names.emplace_back("linux-x86_64");
  return names;
}

std::expected<Release, std::string> read_manifest(std::string_view body,
                                                  std::span<const std::string> targets) {
  // The final false turns off exceptions: bad text comes back as a discarded value, tested next.
  const json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return std::unexpected(std::string("release manifest is not JSON"));
  if (!doc.is_object()) {
    return std::unexpected(std::string("release manifest is not a JSON object"));
  }
  Release release;
  const auto* version = text_member(doc, "version");
  if (!version) version = text_member(doc, "name");
  if (!version) return std::unexpected(std::string("release manifest has no version"));
  release.version = *version;
  release.notes = optional_text(doc, "notes");
  release.pub_date = optional_text(doc, "pub_date");

  if (auto platforms = doc.find("platforms"); platforms != doc.end() && platforms->is_object()) {
    // The order of `targets` decides, not the order of the entries in the manifest.
    for (const auto& target : targets) {
      auto entry = platforms->find(target);
      if (entry != platforms->end() && take_package(*entry, release)) return release;
    }
  }
  // The result is ignored because having no package is no error here: the caller still gets the
  // version and asks has_package().
  take_package(doc, release);
  return release;
}

std::string no_package_text(std::span<const std::string> targets) {
  std::string tried;
  for (const auto& target : targets) tried += (tried.empty() ? "" : ", ") + target;
  return "release manifest has no package for " + tried;
}

}  // namespace rurored::updater
