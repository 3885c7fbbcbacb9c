#!/usr/bin/env bash
# The Debian package made from a build tree: lintian finds no error in it, its menu entry and
# software-centre description are valid and agree with the package, and the copy it unpacks
# passes every check of an installed copy (tests/install_layout.sh).
#   package_check.sh BUILD_DIR
set -euo pipefail

fail() {
  echo "package_check: $*" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: $0 BUILD_DIR"
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
for tool in lintian desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps strip curl; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

deb=$(bash "$root/scripts/package.sh" "$1" "$scratch/out")
[ -f "$deb" ] || fail "package.sh printed $deb, which is not a file"
version=$(sed -nE 's/^project\([^)]*VERSION ([0-9]+(\.[0-9]+)*).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "corvane_${version}_${arch}.deb" ] || fail "unexpected name $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = corvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# names FIELD: the package names a relationship field lists, one a line, versions dropped.
names() { field "$1" | sed -E 's/ *\([^)]*\)//g; s/, */\n/g'; }
depends=$(names Depends)
recommends=$(names Recommends)
for dep in libc6 libstdc++6 libcurl4 libssl3 libjs-chart.js; do
  grep -qxF "$dep" <<<"$depends" || fail "Depends lacks $dep: $(field Depends)"
done
for rec in chromium chromium-driver xdg-utils; do
  grep -qxF "$rec" <<<"$recommends" || fail "Recommends lacks $rec: $(field Recommends)"
done

# Everything belongs to root, directories and the executable are 0755 and the rest 0644.
odd=$(dpkg-deb -c "$deb" | awk '
  $2 != "root/root" { print; next }
  $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
  $6 == "./usr/bin/corvane" { if ($1 != "-rwxr-xr-x") print; next }
  $1 != "-rw-r--r--" { print }')
[ -z "$odd" ] || fail "wrong owner or mode: $odd"

lint=(lintian --fail-on error --display-info)
if [ "$(id -u)" -eq 0 ]; then lint+=(--allow-root); fi
echo "== lintian"
# lintian leaves cache files in the temp folder.
TMPDIR=$scratch "${lint[@]}" "$deb" || fail "lintian failed on $deb"

tree=$scratch/root
dpkg-deb -x "$deb" "$tree"
desktop=$tree/usr/share/applications/app.corvane.Corvane.desktop
metainfo=$tree/usr/share/metainfo/app.corvane.Corvane.metainfo.xml
icon=$tree/usr/share/icons/hicolor/scalable/apps/app.corvane.Corvane.svg
for f in "$desktop" "$metainfo" "$icon" "$tree/usr/share/man/man1/corvane.1.gz" \
  "$tree/usr/share/doc/corvane/copyright" "$tree/usr/share/doc/corvane/changelog.gz"; do
  [ -f "$f" ] || fail "the package lacks ${f#"$tree"}"
done

echo "== desktop-file-validate"
desktop-file-validate "$desktop" || fail "desktop-file-validate failed"
# The entry starts the packaged command and shows the packaged icon.
grep -qx 'Exec=corvane' "$desktop" || fail "the menu entry does not start corvane"
[ -x "$tree/usr/bin/corvane" ] || fail "the package has no usr/bin/corvane"
grep -qx 'Icon=app.corvane.Corvane' "$desktop" || fail "the menu entry names another icon"
# An icon with a reference outside itself would show blank once installed.
grep -qF 'viewBox="0 0 128 128"' "$icon" || fail "the icon is not drawn on 128 x 128"
if grep -nE '(href|src)=' "$icon"; then fail "the icon refers to something outside itself"; fi

echo "== appstreamcli validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate failed"
# The whole tree as a software centre reads it: the entry the metainfo launches must be there.
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree failed"
grep -qF '<launchable type="desktop-id">app.corvane.Corvane.desktop</launchable>' "$metainfo" ||
  fail "the metainfo launches another desktop entry"
grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$metainfo" ||
  fail "the metainfo has no release $version"
newest=$(zcat "$tree/usr/share/doc/corvane/changelog.gz" | sed -n 1p)
[[ $newest == "corvane ($version) "* ]] || fail "the changelog's newest entry is $newest, not $version"

echo "== installed copy from the package"
bash "$here/install_layout.sh" --prefix "$tree/usr"
echo "package $(basename "$deb") checked"
