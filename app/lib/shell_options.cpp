/*
 * Turns the packaged context into shell options that keep the context alive for as long as they
 * need it.
 */
#include "app/lib/shell_options.hpp"

#include "shell/asset_serving.hpp"

namespace rurored::app {

shell::gtk::AppOptions shell_options(std::shared_ptr<const shell::AppContext> context,
                                     std::vector<std::string> argv) {
  const auto& config = context->config;
  // The authority pointer shares ownership of the whole context while pointing at one member of
  // it.
  shell::gtk::AppOptions options{
      .name = config.product_name,
      .version = context->package.version.to_string(),
      .identifier = config.identifier,
      .windows = {},
      .plugins = config.plugins,
      .argv = std::move(argv),
      .icon = context->default_window_icon,
      .serve = {},
      .authority = std::shared_ptr<const shell::Authority>(context, &context->authority),
      .view_made = {},
  };
  for (const auto& window : config.windows) {
    if (window.create) options.windows.push_back(window);
  }
  // Holding the context by value keeps the assets and the policy text valid at each call; an empty
  // policy is passed on as none.
  options.serve = [context](std::string_view uri) {
    const auto& policy = context->config.security.csp;
    return shell::serve_asset(
        context->assets, uri,
        policy.empty() ? std::nullopt : std::optional<std::string_view>(policy));
  };
  return options;
}

}  // namespace rurored::app
