#!/usr/bin/env bash
# Switches the running demo (scripts/demo.sh) to another state: the state's file replaces the
# test daemon's scenario, and SIGHUP makes the daemon read it again and announce the change.
#   bash scripts/demo-state.sh NAME     (without NAME: lists the states)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=demo/common.sh
. scripts/demo/common.sh
states=scripts/demo

if [ $# -ne 1 ]; then
  echo "usage: bash scripts/demo-state.sh NAME; the states are:" $(demo_states "$states") >&2
  exit 2
fi
if ! source_file=$(demo_state_file "$1" "$states"); then
  echo "demo-state: no state \"$1\"; the states are:" $(demo_states "$states") >&2
  exit 2
fi
dir=$(demo_dir)
if ! pid=$(demo_testd_pid "$dir" build/tests/testd); then
  echo "demo-state: no demo is running; start one with: bash scripts/demo.sh" >&2
  exit 1
fi
# Whole or not at all: the daemon never reads a half-written file.
cp "$source_file" "$dir/scenario.json.new"
mv -f "$dir/scenario.json.new" "$dir/scenario.json"
kill -HUP "$pid"
echo "demo-state: now \"$1\""
