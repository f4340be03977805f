#!/usr/bin/env bash
# Serves each state of the demo with the test daemon and checks what the application reads from it.
#   demo_states_test.sh STATES_FOLDER TESTD APPLICATION
set -euo pipefail
states=$1 testd=$2 app=$3
work=$(mktemp -d)
testd_pid=""
cleanup() {
  if [ -n "$testd_pid" ]; then kill -TERM "$testd_pid" 2>/dev/null || true; wait "$testd_pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0
# The snapshot the application prints for one state, with the daemon serving that state's file.
snapshot_of() {
  local socket=$work/derudarid.sock ready=$work/ready line=""
  rm -f "$ready"
  mkfifo "$ready"
  "$testd" --socket "$socket" --scenario "$states/$1.json" >"$ready" 2>"$work/testd.err" &
  testd_pid=$!
  # It says so once it listens; the pipe stays open so that nothing it writes later is lost.
  exec 3<"$ready"
  read -r -t 10 -u 3 line || true
  if [[ "$line" == "listening on "* ]]; then
    # The application keeps a record of its notices; not in the home folder of whoever runs this.
    VEVODIVO_SOCKET=$socket XDG_DATA_HOME=$work/data timeout 30 "$app" 2>"$work/app.err" | sed -n 's/^status-changed //p'
  else
    echo "the test daemon did not start" >&2
  fi
  kill -TERM "$testd_pid" 2>/dev/null || true
  wait "$testd_pid" || true
  testd_pid=""
  exec 3<&-
}

# expect STATE TEXT...: every TEXT occurs in the state's snapshot.
expect() {
  local state=$1 text missing=()
  shift
  local snapshot
  snapshot=$(snapshot_of "$state")
  for text in "$@"; do
    [[ "$snapshot" == *"$text"* ]] || missing+=("$text")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok   $state"
  else
    failed=$((failed + 1))
    echo "FAIL $state: missing ${missing[*]}"
    echo "     ${snapshot:0:600}"
    sed 's/^/     /' "$work/app.err" "$work/testd.err" 2>/dev/null || true
  fi
}

device='"device":{"name":"andrea-rossi-thinkpad-x1-carbon"'
network='"networkName":"lindqvist-studio.example"'
# This device's key expires in a few days, whenever the file is read.
expiry='"keyExpiryDays":4'
expect connected '"reachable":true' '"state":"connected"' "$device" "$network" "$expiry" \
  '"exitNodeId":""' '"controlUrlForeign":false' '"name":"exit-frankfurt-hetzner"'
expect exit-node '"state":"connected"' "$expiry" '"exitNodeId":"n' '"exitNode":true'
expect disconnected '"state":"disconnected"' "$device" '"wantRunning":false'
expect needs-login '"state":"needs-login"' '"device":null' '"peers":[]'
expect needs-approval '"state":"needs-approval"' '"peers":[]'
expect foreign-server '"state":"connected"' '"controlUrlForeign":true' \
  '"controlUrl":"https://headscale.example-manufacturing-group.de"'

# Every state file is checked above.
for file in "$states"/*.json; do
  case $(basename "$file" .json) in
    connected | exit-node | disconnected | needs-login | needs-approval | foreign-server) ;;
    *) failed=$((failed + 1)); echo "FAIL $(basename "$file"): no check for this state" ;;
  esac
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
