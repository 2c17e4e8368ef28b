# Shared by run.sh, test.sh, package.sh and bench/run: installs what is missing and builds.
# shellcheck shell=bash

TRAWLIK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

TRAWLIK_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-private-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-tools-dev qt6-charts-dev libgl-dev
  libcurl4-openssl-dev libboost-regex-dev libboost-dev libsqlite3-dev libidn2-dev
  ca-certificates libssl-dev
  fonts-dejavu-core
  librsvg2-bin
  poppler-utils # the report's test reads its PDFs back: pdftotext, pdffonts, pdfinfo
)

# The Debian package: CPack's DEB generator with dpkg-shlibdeps (which reads
# the program's libraries through file and binutils), and its checks.
TRAWLIK_PACKAGE_PACKAGES=(dpkg-dev file binutils lintian desktop-file-utils appstream groff-base man-db)

# The benchmarks compare with curl, on a real X display (Xvfb) as well, and
# with the accessibility bridge on its own bus and a listener on it.
TRAWLIK_BENCH_PACKAGES=(curl xvfb dbus at-spi2-core python3-pyatspi)

# ./test.sh checks the format with Debian 12's clang-format (14).
TRAWLIK_CHECK_PACKAGES=(clang-format git)

# The fuzz targets build with clang and its sanitizer runtime.
TRAWLIK_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure BUILD_DIR [extra cmake arguments...]
configure() {
  local dir=$1
  shift
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$TRAWLIK_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}

# configure_and_build BUILD_DIR [extra cmake arguments...]: every target.
configure_and_build() {
  configure "$@"
  cmake --build "$1"
}
