#!/usr/bin/env bash
# Installs what is missing and builds the Debian package
# build-package/trawlik_<version>_amd64.deb: a Release build of the program
# alone, with Debian's hardening flags, stripped, its dependencies found by
# dpkg-shlibdeps.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

install_missing_packages "${TRAWLIK_PACKAGES[@]}" "${TRAWLIK_PACKAGE_PACKAGES[@]}"

build="$TRAWLIK_ROOT/build-package"
# Debian's hardening flags; no -g, as the program is stripped.
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed -E 's/(^| )-g( |$)/ /'; }
configure "$build" -DCMAKE_BUILD_TYPE=Release -DTRAWLIK_BUILD_TESTS=OFF -DTRAWLIK_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS=$(flag CPPFLAGS) $(flag CFLAGS)" "-DCMAKE_CXX_FLAGS=$(flag CPPFLAGS) $(flag CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)"
cmake --build "$build" --target Trawlik trawlik_packaging
rm -f "$build"/trawlik_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/trawlik_*_amd64.deb
