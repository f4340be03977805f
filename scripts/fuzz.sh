#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time under AddressSanitizer
# and UndefinedBehaviorSanitizer; any finding fails the run. At the end it prints the coverage each
# target reached (cov: edges, ft: features, out of the edges instrumented), so that a target
# running blind, without coverage feedback from the code it tests, shows at a glance.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${RURORED_FUZZ_SECONDS:-60}
jobs=$(nproc)

CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRURORED_FUZZ=ON -DRURORED_SANITIZE=address,undefined -DRURORED_TESTS=OFF -DRURORED_BENCH=OFF \
  -DRURORED_APP=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_targets

# One target per core at a time: each runs its full time on a core of its own.
fuzz_one() {
  local target=$1 name corpus log seeds status=0
  name=$(basename "$target")
  corpus="build-fuzz/corpus-$name"
  log="build-fuzz/$name.log"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name%_fuzz}"
  [ -d "$seeds" ] || seeds=""
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    "$corpus" $seeds >"$log" 2>&1 || status=$?
  echo "$status" >"build-fuzz/$name.status"
}
targets=(build-fuzz/fuzz/*_fuzz)
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

summary=()
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  log="build-fuzz/$name.log"
  echo "$name:"
  if [ "$(cat "build-fuzz/$name.status")" = 0 ]; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::)' "$log" || true
  else
    failed=1
    tail -n 60 "$log"
    echo "$name FAILED (whole output in $log)"
  fi
  edges=$(grep -o 'Loaded [0-9]* modules *([0-9]* inline 8-bit counters)' "$log" | head -1 |
    sed 's/.*(\([0-9]*\) inline.*/\1/')
  reached=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  summary+=("$(printf '%-22s %-24s of %s edges' "$name" "${reached:-no coverage}" "${edges:-?}")")
done

echo "coverage after ${seconds}s per target:"
printf '  %s\n' "${summary[@]}"
exit "$failed"
