#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds the game and its demo
# content, and runs it headless. Extra arguments go to tessary
# (see build/game/tessary --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target game_and_data -j "${JOBS:-$(nproc)}"
# A first launch shows the publisher's terms and age screen: unless the
# caller scripts the input, the demo answers it (data/input/AnswerAgeGate.input).
for arg in "$@"; do
  if [ "$arg" = "--input" ]; then
    exec "$build_dir/game/tessary" "$@"
  fi
done
exec "$build_dir/game/tessary" --input data/input/AnswerAgeGate.input "$@"
