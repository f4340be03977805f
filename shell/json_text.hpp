#pragma once

#include <memory>
#include <string>

#include "shell/text_edit.hpp"

namespace rurored::shell {

// JSON text made elsewhere (the engine's stored snapshot), passed on byte for byte: never parsed
// or written again on its way to the page. Shared and never changed, so passing it copies nothing.
struct JsonText {
  explicit JsonText(std::shared_ptr<const std::string> shared,
                    std::shared_ptr<const TextEdit> from_earlier = nullptr)
      : text(std::move(shared)), edit(std::move(from_earlier)) {}
  explicit JsonText(std::string made)
      : text(std::make_shared<const std::string>(std::move(made))) {}

  std::shared_ptr<const std::string> text;  // never null
  // How `text` is made from an earlier text, when that was worked out (off the main thread), so
  // that a page still holding the earlier text is sent the difference only.
  std::shared_ptr<const TextEdit> edit{};
};

}  // namespace rurored::shell
