#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the C++ suites under CTest and
# the page's unit and browser tests. Set RURORED_SKIP_INSTALL=1 to skip the package step.
# shellcheck source=setup.sh
. "$(dirname "$0")/setup.sh"
configure build RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

(cd ui && npm test && npm run test:browser)
