#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rurored::shell {

// How to make a text out of an earlier one that the reader still holds: runs copied from the
// earlier text and runs taken in turn from `literal`. Offsets and counts are in UTF-16 code
// units, the units of the page's strings, so the page rebuilds the text without decoding bytes.
struct TextEdit {
  std::shared_ptr<const std::string> base;  // the earlier text; never null
  // Pairs (from, count): from >= 0 copies `count` units of `base` from there; from == -1 takes the
  // next `count` units of `literal`.
  std::vector<std::int64_t> runs;
  std::string literal;  // UTF-8, whole characters
};

// Texts shorter than this go whole: an edit would save next to nothing.
inline constexpr std::size_t TEXT_EDIT_MIN_SIZE = 64 * 1024;
// Texts longer than this, which only a daemon sending huge texts makes, go whole and are no edit's
// base: the page is not handed them in a call but fetches them, and keeps none.
inline constexpr std::size_t TEXT_EDIT_MAX_SIZE = std::size_t{16} << 20;

// The edit that makes `target` from `base`, worked out over pieces that end at each '}' (in the
// engine's JSON, mostly one object each), matched by their bytes wherever they stand in `base`.
// None when `target` is short, either text is not UTF-8 or above TEXT_EDIT_MAX_SIZE, or the edit
// would carry more than a quarter of `target`.
[[nodiscard]] std::optional<TextEdit> edit_between(std::shared_ptr<const std::string> base,
                                                   std::string_view target);

class TextIndex;

// A stream of texts, each given with its edit from the one before; safe from any thread. Each
// text's pieces are indexed as it comes, so the next edit reads only the next text.
class TextEdits {
 public:
  // The edit from the text given last to `text`, which is given last from now on; null where
  // `edit_between` finds none, or, without `wanted` or for a text above TEXT_EDIT_MAX_SIZE, at
  // once: nobody would read the edit, and the text is then kept only while others hold it.
  [[nodiscard]] std::shared_ptr<const TextEdit> next(std::shared_ptr<const std::string> text,
                                                     bool wanted = true);

 private:
  struct Indexed {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const TextIndex> index;  // of `text`
  };

  std::mutex mutex_;
  std::shared_ptr<const std::string> last_;    // the text given last, when it was wanted
  std::weak_ptr<const std::string> unwanted_;  // or else
  Indexed indexed_;                            // of `last_`
};

}  // namespace rurored::shell
