#!/usr/bin/env bash
# Makes the Debian package from a build tree that is already built:
#   bash scripts/package.sh [BUILD_DIR] [OUT_DIR]      (defaults: build, dist)
# and prints the path of the .deb it wrote. It only installs and packs: build the tree first
# (cmake --preset release && cmake --build --preset release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$root/build}")
out_dir=$(realpath -m "${2:-$root/dist}")

die() {
  echo "package.sh: $*" >&2
  exit 1
}

for tool in cmake dpkg dpkg-deb dpkg-shlibdeps strip gzip; do
  command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done
if [ ! -f "$build_dir/cmake_install.cmake" ] || [ ! -x "$build_dir/corvane" ]; then
  die "$build_dir is not a built tree: cmake --preset release && cmake --build --preset release"
fi

# One version everywhere: the project's, which product.json and a release of the metainfo must
# repeat.
version=$(sed -nE 's/^project\([^)]*VERSION ([0-9]+(\.[0-9]+)*).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || die "no project(... VERSION x.y.z) in CMakeLists.txt"
arch=$(dpkg --print-architecture)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The layout of a source package being built, which dpkg-shlibdeps expects: debian/control beside
# the package's tree in debian/corvane. An empty control file is enough for it.
mkdir -p "$scratch/debian"
: >"$scratch/debian/control"
stage=$scratch/debian/corvane
DESTDIR=$stage cmake --install "$build_dir" --prefix /usr >/dev/null

share=$stage/usr/share
metainfo=$share/metainfo/app.corvane.Corvane.metainfo.xml
for f in "$stage/usr/bin/corvane" "$share/corvane/product.json" \
  "$share/corvane/templates/control_panel.html" "$share/corvane/static/panel.js" \
  "$share/corvane/letsencrypt-gen-y.pem"; do
  [ -e "$f" ] || die "the install left out ${f#"$stage"}"
done
# A tree configured before the desktop files had install rules installs everything else.
for f in "$share/applications/app.corvane.Corvane.desktop" \
  "$share/icons/hicolor/scalable/apps/app.corvane.Corvane.svg" "$metainfo" \
  "$share/man/man1/corvane.1"; do
  [ -e "$f" ] || die "the install left out ${f#"$stage"}: configure $build_dir again (cmake $build_dir)"
done
version_re=${version//./\\.}
grep -qE "\"version\": *\"$version_re\"" "$share/corvane/product.json" ||
  die "product.json does not say version $version (CMakeLists.txt does)"
release_date=$(sed -nE "s/.*<release version=\"$version_re\" date=\"([0-9-]+)\".*/\1/p" "$metainfo")
release_date=${release_date%%$'\n'*}
[ -n "$release_date" ] || die "packaging/app.corvane.Corvane.metainfo.xml has no release $version"

# A developer's notes on the templates are not for the installed copy.
rm -f "$share/corvane/templates/README.md"

gzip -9n "$share/man/man1/corvane.1"

# The symbol table goes, the dynamic symbols stay: errors name their functions through those.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/corvane"

doc=$share/doc/corvane
mkdir -p "$doc"
cat >"$doc/copyright" <<'EOF'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Corvane
Upstream-Contact: Corvane developers <support@corvane.invalid>

Files: *
Copyright: 2026 The Corvane developers
License: Expat

Files: usr/share/corvane/letsencrypt-gen-y.pem
Copyright: Internet Security Research Group
License: ISRG-root-certificates
 Root certificates of Let's Encrypt, which the ISRG publishes for anyone to add
 to a trust store. They are shipped unchanged.

License: Expat
 Permission is hereby granted, free of charge, to any person obtaining a copy
 of this software and associated documentation files (the "Software"), to deal
 in the Software without restriction, including without limitation the rights
 to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
 copies of the Software, and to permit persons to whom the Software is
 furnished to do so, subject to the following conditions:
 .
 The above copyright notice and this permission notice shall be included in
 all copies or substantial portions of the Software.
 .
 THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
 SOFTWARE.
EOF

mkdir -p "$share/lintian/overrides"
cat >"$share/lintian/overrides/corvane" <<'EOF'
# "Viet Nam" is a country's name in the list the bot answers "country" questions from.
corvane: spelling-error-in-binary nam name [usr/bin/corvane]
EOF

maintainer="Corvane developers <support@corvane.invalid>"
# Dated by the release, not by the clock, so the same tree packs into the same bytes.
epoch=$(date -u -d "$release_date" +%s)
{
  echo "corvane ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n >"$doc/changelog.gz"

# dpkg-shlibdeps finds the package's root by its DEBIAN folder.
mkdir -p "$stage/DEBIAN"
shlibs=$(cd "$scratch" && dpkg-shlibdeps -O debian/corvane/usr/bin/corvane)
shlibs=${shlibs#shlibs:Depends=}
[ -n "$shlibs" ] || die "dpkg-shlibdeps found no libraries for usr/bin/corvane"

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/corvane"
find "$stage" -exec touch -h -d "@$epoch" {} +

(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
# The history page draws its chart with Debian's chart library; the bot needs Chromium and its
# driver, and the panel opens itself through xdg-open, but each part works without the others.
cat >"$stage/DEBIAN/control" <<EOF
Package: corvane
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $shlibs, libjs-chart.js
Recommends: chromium, chromium-driver, xdg-utils, ca-certificates
Section: utils
Priority: optional
Description: job application assistant for LinkedIn Easy Apply
 Corvane applies for you to the LinkedIn jobs that take an Easy Apply
 application, using your résumé and the answers you give it once.
 .
 You set it up in a control panel that opens in your web browser and stays
 on your own computer: upload your résumé, choose the jobs and places you
 want, then start it. It fills in the applications in a Chromium browser and
 keeps a list of every job it applied to and every job it skipped.
EOF
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
touch -d "@$epoch" "$stage/DEBIAN" "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p "$out_dir"
deb=$out_dir/corvane_${version}_${arch}.deb
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
