#!/usr/bin/env bash
# The C++ suites once under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer the suites where threads meet: the engine's, and those of the shell's core and
# main thread, the engine's shell, the tray and the updates. Each build holds only what its run
# uses: no benchmarks, and under ThreadSanitizer only those suites. Each suite program runs whole,
# as one test: a sanitized process takes seconds to start, which would otherwise be paid once per
# case. GLib is not built with ThreadSanitizer: its own races are suppressed, never ours.
# shellcheck source=setup.sh
. "$(dirname "$0")/setup.sh"

configure build-asan Debug -DRURORED_SANITIZE=address,undefined -DRURORED_BENCH=OFF \
  -DRURORED_TESTS_BY_SUITE=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" --timeout 600)

configure build-tsan Debug -DRURORED_SANITIZE=thread -DRURORED_BENCH=OFF -DRURORED_TESTS_BY_SUITE=ON
tsan_suites=(app_tests shell_tests lib_tests tray_tests update_tests)
cmake --build build-tsan -j "$jobs" --target "${tsan_suites[@]}"
(cd build-tsan &&
  TSAN_OPTIONS="halt_on_error=1 suppressions=$root/scripts/tsan-uninstrumented.supp" \
    ctest --output-on-failure -j "$jobs" --timeout 600 \
    -R "^($(IFS='|'; echo "${tsan_suites[*]}"))\$")
