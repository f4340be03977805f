#include "app/tray/tray_core.hpp"

#include "app/config/names.hpp"
#include "app/daemon/daemon.hpp"
#include "app/lib/show_main.hpp"
#include "app/tray/appearance.hpp"
#include "app/tray/icons.hpp"
#include "app/tray/menu_model.hpp"
#include "app/tray/on_menu.hpp"
#include "app/tray/tray.hpp"
#include "app/update/updates.hpp"

namespace rurored::tray {
namespace {

std::optional<std::string> update_offer(shell::Desktop& desktop) {
  return desktop.state().get<update::Updates>().available();
}

}  // namespace

std::expected<void, std::string> init_with(shell::Desktop& desktop, const IconFactory& factory) {
  const auto stored = desktop.state().get<daemon::Daemon>().stored();
  const Icons& faces = icons();
  shell::tray::IconOptions options{
      .id = std::string(TRAY_ID),
      .images = {faces.normal, faces.badge, faces.dimmed},
      .image = static_cast<std::size_t>(Face::dimmed),
      .title = std::string(config::PRODUCT_NAME),
      .menu = menu_model(*stored.snapshot, update_offer(desktop)),
      .on_select = [&desktop](std::string_view id) { on_menu(desktop, id); },
      .secondary_id = std::string(SECONDARY_ITEM),
  };
  auto icon = factory(std::move(options));
  if (!icon) return std::unexpected(icon.error());
  auto tray = std::make_shared<TrayIcon>();
  tray->icon = std::move(*icon);
  tray->shown = stored.number;
  desktop.state().manage(std::move(tray));
  return {};
}

void rebuild(shell::Desktop& desktop, std::uint64_t number, const daemon::Snapshot& snapshot) {
  // Before set-up has made the icon there is nothing to follow: it starts from the stored one.
  if (!desktop.state().has<TrayIcon>()) return;
  auto& tray = desktop.state().get<TrayIcon>();
  // The model and what it changes in the menu on show are worked out here, off the main thread;
  // only the toolkit's part runs there.
  const shell::tray::MenuPlan plan = tray.planner.plan(menu_model(snapshot, update_offer(desktop)));
  const Face face = face_for(snapshot);
  const std::string tooltip = tooltip_for(snapshot);
  (void)desktop.call([&] {
    if (number < tray.shown) return;
    tray.shown = number;
    if (auto installed = tray.icon->set_menu(plan); !installed) {
      desktop.log_line("tray menu: " + installed.error());
    }
    (void)tray.icon->set_image(static_cast<std::size_t>(face));
    (void)tray.icon->set_title(tooltip);
  });
}

void toggle_main(shell::Desktop& desktop) {
  const auto in_front = [&] {
    if (!desktop.has_window(app::MAIN_WINDOW)) return false;
    auto visible = desktop.is_window_visible(app::MAIN_WINDOW);
    if (!visible || !*visible) return false;
    auto focused = desktop.is_window_focused(app::MAIN_WINDOW);
    return focused && *focused;
  };
  if (!in_front()) {
    app::show_main(desktop);
    return;
  }
  (void)desktop.hide_window(app::MAIN_WINDOW);
}

}  // namespace rurored::tray
