#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rurored::shell {

// The shared objects loaded in this process at one moment, by load address.
class LoadedCode {
 public:
  [[nodiscard]] static LoadedCode now();

  [[nodiscard]] bool contains(std::uintptr_t base) const;

 private:
  std::vector<std::uintptr_t> bases_;  // sorted
};

// Lets go of the resident pages of the segments that no one writes (code and read-only data) of
// every shared object loaded since `before`: they are the file's bytes, so the next use reads
// them back from the page cache. Writable segments, and with them every relocated page, are
// left alone, as is an object with relocations in its code. Objects cannot be unloaded meanwhile:
// the loader's list is held for the whole walk. Answers the bytes advised.
std::size_t drop_code_pages_since(const LoadedCode& before);

}  // namespace rurored::shell
