#!/usr/bin/env bash
# Makes the Windows installer from a Windows build tree that is already built:
#   bash scripts/package-windows.sh [BUILD_DIR] [OUT_DIR]      (defaults: build-windows, dist)
# and prints the path of the installer it wrote. It only packs: cross-build the tree first
# (cmake -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# -DCORVANE_WINDOWS_DEPS=$(scripts/windows-deps.sh) && cmake --build build-windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$root/build-windows}")
out_dir=$(realpath -m "${2:-$root/dist}")

die() {
  echo "package-windows.sh: $*" >&2
  exit 1
}

command -v makensis >/dev/null || die "makensis is missing: run scripts/install-deps.sh windows"
exe=$build_dir/corvane.exe
[ -f "$exe" ] || die "$build_dir has no corvane.exe: build the Windows tree first"
# A Linux tree's corvane would not start on Windows; a PE file starts with "MZ".
[ "$(head -c 2 "$exe")" = MZ ] || die "$exe is not a Windows program"

# One version everywhere: the project's, which product.json must repeat.
version=$(sed -nE 's/^project\([^)]*VERSION ([0-9]+(\.[0-9]+)*).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || die "no project(... VERSION x.y.z) in CMakeLists.txt"
grep -qE "\"version\": *\"${version//./\\.}\"" "$root/product.json" ||
  die "product.json does not say version $version (CMakeLists.txt does)"

# The history page's chart library, from Debian's libjs-chart.js. A copy of its own: NSIS matches
# names without regard to case, and Chart.min.js beside it is a link to the same file.
[ -f /usr/share/javascript/chart.js/chart.min.js ] ||
  die "/usr/share/javascript/chart.js/chart.min.js is missing: run scripts/install-deps.sh windows"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chart_js=$scratch/chart.min.js
cp /usr/share/javascript/chart.js/chart.min.js "$chart_js"

mkdir -p "$out_dir"
installer=$out_dir/corvane-setup-$version.exe
# The script's texts are UTF-8; warnings fail the build, as they do for our C++.
makensis -INPUTCHARSET UTF8 -WX -V2 -DVERSION="$version" -DBUILD_DIR="$build_dir" \
  -DSOURCE_DIR="$root" -DCHART_JS="$chart_js" -DOUT_FILE="$installer" "$root/packaging/windows/corvane.nsi" >&2 ||
  die "makensis failed"
[ -f "$installer" ] || die "makensis wrote no $installer"
echo "$installer"
