// Arbitrary bytes as the kept key-expiry file: a record that reads is written in a form that
// reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/daemon/key_expiry.hpp"

namespace rurored {
namespace {

int run_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto record = daemon::read_expiry_record(bytes);
  if (!record) return 0;
  const auto again = daemon::read_expiry_record(daemon::write_expiry_record(*record));
  if (!again || *again != *record) std::abort();
  return 0;
}

}  // namespace
}  // namespace rurored

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rurored::run_one(data, size);
}
