#!/usr/bin/env bash
# Builds the third-party code the Windows program links, once, into a cache folder, and prints
# that folder (the prefix the Windows build is configured with).
#
# Every library comes from a Debian 12 source package at a pinned version of the main archive:
#   cpp-httplib 0.11.4+ds-1+deb12u1  the header-only httplib.h is in the source package only
#                                    (libcpp-httplib-dev's header is declarations of its library);
#                                    the same release as the Linux build's, a stable update
#   pcre2 10.42-1                    the release the Linux build links
#   libzip 1.7.3-1                   the release the Linux build links, with the MinGW-w64 zlib of
#                                    Debian's libz-mingw-w64-dev
# A pinned version, not "whatever apt-get source finds": the archive holds one version of a
# source package at a time, and a version that moved to the security archive is no longer at the
# main archive's address, so an unpinned download can 404 on a fresh machine. nlohmann-json and fmt
# are header-only and come from the Linux packages as they are.
#
#   scripts/windows-deps.sh            the cache folder, built when it is missing
# CORVANE_WINDOWS_DEPS names another cache folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

httplib_version=0.11.4+ds-1+deb12u1
pcre2_version=10.42-1
libzip_version=1.7.3-1
pins="httplib-$httplib_version pcre2-$pcre2_version libzip-$libzip_version"
cache=${CORVANE_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/windows-deps}
prefix=$cache/$(echo "$pins" | sha256sum | cut -c1-12)

for tool in x86_64-w64-mingw32-g++-posix cmake apt-get; do
  command -v "$tool" >/dev/null || {
    echo "windows-deps: $tool is missing: run scripts/install-deps.sh windows" >&2
    exit 1
  }
done

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/build.log
fail() {
  echo "windows-deps: $1 (its output: below)" >&2
  tail -n 40 "$log" >&2
  exit 1
}

# Source packages come from the archive this machine's own packages come from: a private apt
# state, so the machine's own lists and sources stay as they are.
apt_state=$work/apt
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
{
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null
  echo
} | awk '
  /^Types:/ { deb = ($0 ~ / deb( |$)/) } /^URIs:/ { uri = $2 } /^Suites:/ { suites = $0 }
  /^Components:/ { components = substr($0, 13) }
  /^$/ { if (deb && uri != "" && suites ~ / bookworm( |$)/) print "deb-src " uri " bookworm " components
         deb = 0; uri = ""; suites = "" }' >"$apt_state/sources.list"
grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | grep ' bookworm ' | sed 's/^deb /deb-src /' \
  >>"$apt_state/sources.list" || :
if [ ! -s "$apt_state/sources.list" ]; then
  echo "windows-deps: this machine's apt sources name no Debian 12 (bookworm) archive" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$apt_state/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache")
apt-get "${apt_options[@]}" -qq update >"$log" 2>&1 || fail "the source package lists could not be read"

fetch() {
  (cd "$work" && apt-get "${apt_options[@]}" -qq source "$1=$2" >>"$log" 2>&1) ||
    fail "the source package $1 $2 could not be fetched"
}

echo "windows-deps: building $pins into $prefix" >&2
mkdir -p "$prefix/include" "$prefix/lib"
toolchain=$root/cmake/mingw-w64-x86_64.cmake
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

fetch cpp-httplib "$httplib_version"
cp "$work"/cpp-httplib-*/httplib.h "$prefix/include/httplib.h"

fetch pcre2 "$pcre2_version"
cmake -S "$work"/pcre2-10.42 -B "$work/pcre2-build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
  -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF >>"$log" 2>&1 || fail "pcre2 would not configure"
cmake --build "$work/pcre2-build" --target install -j "$(nproc)" >>"$log" 2>&1 ||
  fail "pcre2 would not build"

fetch libzip "$libzip_version"
cmake -S "$work"/libzip-1.7.3 -B "$work/libzip-build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  >>"$log" 2>&1 || fail "libzip would not configure"
cmake --build "$work/libzip-build" --target install -j "$(nproc)" >>"$log" 2>&1 ||
  fail "libzip would not build"

echo "$pins" >"$prefix/.complete"
echo "$prefix"
