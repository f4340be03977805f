/*
 * Copies the arguments into owned strings for run, which ends the process itself.
 */
#include "app/lib/run.hpp"

int main(int argc, char** argv) {
  rurored::app::run(std::vector<std::string>(argv, argv + argc));
}
