#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds the game and its demo
# content, and runs it headless. Extra arguments go to tessary
# (see build/game/tessary --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
exec "$build_dir/game/tessary" "$@"
