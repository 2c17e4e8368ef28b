#!/usr/bin/env bash
# Installs what is missing, builds Trawlik and runs the whole test suite.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

install_missing_packages "${TRAWLIK_PACKAGES[@]}"
configure_and_build "$TRAWLIK_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

export QT_QPA_PLATFORM=offscreen
# Qt WebEngine refuses to start its sandbox as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

ctest --test-dir "$TRAWLIK_ROOT/build" --output-on-failure -j2
