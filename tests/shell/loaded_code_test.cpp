#include "shell/loaded_code.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace rurored::shell {
namespace {

constexpr std::size_t TABLE_BYTES = 64 * 1024;

// Whether the page holding `address` is mapped in this process now, from its page map.
bool resident(const void* address) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell: count it as kept
  std::uint64_t entry = 0;
  const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / page * 8);
  const bool read = ::pread(fd, &entry, sizeof entry, offset) == sizeof entry;
  ::close(fd);
  return !read || (entry >> 63) != 0;
}

unsigned sum_of(const volatile unsigned char* table) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < TABLE_BYTES; ++i) sum += table[i];
  return sum;
}

struct Segment {
  std::uintptr_t start;
  std::uintptr_t end;
};

// The fixture's read-only segments, each from the page it starts in to the page it ends in.
std::vector<Segment> read_only_segments(const void* base) {
  struct Found {
    std::uintptr_t base;
    std::vector<Segment> segments;
  } found{.base = reinterpret_cast<std::uintptr_t>(base), .segments = {}};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& found = *static_cast<Found*>(data);
        if (info->dlpi_addr != found.base) return 0;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0) continue;
          const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
          found.segments.push_back(
              {start & ~(page - 1), (start + header.p_memsz + page - 1) & ~(page - 1)});
        }
        return 1;
      },
      &found);
  return found.segments;
}

int resident_pages(const unsigned char* table) {
  int count = 0;
  for (std::size_t at = 0; at < TABLE_BYTES; at += 4096) count += resident(table + at) ? 1 : 0;
  return count;
}

TEST(LoadedCode, CodeLoadedSinceTheMarkIsLetGoAndReadBackUnchangedWithItsDataKept) {
  const LoadedCode before = LoadedCode::now();
  void* library = ::dlopen(LOADED_CODE_FIXTURE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  const auto* table = static_cast<const unsigned char*>(::dlsym(library, "fixture_table"));
  Dl_info object{};
  ASSERT_NE(::dladdr(table, &object), 0);
  // The object's headers open its first, read-only segment; the walk reads them.
  const void* headers = object.dli_fbase;
  // Read before the drop: reading the headers after it would fault them back in.
  const std::vector<Segment> segments = read_only_segments(object.dli_fbase);
  ASSERT_FALSE(segments.empty());
  auto* counter = static_cast<int*>(::dlsym(library, "fixture_counter"));
  auto* sum = reinterpret_cast<unsigned (*)()>(::dlsym(library, "fixture_sum"));
  ASSERT_TRUE(table != nullptr && counter != nullptr && sum != nullptr);

  *counter = 41;  // a written page: copied from the file, it must keep this
  EXPECT_EQ(sum_of(table), 6u);
  EXPECT_EQ(sum(), 47u);
  ASSERT_EQ(resident_pages(table), 16);
  // This program's own code was loaded before the mark.
  const void* own_code = reinterpret_cast<const void*>(&sum_of);

  EXPECT_GE(drop_code_pages_since(before), TABLE_BYTES);

  EXPECT_EQ(resident_pages(table), 0) << "the table's pages are still mapped";
  EXPECT_FALSE(resident(headers)) << "the object's headers were read back after they were let go";
  // Also a segment's last page, which it shares with no other segment of the object.
  for (const Segment& segment : segments) {
    for (std::uintptr_t at = segment.start; at < segment.end; at += 4096) {
      EXPECT_FALSE(resident(reinterpret_cast<const void*>(at))) << "page " << at - segment.start;
    }
  }
  EXPECT_TRUE(resident(own_code)) << "code loaded before the mark was let go";
  EXPECT_EQ(*counter, 41) << "the written data went back to the file's";
  EXPECT_EQ(sum_of(table), 6u);
  EXPECT_EQ(sum(), 47u);
  ::dlclose(library);
}

TEST(LoadedCode, NothingLoadedSinceTheMarkLetsNothingGo) {
  EXPECT_EQ(drop_code_pages_since(LoadedCode::now()), 0u);
}

}  // namespace
}  // namespace rurored::shell
