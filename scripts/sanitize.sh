#!/usr/bin/env bash
# The C++ suites once under AddressSanitizer with UndefinedBehaviorSanitizer, and the engine's
# suite under ThreadSanitizer. Each build holds only what its run uses: no benchmarks, and under
# ThreadSanitizer only the engine's suite. Each suite program runs whole, as one test: a
# sanitized process takes seconds to start, which would otherwise be paid once per case.
# shellcheck source=setup.sh
. "$(dirname "$0")/setup.sh"

configure build-asan Debug -DRURORED_SANITIZE=address,undefined -DRURORED_BENCH=OFF \
  -DRURORED_TESTS_BY_SUITE=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" --timeout 600)

configure build-tsan Debug -DRURORED_SANITIZE=thread -DRURORED_BENCH=OFF -DRURORED_TESTS_BY_SUITE=ON
cmake --build build-tsan -j "$jobs" --target app_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" --timeout 600 -L app)
