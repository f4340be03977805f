# Shared by the screenshot scripts: a private X server and window manager for the pictures.
# start_private_display WORK_DIR WIDTHxHEIGHT starts Xvfb and openbox, adds both to the caller's
# `pids` array, exports DISPLAY and GDK_BACKEND, and returns once the window manager runs.
start_private_display() {
  local work=$1 size=$2
  Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp >"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY GDK_BACKEND=x11
  unset WAYLAND_DISPLAY
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}
