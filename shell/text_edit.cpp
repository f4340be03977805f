#include "shell/text_edit.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

#include "base/utf8.hpp"

namespace rurored::shell {
namespace {

// Whether every byte is ASCII, read a word at a time: most of the engine's JSON is.
bool ascii(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & 0x8080808080808080u) != 0) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// UTF-16 code units of well-formed UTF-8: one per character, two for one beyond the BMP.
std::int64_t utf16_units(std::string_view bytes) {
  if (ascii(bytes)) return static_cast<std::int64_t>(bytes.size());
  std::int64_t units = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

// Calls `each(bytes, at, units)` for the text cut after each '}' (an ASCII byte never falls
// inside a character), `at` and `units` in UTF-16 code units.
template <typename Each>
void for_each_piece(std::string_view text, Each&& each) {
  std::int64_t at = 0;
  while (!text.empty()) {
    const auto end = text.find('}');
    const auto size = end == std::string_view::npos ? text.size() : end + 1;
    const auto bytes = text.substr(0, size);
    const auto units = utf16_units(bytes);
    each(bytes, at, units);
    at += units;
    text.remove_prefix(size);
  }
}

// Appends a run, joined to the last one when it goes on where that one ended.
void add_run(std::vector<std::int64_t>& runs, std::int64_t from, std::int64_t count) {
  const auto n = runs.size();
  if (n >= 2 &&
      (from < 0 ? runs[n - 2] < 0 : runs[n - 2] >= 0 && runs[n - 2] + runs[n - 1] == from)) {
    runs[n - 1] += count;
    return;
  }
  runs.push_back(from);
  runs.push_back(count);
}

}  // namespace

// Where each piece of a text stands (UTF-16 offset), found by its bytes; a repeated piece at its
// first place. An open-addressed table of places in the text, for whose hash each piece's bytes
// are read once: the table is made while the text is the target of an edit and kept while it is
// the base of the next one. Texts are far below 4 GiB (the answer's limit), so 32 bits hold any
// offset.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text) : text_(text) {
    // The engine's JSON has a piece per 50 bytes or so; the table doubles when there are more,
    // and a huge text of few pieces (one long string) gets a small one.
    slots_.resize(std::bit_ceil(std::clamp<std::size_t>(text.size() / 48, 64, 64 * 1024)));
  }

  // The place of a piece with these bytes and hash, or -1.
  [[nodiscard]] std::int64_t find(std::string_view bytes, std::size_t hash) const {
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (slot.size == 0) return -1;
      if (slot.tag == tag && bytes_of(slot) == bytes) return slot.at;
    }
  }

  // Keeps the first place of each piece; `bytes` lies in the indexed text, `at` its UTF-16
  // offset there.
  void add(std::string_view bytes, std::size_t hash, std::int64_t at) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    put({.offset = static_cast<std::uint32_t>(bytes.data() - text_.data()),
         .size = static_cast<std::uint32_t>(bytes.size()),
         .tag = static_cast<std::uint32_t>(hash),
         .at = static_cast<std::uint32_t>(at)},
        hash);
  }

 private:
  struct Slot {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;  // 0: empty; no piece is empty
    std::uint32_t tag = 0;   // the hash's low half
    std::uint32_t at = 0;
  };

  std::string_view bytes_of(const Slot& slot) const { return text_.substr(slot.offset, slot.size); }

  void put(const Slot& piece, std::size_t hash) {
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (slot.size == 0) {
        slot = piece;
        ++count_;
        return;
      }
      if (slot.tag == piece.tag && bytes_of(slot) == bytes_of(piece)) return;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Slot& slot : old) {
      // The table never has 2^32 slots: the hash's low half places a slot as the whole would.
      if (slot.size != 0) put(slot, slot.tag);
    }
  }

  std::string_view text_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

namespace {

// Long enough for an edit to save anything, and short enough to be a base.
bool fits(std::string_view text) {
  return text.size() >= TEXT_EDIT_MIN_SIZE && text.size() <= TEXT_EDIT_MAX_SIZE;
}

std::size_t hash_of(std::string_view bytes) {
  return std::hash<std::string_view>{}(bytes);
}

// The index of a text known to be UTF-8.
std::shared_ptr<const TextIndex> index_of(std::string_view text) {
  auto index = std::make_shared<TextIndex>(text);
  for_each_piece(text, [&](std::string_view bytes, std::int64_t at, std::int64_t) {
    index->add(bytes, hash_of(bytes), at);
  });
  return index;
}

// The edit from the text that `earlier` indexes to `target` (both UTF-8), and the index of
// `target` made on the way: each of its pieces is hashed once for both.
std::optional<TextEdit> edit_with(std::shared_ptr<const std::string> base, const TextIndex& earlier,
                                  std::string_view target,
                                  std::shared_ptr<const TextIndex>* target_index) {
  std::shared_ptr<TextIndex> index;
  if (target_index != nullptr) index = std::make_shared<TextIndex>(target);
  TextEdit edit{.base = std::move(base), .runs = {}, .literal = {}};
  const std::size_t most = target.size() / 4;
  bool too_much = false;
  for_each_piece(target, [&](std::string_view bytes, std::int64_t at, std::int64_t units) {
    const std::size_t hash = hash_of(bytes);
    if (index) index->add(bytes, hash, at);
    if (too_much) return;
    if (const auto from = earlier.find(bytes, hash); from >= 0) {
      add_run(edit.runs, from, units);
      return;
    }
    if (edit.literal.size() + bytes.size() > most) {
      too_much = true;  // the rest is only indexed
      return;
    }
    edit.literal.append(bytes);
    add_run(edit.runs, -1, units);
  });
  if (target_index != nullptr) *target_index = std::move(index);
  if (too_much) return std::nullopt;
  return edit;
}

}  // namespace

std::optional<TextEdit> edit_between(std::shared_ptr<const std::string> base,
                                     std::string_view target) {
  if (!base || !fits(*base) || !fits(target)) return std::nullopt;
  if (!utf8::is_valid(*base) || !utf8::is_valid(target)) return std::nullopt;
  const auto earlier = index_of(*base);
  return edit_with(std::move(base), *earlier, target, nullptr);
}

std::shared_ptr<const TextEdit> TextEdits::next(std::shared_ptr<const std::string> text,
                                                bool wanted) {
  std::shared_ptr<const std::string> earlier;
  Indexed indexed;
  wanted = wanted && text->size() <= TEXT_EDIT_MAX_SIZE;
  {
    std::lock_guard lock(mutex_);
    earlier = last_ ? std::move(last_) : unwanted_.lock();
    // Unwanted, the text is held only by those it went to: a page subscribing meanwhile gets it
    // as its base, and with no page it is not held here.
    if (wanted) {
      last_ = text;
      unwanted_.reset();
    } else {
      last_ = nullptr;
      unwanted_ = text;
    }
    indexed = std::exchange(indexed_, {});
  }
  if (!wanted || !earlier || !fits(*earlier) || !fits(*text) || !utf8::is_valid(*text)) {
    return nullptr;
  }
  // The text before was indexed as it came, unless nobody wanted its edit then.
  if (indexed.text != earlier) {
    if (!utf8::is_valid(*earlier)) return nullptr;
    indexed = {.text = earlier, .index = index_of(*earlier)};
  }
  std::shared_ptr<const TextIndex> index;
  auto edit = edit_with(earlier, *indexed.index, *text, &index);
  {
    // Kept for the next text only if no later one has come in the meantime.
    std::lock_guard lock(mutex_);
    if (last_ == text) indexed_ = {.text = text, .index = std::move(index)};
  }
  return edit ? std::make_shared<const TextEdit>(std::move(*edit)) : nullptr;
}

}  // namespace rurored::shell
