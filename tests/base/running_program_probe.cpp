// Started by the running-program test from a copy of itself: prints the path it runs from; given
// a file and its own path, it then renames that file over its own, as a package upgrade does,
// and prints the path again.
#include <cstdio>

#include "base/running_program.hpp"

namespace {

void print_path() {
  const auto path = rurored::running_program_path();
  std::printf("%s\n", path ? path->c_str() : "(none)");
}

}  // namespace

int main(int argc, char** argv) {
  print_path();
  if (argc < 3) return 0;
  if (std::rename(argv[1], argv[2]) != 0) return 2;
  print_path();
  return 0;
}
