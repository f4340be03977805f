#include "shell/loaded_code.hpp"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace rurored::shell {
namespace {

int collect_base(dl_phdr_info* info, std::size_t, void* bases) {
  static_cast<std::vector<std::uintptr_t>*>(bases)->push_back(info->dlpi_addr);
  return 0;
}

// Whether the object's code was patched when it was loaded: its pages then differ from the file.
bool has_text_relocations(const dl_phdr_info& info) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type != PT_DYNAMIC) continue;
    const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + header.p_vaddr);
    for (; entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == DT_TEXTREL) return true;
      if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0) return true;
    }
  }
  return false;
}

// The range the loader writes and then makes read-only (RELRO), empty without one.
std::pair<std::uintptr_t, std::uintptr_t> relocated_range(const dl_phdr_info& info) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type != PT_GNU_RELRO) continue;
    const std::uintptr_t start = info.dlpi_addr + header.p_vaddr;
    return {start, start + header.p_memsz};
  }
  return {0, 0};
}

struct Walk {
  const LoadedCode* before;
  std::uintptr_t page;
  std::size_t advised = 0;
};

struct Range {
  std::uintptr_t first;
  std::uintptr_t end;
};

int drop_object(dl_phdr_info* info, std::size_t, void* data) {
  auto& walk = *static_cast<Walk*>(data);
  if (walk.before->contains(info->dlpi_addr) || has_text_relocations(*info)) return 0;
  const auto [relro_start, relro_end] = relocated_range(*info);
  // The headers lie in the object's first segment: all of them are read before any page goes, as
  // reading one after would fault its page back in, and the kernel maps its neighbours with it.
  std::array<Range, 8> ranges{};
  std::size_t count = 0;
  const auto drop = [&] {
    for (const Range& range : std::span(ranges).first(count)) {
      if (::madvise(reinterpret_cast<void*>(range.first), range.end - range.first, MADV_DONTNEED) ==
          0) {
        walk.advised += range.end - range.first;
      }
    }
    count = 0;
  };
  const std::uintptr_t mask = ~(walk.page - 1);
  // Whether a segment other than the `self`-th one lies in the page at `at`.
  const auto shared = [&](ElfW(Half) self, std::uintptr_t at) {
    for (ElfW(Half) j = 0; j < info->dlpi_phnum; ++j) {
      const ElfW(Phdr)& other = info->dlpi_phdr[j];
      if (j == self || other.p_type != PT_LOAD || other.p_memsz == 0) continue;
      const std::uintptr_t start = info->dlpi_addr + other.p_vaddr;
      if ((start & mask) <= at && at < start + other.p_memsz) return true;
    }
    return false;
  };
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0) continue;
    // A page the segment shares with another one keeps its contents. Its last page holds only
    // the file's bytes unless the loader cleared a tail beyond them.
    const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
    const std::uintptr_t stop = start + header.p_memsz;
    std::uintptr_t first = start & mask;
    if (first != start && shared(i, first)) first += walk.page;
    std::uintptr_t end = (stop + walk.page - 1) & mask;
    if (end != stop && (header.p_filesz != header.p_memsz || shared(i, stop & mask))) {
      end -= walk.page;
    }
    if (end <= first || (first < relro_end && relro_start < end)) continue;
    if (count == ranges.size()) drop();  // more segments than any usual object has
    ranges[count++] = {first, end};
  }
  drop();
  return 0;
}

}  // namespace

LoadedCode LoadedCode::now() {
  LoadedCode code;
  ::dl_iterate_phdr(collect_base, &code.bases_);
  std::sort(code.bases_.begin(), code.bases_.end());
  return code;
}

bool LoadedCode::contains(std::uintptr_t base) const {
  return std::binary_search(bases_.begin(), bases_.end(), base);
}

std::size_t drop_code_pages_since(const LoadedCode& before) {
  Walk walk{.before = &before, .page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))};
  ::dl_iterate_phdr(drop_object, &walk);
  return walk.advised;
}

}  // namespace rurored::shell
