#include "app/lib/run.hpp"

int main(int argc, char** argv) {
  rurored::app::run(argc, argv);
}
