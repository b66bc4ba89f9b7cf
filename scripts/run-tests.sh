#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds everything warning-free
# and runs the whole test suite. ctest's summary ends the run, followed by the
# last lines of each failed test (at most four) and the run's time.
#
# First the formatter check runs (scripts/check-format.sh, always, a few
# seconds): a file that differs from .clang-format fails the run.
#
# Then the reliability stages run: the sanitizer builds
# (scripts/run-sanitizers.sh asan, tsan) and short fuzz runs
# (scripts/run-fuzz.sh); then the suite is built (gcc, warnings as errors)
# and run. Their output goes to <build>/reliability-stages/
# and their results are tests of the suite (reliability.stage.*), so the
# summary counts them and a stage that failed fails the run. A sanitizer
# build whose stages passed is removed before the next one is built (the
# disk then holds one at a time); TESSARY_KEEP_STAGE_BUILDS=1 keeps them.
#
# The stages always run in CI (.ci/run). The whole run has a budget,
# TESSARY_CI_BUDGET seconds from the start: 4800 by default, CI's limit of 90
# minutes less a margin of 10. A stage gets what is left of it, less the
# time the suite's build and run need after it (TESSARY_SUITE_RESERVE, 1200 s); a stage that
# cannot finish in that time is stopped and fails, with a line saying so (it
# is never skipped). Only a developer's own run may leave the stages out:
# TESSARY_RELIABILITY=0 (their tests then count as skipped; CI refuses it).
#
# TESSARY_TIMEOUT_SCALE (default 2 here) multiplies the end-to-end runs'
# time-outs (tests/game/CMakeLists.txt), so a slow or loaded machine never
# fails a correct run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The formatter stage runs first, always (a few seconds); its result decides
# the run's status at the end, after the suite has run.
format_status=0
bash scripts/check-format.sh || format_status=$?
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
export TESSARY_TIMEOUT_SCALE=${TESSARY_TIMEOUT_SCALE:-2}
# disk_free: what is left on the build's disk, for the run's log.
disk_free() { df -h --output=avail "$build_dir" | tail -n 1 | tr -d ' '; }

stages="$build_dir/reliability-stages"
budget=${TESSARY_CI_BUDGET:-4800}
reserve=${TESSARY_SUITE_RESERVE:-1200}
rm -rf "$stages"
mkdir -p "$stages"
# run_stage NAME COMMAND...: runs a stage within what is left of the budget.
run_stage() {
  local name=$1 start=$SECONDS status=0
  shift
  local left=$((budget - reserve - SECONDS))
  if [ "$left" -lt 60 ]; then
    echo "reliability: $name FAILED: the CI budget of $budget s has no time left for it ($SECONDS s used," \
         "$reserve s kept for the suite)" | tee "$stages/$name.log"
    echo 124 > "$stages/$name.status"
    return
  fi
  JOBS=$jobs timeout --kill-after=30 "$left" "$@" > "$stages/$name.log" 2>&1 || status=$?
  echo "$status" > "$stages/$name.status"
  if [ "$status" -eq 0 ]; then
    echo "reliability: $name passed in $((SECONDS - start)) s ($(disk_free) left on the disk)"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "reliability: $name FAILED: stopped after $((SECONDS - start)) s, at the end of the CI budget of $budget s" \
         "(log: $stages/$name.log)" | tee -a "$stages/$name.log"
  else
    echo "reliability: $name FAILED in $((SECONDS - start)) s (log: $stages/$name.log; $(disk_free) left on the disk)"
  fi
}
# drop_stage_build DIR NAME...: removes a sanitizer build once every stage
# that used it passed (a failed stage keeps its build, findings and logs), so
# the disk holds one build at a time.
# TESSARY_KEEP_STAGE_BUILDS=1 keeps them all.
drop_stage_build() {
  local dir=$1 name
  shift
  [ "${TESSARY_KEEP_STAGE_BUILDS:-0}" = 0 ] || return 0
  for name in "$@"; do
    [ "$(cat "$stages/$name.status" 2>/dev/null)" = 0 ] || return 0
  done
  rm -rf "$dir"
  echo "reliability: removed $dir after its stages passed (TESSARY_KEEP_STAGE_BUILDS=1 keeps it)"
}
if [ "${TESSARY_RELIABILITY:-1}" != 0 ]; then
  run_stage asan bash scripts/run-sanitizers.sh asan
  run_stage fuzz bash scripts/run-fuzz.sh --seconds 5
  drop_stage_build "${ASAN_BUILD_DIR:-build-asan}" asan fuzz
  run_stage tsan bash scripts/run-sanitizers.sh tsan
  drop_stage_build "${TSAN_BUILD_DIR:-build-tsan}" tsan
else
  echo "reliability: the stages were left out (TESSARY_RELIABILITY=0)"
fi

# The suite's own build comes after the stages: the disk then never holds it
# and a sanitizer build at once.
start=$SECONDS
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_WERROR=ON \
  -DTESSARY_BUILD_TESTS=ON -DTESSARY_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"
echo "run-tests: built in $((SECONDS - start)) s ($(disk_free) left on the disk)"

cd "$build_dir"
status=0
ctest --output-on-failure -j "$jobs" --timeout 600 || status=$?
# The failed tests' last lines once more, at the very end: a CI record that
# keeps only the end of the run still says why each failed.
if [ "$status" -ne 0 ] && [ -s Testing/Temporary/LastTestsFailed.log ]; then
  cut -d: -f2- Testing/Temporary/LastTestsFailed.log | head -n 4 | while read -r failed; do
    echo "run-tests: $failed printed last:"
    awk -v name="$failed" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { inside = 1; next }
      inside && /^<end of output>/ { exit }
      inside && started { print "    " $0 }
      inside && /^-+$/ { started = 1 }' Testing/Temporary/LastTest.log | tail -n 8
  done
fi
echo "run-tests: done in $SECONDS s"
if [ "$format_status" -ne 0 ]; then
  echo "run-tests: FAILED: files differ from .clang-format (listed by scripts/check-format.sh above)"
  [ "$status" -ne 0 ] || status=$format_status
fi
exit $status
