#include "shell/loaded_code.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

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
