#include "shell/tray/indicator.hpp"

#include "shell/tray/image_files.hpp"
#include "shell/tray/indicator_library.hpp"
#include "shell/tray/native_menu.hpp"

namespace rurored::shell::tray {
namespace {

constexpr int CATEGORY_APPLICATION_STATUS = 0;
constexpr int STATUS_ACTIVE = 1;

struct ObjectUnref {
  void operator()(GObject* object) const { g_object_unref(object); }
};

class Indicator final : public Icon {
 public:
  Indicator(const IndicatorLibrary& library, std::unique_ptr<ImageFiles> files, MenuEvents events)
      : library_(library), files_(std::move(files)), events_(std::move(events)) {}

  ~Indicator() override {
    indicator_.reset();  // drops its hold on the menu first
    menu_ = {};
  }

  std::expected<void, std::string> create(const IconOptions& options) {
    const auto& icon = files_->path(options.image);
    indicator_.reset(
        library_.create(options.id.c_str(), icon.c_str(), CATEGORY_APPLICATION_STATUS));
    if (!indicator_) return std::unexpected(library_.name + " could not create the indicator");
    // Images go by absolute path, never through a theme path: the library's fallback icon
    // (no StatusNotifierWatcher) reads past the end of the theme's search path when one is set.
    library_.set_icon_full(indicator_.get(), icon.c_str(), options.title.c_str());
    library_.set_title(indicator_.get(), options.title.c_str());
    title_ = options.title;
    image_ = options.image;
    build_menu(options.menu);
    library_.set_status(indicator_.get(), STATUS_ACTIVE);
    return {};
  }

  std::expected<void, std::string> set_menu(const MenuPlan& plan) override {
    if (!menu_.menu) return std::unexpected(std::string("the menu was never built"));
    // Most changes of the daemon's state leave the menu as it is.
    if (plan.steps.empty() && plan.menu == menu_.model) return {};
    // The target may be among the widgets replaced: the library must not hold on to it.
    library_.set_secondary_activate_target(indicator_.get(), nullptr);
    const bool updated = update_native_menu(menu_, plan, events_);
    if (menu_.secondary != nullptr) {
      library_.set_secondary_activate_target(indicator_.get(), menu_.secondary);
    }
    if (!updated) return std::unexpected(std::string("the menu was never built"));
    return {};
  }

  std::expected<void, std::string> set_image(std::size_t index) override {
    if (index >= files_->size()) return std::unexpected(std::string("no such tray image"));
    // The image on show again: nothing for the library or the host to do.
    if (index == image_) return {};
    image_ = index;
    library_.set_icon_full(indicator_.get(), files_->path(index).c_str(), title_.c_str());
    return {};
  }

  std::expected<void, std::string> set_title(std::string_view title) override {
    if (title == title_) return {};
    title_ = std::string(title);
    library_.set_title(indicator_.get(), title_.c_str());
    return {};
  }

 private:
  void build_menu(const Menu& model) {
    menu_ = build_native_menu(model, events_);
    library_.set_menu(indicator_.get(), GTK_MENU(menu_.menu.get()));
    if (menu_.secondary != nullptr) {
      library_.set_secondary_activate_target(indicator_.get(), menu_.secondary);
    }
  }

  const IndicatorLibrary& library_;
  std::unique_ptr<ImageFiles> files_;
  MenuEvents events_;  // the menus' widgets point at it
  std::unique_ptr<GObject, ObjectUnref> indicator_;
  NativeMenu menu_;
  std::string title_;
  std::size_t image_ = 0;  // the image on show
};

}  // namespace

std::expected<std::unique_ptr<Icon>, std::string> create_indicator(IconOptions options) {
  auto library = indicator_library();
  if (!library) return std::unexpected(library.error());
  if (options.image >= options.images.size()) return std::unexpected(std::string("no tray image"));
  auto files = ImageFiles::write(options.images, options.id);
  if (!files) return std::unexpected(files.error());
  auto indicator = std::make_unique<Indicator>(
      **library, std::move(*files),
      MenuEvents{.on_select = std::move(options.on_select), .secondary_id = options.secondary_id});
  if (auto created = indicator->create(options); !created) return std::unexpected(created.error());
  return std::unique_ptr<Icon>(std::move(indicator));
}

}  // namespace rurored::shell::tray
