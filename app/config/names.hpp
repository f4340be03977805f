#pragma once

#include <string_view>

// The application's names, each written once here; the parts that show or use them include this
// header alone.
namespace rurored::config {

inline constexpr std::string_view PRODUCT_NAME = "Vevodivo Rurored";
inline constexpr std::string_view IDENTIFIER = "io.vevodivo.rurored";
// The label of the one window.
inline constexpr std::string_view MAIN_WINDOW = "main";

}  // namespace rurored::config
