#!/usr/bin/env bash
# Installs what is missing, builds Trawlik and starts it.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

install_missing_packages "${TRAWLIK_PACKAGES[@]}"
configure_and_build "$TRAWLIK_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A check from the command line (--domain, --list) needs no display.
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Trawlik is built, but there is no display to show it on: set DISPLAY or WAYLAND_DISPLAY (or run it under xvfb-run)." >&2
  exit 1
fi
exec "$TRAWLIK_ROOT/build/src/Trawlik" "$@"
