#!/usr/bin/env bash
# Installs what is missing, builds Trawlik and runs the whole test suite:
# a plain build, clang-tidy over src/ and tests/, the same tests under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and a fuzzing round
# from a fixed seed, so that the same tree always gets the same verdict; the
# Debian package is built and checked after the plain tests. `./test.sh --quick` runs the plain build's tests only.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

quick=false
[ "${1:-}" = "--quick" ] && quick=true

install_missing_packages "${TRAWLIK_PACKAGES[@]}" "${TRAWLIK_CHECK_PACKAGES[@]}"
$quick || install_missing_packages "${TRAWLIK_FUZZ_PACKAGES[@]}" "${TRAWLIK_PACKAGE_PACKAGES[@]}"

export QT_QPA_PLATFORM=offscreen
# Qt WebEngine refuses to start its sandbox as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

run_suite() {
  local title=$1 dir=$2
  shift 2
  local ctest_arguments=()
  if [ "${1:-}" = "--exclude" ]; then ctest_arguments=(-E "$2"); shift 2; fi
  echo "=== $title"
  configure_and_build "$dir" "$@"
  ctest --test-dir "$dir" --output-on-failure -j2 "${ctest_arguments[@]}"
}

echo "=== Format"
"$TRAWLIK_ROOT/scripts/format.sh" --check

echo "=== Layers"
"$TRAWLIK_ROOT/scripts/check-layers.sh"

# The plain build and the fuzz targets' (clang) fail on any warning; the
# sanitizer builds do not, as instrumented code draws warnings of its own.
run_suite "Tests" "$TRAWLIK_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLIK_WARNINGS_AS_ERRORS=ON
$quick && exit 0

# Against the plain build's compile commands, which the build above wrote.
echo "=== clang-tidy"
"$TRAWLIK_ROOT/scripts/tidy.sh"

echo "=== The Debian package"
"$TRAWLIK_ROOT/scripts/check-package.sh"

run_suite "Tests under AddressSanitizer and UndefinedBehaviorSanitizer" "$TRAWLIK_ROOT/build-asan" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTRAWLIK_SANITIZE=address;undefined" -DTRAWLIK_BUILD_BENCH=OFF
# Chromium inside Qt WebEngine cannot run under ThreadSanitizer.
run_suite "Tests under ThreadSanitizer" "$TRAWLIK_ROOT/build-tsan" --exclude TestBrowserWindow \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLIK_SANITIZE=thread -DTRAWLIK_BUILD_BENCH=OFF

if [ -x "$TRAWLIK_ROOT/tests/fuzz/run" ]; then
  echo "=== Fuzzing, the corpus and 200000 inputs a target"
  "$TRAWLIK_ROOT/tests/fuzz/run" --runs 200000
fi
