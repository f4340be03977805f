#!/usr/bin/env bash
# The C++ suites once under AddressSanitizer with UndefinedBehaviorSanitizer, and the engine's
# suite under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# Node.js 20 from the npm registry, where install-deps.sh had to fetch it.
[ -x .tools/node/node_modules/.bin/node ] && export PATH="$root/.tools/node/node_modules/.bin:$PATH"
# The program embeds the built page.
(cd ui && npm ci --no-audit --no-fund && npm run build)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRURORED_SANITIZE=address,undefined \
  -DRURORED_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" --timeout 600)

if [ -d app/daemon ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRURORED_SANITIZE=thread \
    -DRURORED_BENCH=OFF
  cmake --build build-tsan -j "$jobs"
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" --timeout 600 -L app)
fi
