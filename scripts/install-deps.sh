#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with.
# Only what is missing is installed, so a second run is quick.
# Runs non-interactively; needs root (or sudo) when something is missing.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build pkg-config clang ccache git
  # the formatter check (scripts/check-format.sh)
  clang-format-14
  # sanitizer builds and fuzzing: clang's runtimes, the symbolizer for reports
  libclang-rt-14-dev llvm
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  # local HTTP servers of the publisher SDK's tests
  libcpp-httplib-dev
  # engine libraries (libtolua++5.1-dev also brings the binding generator tolua++5.1)
  zlib1g-dev libminizip-dev libwebp-dev libvorbisidec-dev libopenal-dev
  liblua5.1-0-dev libtolua++5.1-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libsqlite3-dev
  # rendering: GL ES 2 through EGL on Mesa, SDL2 for a window
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev
  # content tools
  libfreetype-dev libpng-dev fonts-dejavu-core sox
  # the platform view layer: cairo and pango drawing, litehtml for HTML
  libcairo2-dev libpango1.0-dev liblitehtml-dev
  # a display for window mode in a headless machine
  xvfb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
