#!/usr/bin/env bash
# Runs the application against the scripted test daemon, with a network of its own, so that it
# can be tried without the Vevodivo Networking service:
#   bash scripts/demo.sh [STATE] [application arguments...]
# STATE names a file of scripts/demo/ without ".json" (default: connected). While it runs,
# `bash scripts/demo-state.sh NAME` switches the daemon to another state. The test daemon stops
# when this script ends, however it ends.
set -euo pipefail
# shellcheck source=demo/common.sh
. "$(dirname "$0")/demo/common.sh"
states=$(cd "$(dirname "$0")/demo" && pwd)

state=connected
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  state=$1
  shift
fi
if ! source_file=$(demo_state_file "$state" "$states"); then
  echo "demo: no state \"$state\"; the states are:" $(demo_states "$states") >&2
  exit 2
fi

# shellcheck source=setup.sh
. "$(dirname "$0")/setup.sh"
configure build RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

testd=build/tests/testd
app=build/app/vevodivo-rurored

dir=$(demo_dir)
if pid=$(demo_testd_pid "$dir" "$testd"); then
  echo "demo: a demo is already running (test daemon $pid)" >&2
  exit 1
fi
rm -rf "$dir"
mkdir -p -m 700 "$dir"
socket=$dir/derudarid.sock
scenario=$dir/scenario.json
cp "$source_file" "$scenario"

testd_pid=""
app_pid=""
cleanup() {
  local pid
  # Every one told first: inside a trap, waiting for one may last until all have ended.
  for pid in $app_pid $testd_pid; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in $app_pid $testd_pid; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$testd" --socket "$socket" --scenario "$scenario" >"$dir/testd.log" 2>&1 &
testd_pid=$!
echo "$testd_pid" >"$dir/testd.pid"
# It says so once it listens; give up after ten seconds or when it has ended.
for _ in $(seq 100); do
  grep -q '^listening on ' "$dir/testd.log" && break
  kill -0 "$testd_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening on ' "$dir/testd.log"; then
  echo "demo: the test daemon did not start:" >&2
  cat "$dir/testd.log" >&2
  exit 1
fi

echo "demo: state \"$state\" on $socket; switch with: bash scripts/demo-state.sh NAME" >&2
echo "demo: states:" $(demo_states "$states") >&2
# Waited for in the background, so that Ctrl-C or a signal to this script ends the demo at once
# (a foreground program would hold the traps back until it ends by itself).
VEVODIVO_SOCKET=$socket "$app" "$@" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"
