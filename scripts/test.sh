#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the C++ suites under CTest and
# the page's unit and browser tests. Set RURORED_SKIP_INSTALL=1 to skip the package step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Node.js 20 from the npm registry, where install-deps.sh had to fetch it.
[ -x .tools/node/node_modules/.bin/node ] && export PATH="$root/.tools/node/node_modules/.bin:$PATH"

[ "${RURORED_SKIP_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh

jobs=$(nproc)
# The program embeds the built page, so the page is built first.
(cd ui && npm ci --no-audit --no-fund && npm run build)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

(cd ui && npm test && npm run test:browser)
