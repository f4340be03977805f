#!/usr/bin/env bash
# Takes the README's pictures of the main window: the real application on a private X server
# (with openbox) and session bus, against the scripted test daemon in the demo's "connected"
# state, each tab in the light and the dark theme, and the Status tab with no service running.
# Usage: scripts/window-screenshots.sh BUILD_DIR [OUTPUT_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$root/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -z "${WINDOW_SHOT_WORK:-}" ]; then
  WINDOW_SHOT_WORK=$(mktemp -d)
  # A home of its own: the application keeps its records in the user's data folder.
  export WINDOW_SHOT_WORK HOME=$WINDOW_SHOT_WORK/home XDG_CONFIG_HOME=$WINDOW_SHOT_WORK/config \
    XDG_DATA_HOME=$WINDOW_SHOT_WORK/data XDG_CACHE_HOME=$WINDOW_SHOT_WORK/cache \
    XDG_RUNTIME_DIR=$WINDOW_SHOT_WORK/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  trap 'rm -rf "$WINDOW_SHOT_WORK"' EXIT
  status=0
  dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

work=$WINDOW_SHOT_WORK
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# shellcheck source=private-display.sh
. "$root/scripts/private-display.sh"
start_private_display "$work" 800x600

cp "$root/scripts/demo/connected.json" "$work/scenario.json"
"$build/tests/testd" --socket "$work/derudarid.sock" --scenario "$work/scenario.json" \
  >"$work/testd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening on ' "$work/testd.log" && break; sleep 0.1; done

# Where the page's controls sit in the 360x480 window: the tabs below the title, and the title,
# whose click takes the focus (and its blinking caret) from the Devices tab's search field.
declare -A tab=([status]=55 [devices]=128 [settings]=221 [about]=305)
tab_y=56
title=(60 22)

# Waits until four pictures of the window in a row, over more than a second, are the same (the
# overlay scroll bar's indicator has faded by then), and keeps the last.
settled_shot() {
  local window=$1 file=$2 previous=$work/previous.png current=$work/current.png same=0
  rm -f "$previous"
  for _ in $(seq 80); do
    sleep 0.4
    import -window "$window" "$current" 2>/dev/null || continue
    if [ -f "$previous" ] && cmp -s "$previous" "$current"; then
      same=$((same + 1))
      if [ "$same" -ge 3 ]; then
        cp "$current" "$file"
        return
      fi
    else
      same=0
    fi
    mv "$current" "$previous"
  done
  echo "window-screenshots: the window did not settle for $file" >&2
  exit 1
}

# Starts the application with a theme and a daemon socket (none: the default one): sets app_pid
# and app_window.
start_app() {
  local theme=$1 socket=$2
  if [ -n "$socket" ]; then
    GTK_THEME=$theme VEVODIVO_SOCKET=$socket "$build/app/vevodivo-rurored" >>"$work/app.log" 2>&1 &
  else
    GTK_THEME=$theme "$build/app/vevodivo-rurored" >>"$work/app.log" 2>&1 &
  fi
  app_pid=$!
  pids+=("$app_pid")
  app_window=""
  for _ in $(seq 150); do
    app_window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1) || true
    [ -n "$app_window" ] && return
    sleep 0.1
  done
  echo "window-screenshots: no window; the application said:" >&2
  cat "$work/app.log" >&2
  exit 1
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

default_socket=/run/vevodivo/derudarid.sock
unset VEVODIVO_SOCKET
for scheme in light dark; do
  theme=Adwaita
  [ "$scheme" = dark ] && theme=Adwaita:dark

  start_app "$theme" "$work/derudarid.sock"
  settled_shot "$app_window" "$out/status-$scheme.png"
  for name in devices settings about; do
    click "$app_window" "${tab[$name]}" "$tab_y"
    [ "$name" = devices ] && click "$app_window" "${title[@]}"
    # The pointer rests outside the window, so that no control shows its hover look.
    xdotool mousemove 790 590
    settled_shot "$app_window" "$out/$name-$scheme.png"
  done
  stop_app

  # Nothing listens at the socket: the Status tab says that the service is not running. The
  # picture shows the default socket, unless a service is there.
  no_daemon=""
  [ -e "$default_socket" ] && no_daemon=$work/no-daemon.sock
  start_app "$theme" "$no_daemon"
  settled_shot "$app_window" "$out/status-no-daemon-$scheme.png"
  stop_app
done
echo "wrote $out"
