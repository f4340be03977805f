#!/usr/bin/env bash
# Installs what is needed, builds, and runs the application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Node.js 20 from the npm registry, where install-deps.sh had to fetch it.
[ -x .tools/node/node_modules/.bin/node ] && export PATH="$root/.tools/node/node_modules/.bin:$PATH"
[ "${RURORED_SKIP_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh
# The program embeds the built page.
(cd ui && npm ci --no-audit --no-fund && npm run build)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/app/vevodivo-rurored ]; then
  exec build/app/vevodivo-rurored "$@"
fi
exec build/app/rurored-status "$@"
