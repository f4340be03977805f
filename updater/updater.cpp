#include "updater/updater.hpp"

#include "base/semver.hpp"
#include "updater/download_file.hpp"
#include "updater/endpoint.hpp"
#include "updater/process.hpp"
#include "updater/release_version.hpp"

namespace rurored::updater {
namespace {

std::string status_error(long status, const std::string& url) {
  return "the update server answered HTTP " + std::to_string(status) + " for " + url;
}

bool success(long status) {
  return status >= 200 && status <= 299;
}

// A download's directory on the list of the running ones, until `end` or its own end.
class Listed {
 public:
  Listed(RunningDownloads* list, std::filesystem::path dir) : list_(list), dir_(std::move(dir)) {
    if (list_ != nullptr) list_->add(dir_);
  }
  Listed(const Listed&) = delete;
  Listed& operator=(const Listed&) = delete;
  ~Listed() { end(); }
  void end() {
    if (list_ != nullptr) list_->remove(dir_);
    list_ = nullptr;
  }

 private:
  RunningDownloads* list_;
  std::filesystem::path dir_;
};

}  // namespace

Host system_host(std::string current_version) {
  const auto probe = system_probe();
  Host host;
  host.current_version = std::move(current_version);
  host.kind = system_kind();
  if (auto appimage = appimage_of(probe)) host.appimage = std::move(*appimage);
  host.executable = probe.executable;
  return host;
}

std::expected<Updater, std::string> Updater::build(const nlohmann::json& settings, Host host,
                                                   Options options) {
  if (!settings.is_object()) return std::unexpected(std::string("updater settings are missing"));
  auto endpoints_it = settings.find("endpoints");
  if (endpoints_it == settings.end() || !endpoints_it->is_array() || endpoints_it->empty()) {
    return std::unexpected(std::string("no update endpoint is configured"));
  }
  std::vector<std::string> endpoints;
  for (const auto& e : *endpoints_it) {
    if (!e.is_string()) return std::unexpected(std::string("an update endpoint is not a text"));
    const auto& url = e.get_ref<const std::string&>();
    if (!is_https_url(url)) {
      return std::unexpected("update endpoint must use HTTPS: " + url);
    }
    endpoints.push_back(url);
  }
  auto pubkey_it = settings.find("pubkey");
  if (pubkey_it == settings.end() || !pubkey_it->is_string()) {
    return std::unexpected(std::string("no update public key is configured"));
  }
  auto key = read_public_key(pubkey_it->get_ref<const std::string&>());
  if (!key) return std::unexpected(std::string(signature_error_text(key.error())));
  if (!release_version(host.current_version)) {
    return std::unexpected("the running version is not a semantic version: " +
                           host.current_version);
  }
  return Updater(std::move(endpoints), *key, std::move(host), std::move(options));
}

TransferLimits Updater::limits(TransferLimits base) const {
  base.ca_file = options_.ca_file;
  return base;
}

std::expected<std::optional<Update>, std::string> Updater::check() const {
  std::string last_error;
  for (const auto& endpoint : endpoints_) {
    auto found = check_one(endpoint);
    if (found) return found;
    last_error = std::move(found.error());
  }
  return std::unexpected(last_error);
}

std::expected<std::optional<Update>, std::string> Updater::check_one(
    const std::string& endpoint) const {
  const auto url = expand_endpoint(endpoint, {.current_version = host_.current_version,
                                              .target = "linux",
                                              .arch = "x86_64",
                                              .bundle_type = kind_name(host_.kind)});
  std::string body;
  auto status = https_get(url, limits(options_.manifest), [&](std::span<const unsigned char> p) {
    body.append(reinterpret_cast<const char*>(p.data()), p.size());
    return true;
  });
  if (!status) return std::unexpected(status.error());
  if (*status == 204) return std::nullopt;
  if (!success(*status)) return std::unexpected(status_error(*status, url));

  const auto targets = target_names(host_.kind);
  auto release = read_manifest(body, targets);
  if (!release) return std::unexpected(release.error());
  auto offered = release_version(release->version);
  if (!offered) return std::unexpected("release manifest: " + offered.error());
  const auto running = release_version(host_.current_version);  // checked by build
  if (semver::compare(*offered, *running) <= 0) return std::nullopt;
  // Refused here, so that no offer is shown that could never install.
  if (!release->has_package()) return std::unexpected(no_package_text(targets));
  if (!is_https_url(release->url)) {
    return std::unexpected("update download must use HTTPS: " + release->url);
  }
  return std::optional<Update>(std::move(*release));
}

std::expected<std::filesystem::path, std::string> Updater::download_and_install(
    const Update& update) const {
  if (host_.kind == PackageKind::unknown) {
    return std::unexpected(std::string(
        "this copy was not installed from an AppImage or a package, so it cannot update itself"));
  }
  if (update.signature.empty()) return std::unexpected(std::string("the update is not signed"));
  auto signature = read_signature(update.signature);
  if (!signature) return std::unexpected(std::string(signature_error_text(signature.error())));
  if (!is_https_url(update.url)) {
    return std::unexpected("update download must use HTTPS: " + update.url);
  }

  // What downloads cut short by a quit or a crash left would otherwise stay for good.
  remove_abandoned_dirs(options_.temp_parent);
  auto dir = PrivateDir::create(options_.temp_parent);
  if (!dir) return std::unexpected(dir.error());
  Listed listed(options_.running.get(), dir->path());
  auto file = DownloadFile::create(dir->path() / ("update." + std::string(kind_name(host_.kind))));
  if (!file) return std::unexpected(file.error());
  auto status = https_get(update.url, limits(options_.package),
                          [&](std::span<const unsigned char> p) { return file->write(p); });
  if (!status) return std::unexpected(status.error());
  if (!success(*status)) return std::unexpected(status_error(*status, update.url));

  // What is verified is read back through the download's own descriptor; an AppImage is written
  // from there again, and only when it hashes as what was verified.
  if (auto sealed = file->seal(); !sealed) return std::unexpected(sealed.error());
  auto verified = file->verify(*signature, key_, update.version);
  if (!verified) return std::unexpected(verified.error());

  if (host_.kind == PackageKind::appimage) {
    auto replaced = replace_appimage(host_.appimage,
                                     [&](int fd) { return file->copy_verified(fd, *verified); });
    if (!replaced) return std::unexpected(replaced.error());
    return host_.appimage;
  }
  // The package tool opens the file by its path, as root: the path must still name the verified
  // file. No other user can change it or its directory. What stays open is a window between this
  // check and the tool's reading in which a process of this same user could write the file; such
  // a process could as well change the program that is running now.
  if (auto in_place = file->check_in_place(); !in_place) {
    return std::unexpected(in_place.error());
  }
  // From here the file is the package tool's: a quit while the tool runs leaves it to the tool.
  listed.end();
  const auto command = package_tool_command(host_.kind, file->path());
  auto ran = options_.run_program ? options_.run_program(command) : run_program(command);
  if (!ran) return std::unexpected(ran.error());
  if (*ran != 0) {
    return std::unexpected("the package tool ended with status " + std::to_string(*ran));
  }
  return host_.executable;
}

}  // namespace rurored::updater
