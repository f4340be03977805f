// The style rule that paints a window in its declared colour, whatever the C locale: GTK sets the
// user's, and CSS takes no decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/gtk/web_window.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace rurored::shell::gtk {
namespace {

struct BackgroundCase {
  const char* name;
  Rgba color;
  const char* want;
};

void PrintTo(const BackgroundCase& row, std::ostream* os) {
  *os << row.name;
}

const BackgroundCase kCases[] = {
    {.name = "opaque",
     .color = {.red = 10, .green = 20, .blue = 16, .alpha = 255},
     .want = "window { background-color: rgba(10, 20, 16, 1.000); }"},
    {.name = "transparent",
     .color = {.red = 255, .green = 255, .blue = 255, .alpha = 0},
     .want = "window { background-color: rgba(255, 255, 255, 0.000); }"},
    // 128 / 255 = 0.50196: rounded to the nearest thousandth.
    {.name = "half",
     .color = {.red = 0, .green = 0, .blue = 0, .alpha = 128},
     .want = "window { background-color: rgba(0, 0, 0, 0.502); }"},
    {.name = "one_step",
     .color = {.red = 1, .green = 2, .blue = 3, .alpha = 1},
     .want = "window { background-color: rgba(1, 2, 3, 0.004); }"},
};

class WindowBackground : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(WindowBackground, IsValidCss) {
  EXPECT_EQ(window_background_css(GetParam().color), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Colors, WindowBackground, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A locale whose numbers take a decimal comma, made for the test from the system's sources.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("comma_locale_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8";
    ::setenv("LOCPATH", dir_.c_str(), 1);
    {
#if defined(__SANITIZE_ADDRESS__)
      // glibc's newlocale loses the list of directories it makes from LOCPATH: not ours.
      __lsan::ScopedDisabler glibc_loses_the_search_path;
#endif
      locale_ = ::newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    }
    ::unsetenv("LOCPATH");
    if (locale_ == nullptr) GTEST_SKIP() << "the made locale does not load";
    before_ = ::uselocale(locale_);
  }
  void TearDown() override {
    if (locale_ != nullptr) {
      ::uselocale(before_);
      ::freelocale(locale_);
    }
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  locale_t locale_ = nullptr;
  locale_t before_ = nullptr;
};

TEST_F(CommaLocale, TheAlphaKeepsItsPoint) {
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the locale is not in force";
  EXPECT_EQ(window_background_css({.red = 10, .green = 20, .blue = 16, .alpha = 255}),
            "window { background-color: rgba(10, 20, 16, 1.000); }");
}

}  // namespace
}  // namespace rurored::shell::gtk
