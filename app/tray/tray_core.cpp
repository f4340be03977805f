#include "app/tray/tray_core.hpp"

#include <optional>

#include "app/config/names.hpp"
#include "app/tray/appearance.hpp"
#include "app/tray/icons.hpp"
#include "app/tray/menu_model.hpp"
#include "app/tray/on_menu.hpp"
#include "app/tray/tray.hpp"
#include "app/window/show_main.hpp"

namespace rurored::tray {

std::expected<void, std::string> Tray::init_with(const IconFactory& factory) {
  const auto stored = links_.engine.latest();
  const Icons& faces = icons();
  shell::tray::IconOptions options{
      .id = std::string(TRAY_ID),
      .images = {faces.normal, faces.badge, faces.dimmed},
      .image = static_cast<std::size_t>(Face::dimmed),
      .title = std::string(config::PRODUCT_NAME),
      .menu = menu_model(*stored.snapshot, links_.updates.offer()),
      .on_select = [this](std::string_view id) { on_menu(links_, id); },
      .secondary_id = std::string(SECONDARY_ITEM),
  };
  auto icon = factory(std::move(options));
  if (!icon) return std::unexpected(icon.error());
  icon_ = std::move(*icon);
  shown_ = stored.number;
  made_ = true;
  return {};
}

void Tray::rebuild(std::uint64_t number, const daemon::Snapshot& snapshot) {
  // Before set-up has made the icon there is nothing to follow: it starts from the stored one.
  if (!made_) return;
  // The model and what it changes in the menu on show are worked out here, off the main thread;
  // only the toolkit's part runs there.
  const std::optional<std::string> offer = links_.updates.offer();
  const shell::tray::MenuPlan plan = planner_.plan(menu_model(snapshot, offer));
  const Face face = face_for(snapshot);
  const std::string tooltip = tooltip_for(snapshot);
  shell::Desktop& desktop = links_.desktop;
  (void)desktop.call([&] {
    if (number < shown_) return;
    shown_ = number;
    if (auto installed = icon_->set_menu(plan); !installed) {
      desktop.log_line("tray menu: " + installed.error());
    }
    (void)icon_->set_image(static_cast<std::size_t>(face));
    (void)icon_->set_title(tooltip);
  });
  // An offer settled while this menu was made may have been shown before it, and this menu,
  // made without it, has then taken its place: the tray follows the offer once more.
  if (links_.updates.offer() != offer) follow_offer();
}

void Tray::follow_offer() {
  const auto stored = links_.engine.latest();
  rebuild(stored.number, *stored.snapshot);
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
