// Stands in for an AppImage in install tests: writes its arguments, one a line, to the file given
// as the first argument.
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ofstream out(argv[1]);
  for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
  return 0;
}
