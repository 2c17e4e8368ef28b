#!/usr/bin/env bash
# Builds the Debian package (package.sh) and checks it without installing it:
# the desktop entry and the AppStream data against their validators, lintian,
# the package's list of files, the program run from the package's own tree,
# and its manual page.
set -euo pipefail
source "$(dirname "$0")/common.sh"

fail() { echo "check-package: $*" >&2; exit 1; }

deb=$("$TRAWLIK_ROOT/package.sh" | tail -n 1)
version=$(sed -n 's/^project(Trawlik VERSION \([0-9.]*\) .*/\1/p' "$TRAWLIK_ROOT/CMakeLists.txt")
id=$(sed -n 's/^set(TRAWLIK_APP_ID "\(.*\)")$/\1/p' "$TRAWLIK_ROOT/CMakeLists.txt")
[ -n "$version" ] && [ -n "$id" ] || fail "no version or application id in CMakeLists.txt"
[ "$(basename "$deb")" = "trawlik_${version}_amd64.deb" ] || fail "unexpected package name $deb"
echo "=== $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
dpkg-deb -x "$deb" "$tree"

echo "=== The package's files"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort >"$work/files"
sed "s/@ID@/$id/g" "$TRAWLIK_ROOT/packaging/debian/files.expected" | sort >"$work/files.expected"
diff -u "$work/files.expected" "$work/files" || fail "the package's files differ from packaging/debian/files.expected"

echo "=== desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/$id.desktop" 2>&1 | tee "$work/desktop"
[ ! -s "$work/desktop" ] || fail "desktop-file-validate has something to say"

echo "=== appstreamcli validate --no-net"
metainfo=$tree/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate failed"
# The screenshots are the README's pictures.
for picture in $(grep -o 'screenshots/[^<]*\.png' "$metainfo" | sed 's|screenshots/||'); do
  grep -q "(docs/$picture)" "$TRAWLIK_ROOT/README.md" || fail "the README shows no docs/$picture"
done

echo "=== lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian found errors or warnings"

echo "=== The program from the package's tree"
export QT_QPA_PLATFORM=offscreen
[ "$("$tree/usr/bin/trawlik" --version)" = "Trawlik $version" ] || fail "trawlik --version does not print Trawlik $version"
"$tree/usr/bin/trawlik" --help >"$work/help" || fail "trawlik --help failed"
cat "$work/help"

echo "=== The manual page"
page=$tree/usr/share/man/man1/trawlik.1.gz
zcat "$page" | LC_ALL=C.UTF-8 groff -ww -man -Tutf8 >/dev/null 2>"$work/groff"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/man" 2>>"$work/groff"
if [ -s "$work/groff" ]; then cat "$work/groff"; fail "the manual page has warnings"; fi
# Every option that --help names has its entry in the manual.
for option in $(grep -o -- '--[a-z-]*' "$work/help" | sort -u); do
  grep -qE -- "^ +(-[a-z], )?$option( |$)" "$work/man" || fail "the manual page has no entry for $option"
done
echo "check-package: all checks passed"
