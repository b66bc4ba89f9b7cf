#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds everything warning-free
# and runs the whole test suite. ctest's summary is the last thing printed.
#
# Before the suite, the reliability stages run: the sanitizer builds
# (scripts/run-sanitizers.sh asan, tsan) and short fuzz runs
# (scripts/run-fuzz.sh). Their output goes to <build>/reliability-stages/
# and their results are tests of the suite (reliability.stage.*), so the
# summary counts them. The stages are opt-in until they fit the CI budget on
# a two-core machine: TESSARY_RELIABILITY=1 runs them; without it they are
# skipped (those tests
# then count as skipped).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"

stages="$build_dir/reliability-stages"
rm -rf "$stages"
mkdir -p "$stages"
run_stage() {
  local name=$1 start=$SECONDS status=0
  shift
  JOBS=$jobs "$@" > "$stages/$name.log" 2>&1 || status=$?
  echo "$status" > "$stages/$name.status"
  if [ "$status" -eq 0 ]; then
    echo "reliability: $name passed in $((SECONDS - start)) s"
  else
    echo "reliability: $name FAILED in $((SECONDS - start)) s (log: $stages/$name.log)"
  fi
}
if [ "${TESSARY_RELIABILITY:-0}" != 0 ]; then
  run_stage asan bash scripts/run-sanitizers.sh asan
  run_stage tsan bash scripts/run-sanitizers.sh tsan
  run_stage fuzz bash scripts/run-fuzz.sh --seconds 5
fi

cd "$build_dir"
ctest --output-on-failure -j "$jobs" --timeout 600
