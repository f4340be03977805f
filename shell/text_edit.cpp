#include "shell/text_edit.hpp"

#include <unordered_map>
#include <utility>

#include "base/utf8.hpp"

namespace rurored::shell {
namespace {

struct Piece {
  std::string_view bytes;
  std::int64_t at = 0;     // UTF-16 offset in its text
  std::int64_t units = 0;  // UTF-16 length
};

// UTF-16 code units of well-formed UTF-8: one per character, two for one beyond the BMP.
std::int64_t utf16_units(std::string_view bytes) {
  std::int64_t units = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

// The text cut after each '}'; an ASCII byte never falls inside a character.
std::vector<Piece> pieces_of(std::string_view text) {
  std::vector<Piece> pieces;
  std::int64_t at = 0;
  while (!text.empty()) {
    const auto end = text.find('}');
    const auto size = end == std::string_view::npos ? text.size() : end + 1;
    const auto bytes = text.substr(0, size);
    const auto units = utf16_units(bytes);
    pieces.push_back({bytes, at, units});
    at += units;
    text.remove_prefix(size);
  }
  return pieces;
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

std::optional<TextEdit> edit_between(std::shared_ptr<const std::string> base,
                                     std::string_view target) {
  if (!base || target.size() < TEXT_EDIT_MIN_SIZE) return std::nullopt;
  if (!utf8::is_valid(*base) || !utf8::is_valid(target)) return std::nullopt;
  // Where each piece of the earlier text stands; a repeated piece is found at its first place.
  std::unordered_map<std::string_view, const Piece*> earlier;
  const auto base_pieces = pieces_of(*base);
  earlier.reserve(base_pieces.size());
  for (const auto& piece : base_pieces) earlier.try_emplace(piece.bytes, &piece);

  TextEdit edit{.base = std::move(base), .runs = {}, .literal = {}};
  const std::size_t most = target.size() / 4;
  for (const auto& piece : pieces_of(target)) {
    if (auto found = earlier.find(piece.bytes); found != earlier.end()) {
      add_run(edit.runs, found->second->at, piece.units);
      continue;
    }
    if (edit.literal.size() + piece.bytes.size() > most) return std::nullopt;
    edit.literal.append(piece.bytes);
    add_run(edit.runs, -1, piece.units);
  }
  return edit;
}

std::shared_ptr<const TextEdit> TextEdits::next(std::shared_ptr<const std::string> text,
                                                bool wanted) {
  std::shared_ptr<const std::string> earlier;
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
  }
  if (!wanted) return nullptr;
  auto edit = edit_between(std::move(earlier), *text);
  return edit ? std::make_shared<const TextEdit>(std::move(*edit)) : nullptr;
}

}  // namespace rurored::shell
