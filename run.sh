#!/usr/bin/env bash
# Installs what is missing, builds Trawlik and starts it.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

install_missing_packages "${TRAWLIK_PACKAGES[@]}"
configure "$TRAWLIK_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program alone: the tests, benchmarks and examples are test.sh's and
# bench/run's business.
cmake --build "$TRAWLIK_ROOT/build" --target Trawlik

# The program itself says when the window has no display to go to; a check
# from the command line (--domain, --list) needs none.
exec "$TRAWLIK_ROOT/build/src/Trawlik" "$@"
