#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace rurored::files {

// Where `replace_file` failed, with the error number.
struct ReplaceFailure {
  enum class Step {
    create,  // making the temporary file beside the target
    write,   // writing, setting the mode of or flushing the temporary file
    rename,  // putting the temporary file in the target's place
  };
  Step step = Step::create;
  int error = 0;  // errno
};

// Writes all of `bytes` to `fd`, again after an interruption; false with errno set on failure.
[[nodiscard]] bool write_all(int fd, std::span<const std::uint8_t> bytes);

// Replaces the file at `path` with `bytes` so that a reader finds the old content or the whole new
// one, also after a crash: a temporary file ".NAME.XXXXXX" beside it (mode 0600 unless `mode` is
// given), written and flushed, renamed over `path`, and the directory flushed. On failure the
// temporary file is gone and `path` is untouched.
[[nodiscard]] std::expected<void, ReplaceFailure> replace_file(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    std::optional<mode_t> mode = std::nullopt);

// Writes the new content to the temporary file's descriptor (open for reading too) and may check
// what it wrote; false to give up, with errno set when a call failed.
using FileFill = std::function<bool(int fd)>;

// `replace_file` with the content written by `fill`; a fill that gives up fails the write step
// and leaves `path` untouched.
[[nodiscard]] std::expected<void, ReplaceFailure> replace_file_with(
    const std::filesystem::path& path, const FileFill& fill,
    std::optional<mode_t> mode = std::nullopt);

[[nodiscard]] inline std::expected<void, ReplaceFailure> replace_file(
    const std::filesystem::path& path, std::string_view bytes,
    std::optional<mode_t> mode = std::nullopt) {
  return replace_file(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

}  // namespace rurored::files
