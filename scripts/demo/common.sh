# Shared by demo.sh and demo-state.sh: where a running demo keeps its files.
# A folder of the user's own (never a fixed name in a shared /tmp): the per-user runtime folder
# when there is one, else the user's cache folder.
demo_dir() {
  if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ -O "$XDG_RUNTIME_DIR" ]; then
    printf '%s/rurored-demo\n' "$XDG_RUNTIME_DIR"
  else
    printf '%s/rurored-demo\n' "${XDG_CACHE_HOME:-$HOME/.cache}"
  fi
}

# A state is a file scripts/demo/NAME.json; NAME is lower-case words joined by hyphens.
demo_state_file() {
  local name=$1 folder=$2
  [[ "$name" =~ ^[a-z0-9]+(-[a-z0-9]+)*$ ]] && [ -f "$folder/$name.json" ] || return 1
  printf '%s/%s.json\n' "$folder" "$name"
}

demo_states() {
  local folder=$1 file
  for file in "$folder"/*.json; do basename "$file" .json; done
}

# The test daemon of the running demo, if it is still that program: a stale or reused process
# id is never signalled.
demo_testd_pid() {
  local dir=$1 testd=$2 pid
  [ -f "$dir/testd.pid" ] || return 1
  pid=$(cat "$dir/testd.pid")
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$testd")" ] || return 1
  printf '%s\n' "$pid"
}
