#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time under AddressSanitizer
# and UndefinedBehaviorSanitizer; any finding fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${RURORED_FUZZ_SECONDS:-60}

CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRURORED_FUZZ=ON -DRURORED_SANITIZE=address,undefined -DRURORED_TESTS=OFF -DRURORED_BENCH=OFF \
  -DRURORED_APP=OFF
cmake --build build-fuzz -j "$(nproc)"

for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name%_fuzz}"
  [ -d "$seeds" ] || seeds=""
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    "$corpus" $seeds
done
