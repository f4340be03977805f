// The packaged configuration's values: identity, the window, the policies, the plugin settings.
#include "app/config/app_config.hpp"

#include <gtest/gtest.h>

namespace {

using rurored::config::packaged;

// Pins the values of the configuration built into the program, so that a change to any value
// checked here has to be made on purpose in two places. The tests read the shared object from
// packaged(): its identity, its one window, the content policies, the updater settings and the
// build settings. Window and plugin lookups are also tried with names that do not exist. The last
// test covers the package information, which is made separately and has to agree with the
// project's version.
TEST(AppConfig, Identity) {
  const auto& c = packaged();
  EXPECT_EQ(c.product_name, "Vevodivo Rurored");
  EXPECT_EQ(c.version, RURORED_PROJECT_VERSION);
  EXPECT_EQ(c.identifier, "io.vevodivo.rurored");
}

TEST(AppConfig, TheOneWindowIsHiddenFixedAndOffTheTaskBar) {
  const auto& c = packaged();
  ASSERT_EQ(c.windows.size(), 1u);
  // Lookup is by exact label and gives a null pointer when nothing matches, as the "Main" and
  // "settings" checks at the end show; hence the fatal check before the pointer is used.
  const auto* w = c.window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->url, "index.html");
  EXPECT_EQ(w->title, "Vevodivo Rurored");
  EXPECT_EQ(w->width, 360.0);
  EXPECT_EQ(w->height, 480.0);
  EXPECT_FALSE(w->resizable);
  EXPECT_FALSE(w->visible);
  EXPECT_TRUE(w->skip_taskbar);
  EXPECT_EQ(w->background_color,
            (rurored::shell::Rgba{.red = 10, .green = 20, .blue = 16, .alpha = 255}));
  EXPECT_TRUE(w->decorations && w->focus && w->shadow && w->create);
  EXPECT_FALSE(w->center || w->fullscreen || w->transparent || w->always_on_top || w->maximized);
  EXPECT_FALSE(w->x || w->y || w->min_width || w->max_width || w->user_agent);
  EXPECT_EQ(c.window("Main"), nullptr);
  EXPECT_EQ(c.window("settings"), nullptr);
}

TEST(AppConfig, OnlyTheDeclaredValuesDifferFromTheShellDefaults) {
  // Taken by value, so the assignments below change a local copy and not the packaged window.
  auto w = *packaged().window("main");
  const rurored::shell::WindowConfig defaults;
  w.title = defaults.title;
  w.width = defaults.width;
  w.height = defaults.height;
  w.resizable = defaults.resizable;
  w.visible = defaults.visible;
  w.skip_taskbar = defaults.skip_taskbar;
  w.background_color = defaults.background_color;
  EXPECT_EQ(w.label, defaults.label);
  EXPECT_EQ(w.url, defaults.url);
  EXPECT_EQ(w.drag_drop_enabled, defaults.drag_drop_enabled);
  EXPECT_EQ(w.incognito, defaults.incognito);
  EXPECT_EQ(w.javascript_disabled, defaults.javascript_disabled);
}

TEST(AppConfig, Policies) {
  const auto& s = packaged().security;
  EXPECT_EQ(s.csp,
            "default-src 'self'; img-src 'self' data:; connect-src ipc: http://ipc.localhost");
  // Differs from the packaged policy in connect-src alone, which gains 'self' and a WebSocket on
  // port 1780. That port also appears in build.dev_url, so the two have to change together.
  EXPECT_EQ(s.dev_csp,
            "default-src 'self'; img-src 'self' data:; "
            "connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:1780");
  EXPECT_TRUE(s.csp_modification);
  EXPECT_FALSE(s.freeze_prototype);
  EXPECT_FALSE(s.asset_protocol);
  EXPECT_TRUE(s.asset_protocol_scope.empty());
}

TEST(AppConfig, TheUpdaterIsTheOnlyPluginAndIsConfigured) {
  const auto& c = packaged();
  ASSERT_TRUE(c.plugins.is_object());
  EXPECT_EQ(c.plugins.size(), 1u);
  const auto& updater = c.plugin("updater");
  ASSERT_TRUE(updater.is_object());
  ASSERT_EQ(updater.size(), 2u);
  // With the size fixed at two, this key and the pubkey looked up below are the complete settings.
  EXPECT_EQ(updater.begin().key(), "endpoints");
  const auto& endpoints = updater.at("endpoints");
  ASSERT_TRUE(endpoints.is_array());
  ASSERT_EQ(endpoints.size(), 1u);
  const auto endpoint = endpoints[0].get<std::string>();
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/vevodivo-rurored/latest.json"));
  EXPECT_EQ(endpoint.find('?'), std::string::npos);
  EXPECT_EQ(endpoint.find('{'), std::string::npos);
  const auto& pubkey = updater.at("pubkey");
  ASSERT_TRUE(pubkey.is_string());
  EXPECT_EQ(pubkey.get<std::string>().size(), 152u);
  EXPECT_FALSE(pubkey.get<std::string>().starts_with("REPLACE_"));
  // A plugin without settings, or an empty name, gives a JSON null and not an error, so callers
  // can test for it with is_null().
  EXPECT_TRUE(c.plugin("opener").is_null());
  EXPECT_TRUE(c.plugin("notification").is_null());
  EXPECT_TRUE(c.plugin("").is_null());
}

TEST(AppConfig, ThePublicKeyIsAMinisignPublicKeyFile) {
  // base64 of "untrusted comment: ...\n" then the key line "RW..." (42 bytes of key, base64).
  const auto key = std::string(rurored::config::updater_pubkey());
  ASSERT_EQ(key.size(), 152u);
  // The 18 characters of "untrusted comment:" are six whole groups of three bytes, so they encode
  // to exactly 24 base64 characters whatever follows, and a prefix comparison works.
  EXPECT_TRUE(key.starts_with("dW50cnVzdGVkIGNvbW1lbnQ6"));  // "untrusted comment:"
}

TEST(AppConfig, BuildOnlySettings) {
  const auto& b = packaged().build;
  EXPECT_EQ(b.dev_url, "http://127.0.0.1:1780/");
  EXPECT_EQ(b.bundle_icons.size(), 6u);
  EXPECT_EQ(b.bundle_icons.front(), "icons/32x32.png");
}

TEST(PackageInfo, Values) {
  const auto p = rurored::config::make_package_info();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "Vevodivo Rurored");
  // One version: the project's, parsed.
  EXPECT_EQ(p->version, rurored::semver::parse(RURORED_PROJECT_VERSION));
  // Printing the parsed version must give back the same text, so the project version has to be
  // written in the form to_string() produces.
  EXPECT_EQ(p->version.to_string(), RURORED_PROJECT_VERSION);
  EXPECT_EQ(p->authors, "");
  EXPECT_EQ(p->description, "Vevodivo Rurored: menu-bar client for Vevodivo Networking");
  EXPECT_EQ(p->description.size(), 57u);
  // A value of its own, not derived from the product name: changing one does not change the other.
  EXPECT_EQ(p->package_name, "vevodivo-connect");
}

}  // namespace
