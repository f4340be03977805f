#!/usr/bin/env bash
# Writes streams of status texts as the shell sends them and has the page's code apply them.
set -euo pipefail
stream=$1
ui=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for seed in 1 2 3 4; do
  mkdir "$dir/$seed"
  "$stream" "$dir/$seed" "$seed" 80
done
echo '["1","2","3","4"]' >"$dir/streams.json"
cd "$ui"
RURORED_EDIT_STREAMS="$dir" npx --no-install vitest run tests/shellEdits.test.ts
