#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds everything warning-free
# and runs the whole test suite. ctest's summary is the last thing printed.
#
# Before the suite, the reliability stages run: the sanitizer builds
# (scripts/run-sanitizers.sh asan, tsan) and short fuzz runs
# (scripts/run-fuzz.sh). Their output goes to <build>/reliability-stages/
# and their results are tests of the suite (reliability.stage.*), so the
# summary counts them. TESSARY_RELIABILITY=0 skips them (those tests then
# count as skipped). A stage that would not finish within the CI budget
# (TESSARY_CI_BUDGET seconds from the start, 1800 by default) is skipped the
# same way, with a line saying so: measured on two cores with a cold
# compiler cache, the normal build takes about 10 minutes, the stages about
# 11 and the suite under 1.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"

stages="$build_dir/reliability-stages"
budget=${TESSARY_CI_BUDGET:-1800}
rm -rf "$stages"
mkdir -p "$stages"
# run_stage NAME SECONDS COMMAND...: SECONDS is what the stage may take on a
# slow run (two cores, cold cache), the suite's own run included.
run_stage() {
  local name=$1 cost=$2 start=$SECONDS status=0
  shift 2
  if [ $((SECONDS + cost)) -gt "$budget" ]; then
    echo "reliability: $name skipped: it would end after the CI budget of $budget s ($SECONDS s used)"
    return
  fi
  JOBS=$jobs "$@" > "$stages/$name.log" 2>&1 || status=$?
  echo "$status" > "$stages/$name.status"
  if [ "$status" -eq 0 ]; then
    echo "reliability: $name passed in $((SECONDS - start)) s"
  else
    echo "reliability: $name FAILED in $((SECONDS - start)) s (log: $stages/$name.log)"
  fi
}
if [ "${TESSARY_RELIABILITY:-1}" != 0 ]; then
  run_stage asan 780 bash scripts/run-sanitizers.sh asan
  run_stage tsan 300 bash scripts/run-sanitizers.sh tsan
  run_stage fuzz 180 bash scripts/run-fuzz.sh --seconds 5
fi

cd "$build_dir"
ctest --output-on-failure -j "$jobs" --timeout 600
