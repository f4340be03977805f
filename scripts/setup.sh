# shellcheck shell=bash
# Shared by run.sh, test.sh, sanitize.sh and demo.sh, which source it: the project's root as the
# working folder, the package step (skipped with RURORED_SKIP_INSTALL=1), Node.js 20 on PATH and
# the page's build, which the program embeds; `configure DIR TYPE [cmake arguments]` then sets up
# a build folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck disable=SC2034 # read by the scripts that source this file
jobs=$(nproc)

[ "${RURORED_SKIP_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh
# Node.js 20 from the npm registry, where install-deps.sh had to fetch it.
if [ -x .tools/node/node_modules/.bin/node ]; then
  export PATH="$root/.tools/node/node_modules/.bin:$PATH"
fi
# Built once per run of .ci/run, which says so with RURORED_PAGE_BUILT=1.
if [ "${RURORED_PAGE_BUILT:-0}" != 1 ]; then
  (cd ui && npm ci --no-audit --no-fund && npm run build)
fi

configure() {
  local dir=$1 type=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
}
