#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over src/ and tests/ (or the files
# given), against the compile commands of build/, two files at a time; fails
# on any finding. ./test.sh runs it after the plain build's tests.
set -euo pipefail
source "$(dirname "$0")/common.sh"
install_missing_packages clang-tidy
[ -f "$TRAWLIK_ROOT/build/compile_commands.json" ] || { echo "tidy: build/ first (./test.sh --quick)" >&2; exit 2; }
if [ $# -gt 0 ]; then
  run-clang-tidy -quiet -p "$TRAWLIK_ROOT/build" -j 2 "$@"
else
  run-clang-tidy -quiet -p "$TRAWLIK_ROOT/build" -j 2 "$TRAWLIK_ROOT/(src|tests)/.*\.cpp$"
fi
