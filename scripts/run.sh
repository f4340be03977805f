#!/usr/bin/env bash
# Installs what is needed, builds, and runs the application.
# shellcheck source=setup.sh
. "$(dirname "$0")/setup.sh"
configure build RelWithDebInfo
cmake --build build -j "$jobs"
exec build/app/vevodivo-rurored "$@"
