// A library the loaded-code test opens after its mark: a read-only table filling whole pages, a
// function reading it, and a counter the test writes. Linked so that its headers share the
// table's segment.
#include <cstddef>

namespace {
constexpr std::size_t TABLE_BYTES = 64 * 1024;

constexpr auto make_table() {
  struct Table {
    unsigned char bytes[TABLE_BYTES];
  } table{};
  table.bytes[0] = 1;
  table.bytes[4096] = 2;
  table.bytes[TABLE_BYTES - 1] = 3;
  return table;
}
}  // namespace

extern "C" {
alignas(4096) extern const auto fixture_table = make_table();
int fixture_counter = 7;

unsigned fixture_sum() {
  unsigned sum = 0;
  for (unsigned char byte : fixture_table.bytes) sum += byte;
  return sum + static_cast<unsigned>(fixture_counter);
}
}
