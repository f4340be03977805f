#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-16 libclang-rt-16-dev
  libasio-dev nlohmann-json3-dev libicu-dev
  libsodium-dev libcurl4-openssl-dev libbrotli-dev brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libnotify-dev
  libayatana-appindicator3-dev libayatana-appindicator3-1 libpng-dev
  xfce4-panel imagemagick
  procps dbus dbus-x11 xvfb xauth libglib2.0-bin
  openbox x11-utils xdotool python3 python3-gi gir1.2-glib-2.0
  minisign openssl
  # The sources a test makes a decimal-comma locale from.
  locales
  chromium
  # Packaging and its checks; the end-to-end test's desktop: a window manager, a real tray host,
  # the accessibility bus and its Python bindings.
  dpkg-dev fakeroot lintian desktop-file-utils appstream gzip
  openbox xfce4-panel at-spi2-core python3-pyatspi python3-gi gir1.2-glib-2.0 x11-utils
)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
# Node.js may come with its own npm from elsewhere; Debian's npm would conflict with it.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
$sudo apt-get install -y --no-install-recommends "${packages[@]}"

# The page's build tools need Node.js 20 or newer; Debian 12's own is 18. The npm registry
# carries Node.js itself as a package: it goes into .tools/ in the project, and the scripts put
# it first on PATH.
root=$(cd "$(dirname "$0")/.." && pwd)
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ] && [ ! -x "$root/.tools/node/node_modules/.bin/node" ]; then
  npm install --prefix "$root/.tools/node" --no-audit --no-fund node@20
fi
