#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds the game, the data it
# reads and the programs the README and docs/ run (target game_and_data: no
# test, fuzz target or benchmark), then runs build/game/tessary with the
# given options (build/game/tessary --help lists them) in the folder it was
# called from, and ends by saying where the run's frames and event log are.
#
#   scripts/run-game.sh --fixed-step --seed 1234 --frames 300 --dump-every 60 --event-log battle.log
#   scripts/run-game.sh --window      # play by hand until the window is closed
#
# Frames go into --dump-folder, else into "<event log's name>-frames" (a
# battle.log's into battle-frames/), else into frames/; the frames an
# earlier run left there (frame_*.png) are removed first, so the folder holds
# this run's alone.
# A build folder that exists keeps its configuration (a sanitizer build stays
# one); a new one is configured as scripts/run-tests.sh configures it, so the
# two commands share their objects.
# A first launch shows the publisher's terms and age screen: unless the
# options script the input or open a window (where the player answers it),
# the demo answers it (data/input/AnswerAgeGate.input).
#
# Environment: BUILD_DIR (default build, below the checkout), JOBS (default
# nproc), RUN_GAME_BUILD=0 runs the game of an existing build without setting
# up or building (the suite's README test runs the commands this way, on the
# build it tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-build}
case "$build_dir" in /*) ;; *) build_dir=$root/$build_dir ;; esac

if [ "${RUN_GAME_BUILD:-1}" != 0 ]; then
  bash "$root/scripts/install-deps.sh"
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    echo "run-game: configuring $build_dir"
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_WERROR=ON >/dev/null
  fi
  echo "run-game: building the game, its content tools and the demo data in $build_dir"
  cmake --build "$build_dir" --target game_and_data -j "${JOBS:-$(nproc)}"
fi

args=("$@")
input_given=0
window=0
dump_every=0
dump_folder=
event_log=
for ((i = 0; i < ${#args[@]}; ++i)); do
  case "${args[i]}" in
    --input) input_given=1 ;;
    --window) window=1 ;;
    --dump-every) dump_every=${args[i + 1]:-0} ;;
    --dump-folder) dump_folder=${args[i + 1]:-} ;;
    --event-log) event_log=${args[i + 1]:-} ;;
  esac
done
if [ "$input_given" = 0 ] && [ "$window" = 0 ]; then
  args=(--input "$root/data/input/AnswerAgeGate.input" "${args[@]}")
fi
if [ "$dump_every" != 0 ]; then
  if [ -z "$dump_folder" ]; then
    dump_folder=frames
    if [ -n "$event_log" ]; then
      log_name=$(basename "$event_log")
      dump_folder="${log_name%.*}-frames"
    fi
    args+=(--dump-folder "$dump_folder")
  fi
  if [ -d "$dump_folder" ]; then
    find "$dump_folder" -maxdepth 1 -type f -name 'frame_*.png' -delete
  fi
fi

status=0
"$build_dir/game/tessary" "${args[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  echo "run-game: tessary ended with status $status" >&2
  exit "$status"
fi
if [ "$dump_every" != 0 ]; then
  count=$(find "$dump_folder" -maxdepth 1 -name 'frame_*.png' 2>/dev/null | wc -l)
  echo "run-game: frames: $(cd "$dump_folder" && pwd)/frame_*.png ($count PNG files)"
fi
if [ -n "$event_log" ]; then
  echo "run-game: event log: $(cd "$(dirname "$event_log")" && pwd)/$(basename "$event_log") ($(wc -l < "$event_log") events)"
fi
