#include "app/lib/shell_options.hpp"

#include <cmath>

#include "shell/asset_serving.hpp"

namespace rurored::app {
namespace {

shell::gtk::WindowDeclaration window_declaration(const shell::WindowConfig& config) {
  shell::gtk::WindowDeclaration declaration{
      .label = config.label,
      .title = config.title,
      .url = config.url,
      .width = static_cast<int>(std::lround(config.width)),
      .height = static_cast<int>(std::lround(config.height)),
      .resizable = config.resizable,
      .visible = config.visible,
      .skip_taskbar = config.skip_taskbar,
  };
  if (const auto& c = config.background_color)
    declaration.background = {c->red, c->green, c->blue, c->alpha};
  return declaration;
}

}  // namespace

shell::gtk::AppOptions shell_options(std::shared_ptr<const shell::AppContext> context,
                                     std::vector<std::string> argv) {
  const auto& config = context->config;
  shell::gtk::AppOptions options{
      .name = config.product_name,
      .version = context->package.version.to_string(),
      .identifier = config.identifier,
      .windows = {},
      .plugins = config.plugins,
      .argv = std::move(argv),
      .icon = {.rgba = context->default_window_icon.rgba,
               .width = static_cast<int>(context->default_window_icon.width),
               .height = static_cast<int>(context->default_window_icon.height)},
      .serve = {},
      .authority = std::shared_ptr<const shell::Authority>(context, &context->authority),
      .view_made = {},
  };
  for (const auto& window : config.windows) {
    if (window.create) options.windows.push_back(window_declaration(window));
  }
  options.serve = [context](std::string_view uri) {
    const auto& policy = context->config.security.csp;
    auto answer =
        shell::serve_asset(context->assets, uri,
                           policy.empty() ? std::nullopt : std::optional<std::string_view>(policy));
    return shell::gtk::PageAnswer{.status = answer.status,
                                  .content_type = std::move(answer.content_type),
                                  .body = std::move(answer.body),
                                  .csp = std::move(answer.csp)};
  };
  return options;
}

}  // namespace rurored::app
