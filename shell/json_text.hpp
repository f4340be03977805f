#pragma once

#include <memory>
#include <string>

namespace rurored::shell {

// JSON text made elsewhere (the engine's stored snapshot), passed on byte for byte: never parsed
// or written again on its way to the page. Shared and never changed, so passing it copies nothing.
struct JsonText {
  explicit JsonText(std::shared_ptr<const std::string> shared) : text(std::move(shared)) {}
  explicit JsonText(std::string made)
      : text(std::make_shared<const std::string>(std::move(made))) {}

  std::shared_ptr<const std::string> text;  // never null
};

}  // namespace rurored::shell
