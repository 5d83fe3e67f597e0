#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks its control fields and file
# list. Usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
package="$out/quillet-rss_${version}_${arch}.deb"
[ -f "$package" ] || { echo "no package at $package"; ls "$out"; exit 1; }

status=0
fail() { echo "FAIL: $*"; status=1; }

info=$(dpkg-deb --info "$package")
field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = quillet-rss ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)" || fail "Maintainer is '$(field Maintainer)', without an e-mail address"
[ -n "$(field Description)" ] || fail "no Description"
long_line=$(field Description | awk 'length > 80' | head -1)
[ -z "$long_line" ] || fail "the description has a line over 80 characters: $long_line"
depends=$(field Depends)
for library in libwxgtk3.2 libwxbase3.2 libgtk-3 libmpv libcurl libxml2 libpsl libssl libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb --contents "$package" | awk '{print $NF}')
for file in ./usr/bin/quillet-rss ./usr/share/applications/quillet-rss.desktop \
  ./usr/share/doc/quillet-rss/changelog.Debian.gz ./usr/share/doc/quillet-rss/copyright \
  ./usr/share/man/man1/quillet-rss.1.gz; do
  grep -qx "$file" <<<"$contents" || fail "missing $file"
done
for data in "$(dirname "$0")"/../../data/*; do
  file="./usr/share/quillet-rss/$(basename "$data")"
  grep -qx "$file" <<<"$contents" || fail "missing $file"
done
mode=$(dpkg-deb --contents "$package" | awk '$NF == "./usr/bin/quillet-rss" {print $1}')
[ "$mode" = "-rwxr-xr-x" ] || fail "the program's mode is $mode"

dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/applications/quillet-rss.desktop >"$out/entry.desktop"
grep -qx "Exec=quillet-rss" "$out/entry.desktop" || fail "the desktop entry does not start quillet-rss"
grep -qx "Type=Application" "$out/entry.desktop" || fail "the desktop entry is no application"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$out/entry.desktop" || fail "the desktop entry is not valid"
fi

dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/man/man1/quillet-rss.1.gz | gzip -dc >"$out/page.1"
grep -q '^\.SH NAME' "$out/page.1" || fail "the manual page has no NAME section"
# Every QUILLET_ variable the program reads is explained to the user.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
variables=$(grep -rhoE '"QUILLET_[A-Z_]+"' "$source_dir"/{app,audio,core,platform,ui} | tr -d '"' | sort -u)
[ -n "$variables" ] || fail "found no QUILLET_ variables in the sources"
for variable in $variables; do
  for doc in "$out/page.1" "$source_dir/README.md"; do
    grep -q "$variable" "$doc" || fail "$(basename "$doc") does not name $variable"
  done
done
# Debian's own check of the package, where it is installed (apt-get install lintian).
if command -v lintian >/dev/null; then
  lintian --fail-on error "$package" >"$out/lintian.log" 2>&1 ||
    { cat "$out/lintian.log"; fail "lintian reports errors"; }
fi

[ $status -eq 0 ] && echo "package ok: $(basename "$package")"
exit $status
