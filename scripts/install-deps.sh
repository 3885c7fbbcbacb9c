#!/usr/bin/env bash
# Installs the Debian 12 packages the product and its tests need, when any is missing:
#   scripts/install-deps.sh            the product and its Linux tests
#   scripts/install-deps.sh windows    also the Windows build, its tests under Wine and installer
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format clang-tidy git
  clang libclang-rt-14-dev
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libcpp-httplib-dev nlohmann-json3-dev libfmt-dev libspdlog-dev
  libpcre2-dev libpoppler-cpp-dev libcsv-dev libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus gnome-keyring libsystemd-dev libzip-dev xvfb
  chromium chromium-driver libjs-chart.js
  # The Debian package and its check: scripts/package.sh, tests/package_check.sh.
  dpkg-dev binutils lintian desktop-file-utils appstream curl
)
# The Windows program, its tests under Wine and its installer (cmake/mingw-w64-x86_64.cmake,
# scripts/windows-deps.sh, scripts/package-windows.sh, tests/windows_installer_check.sh): only
# with "windows", as the tests ask; running the product on Linux needs none of it.
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 nsis)
fi
# npm may come with a Node.js that is not Debian's (its own package then provides it): only a
# machine without npm at all gets Debian's.
if ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" </dev/null
