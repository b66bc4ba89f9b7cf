#!/usr/bin/env bash
# Fuzzes the loaders of outside bytes (fuzz/, one libFuzzer target each).
#
# usage: scripts/run-fuzz.sh [--seconds N | --runs N] [TARGET ...]
#   --seconds N   fuzz each target for N seconds (default 10)
#   --runs N      fuzz each target for N executions instead
#   TARGET        only these targets (names as in fuzz/CMakeLists.txt)
#
# The targets are built in the AddressSanitizer build (build-asan, configured
# as scripts/run-sanitizers.sh does, with TESSARY_BUILD_FUZZERS) and run
# $JOBS at a time, each on its seed corpus (<build>/fuzz/corpus/<target>,
# written at build time) and its working corpus (<build>/fuzz/work/<target>,
# which keeps what earlier runs found). An input that crashes, leaks, trips
# UBSan, hangs (over 10 s) or breaks an oracle is saved under
# <build>/fuzz/findings/<target>/ and fails the run; reproduce it with
#   <build>/fuzz/fuzz_<target> <file>
# then fix the loader and keep the input in fuzz/regressions/<target>/.
#
# Environment: JOBS (default: nproc), FUZZ_BUILD_DIR (default build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
runs=
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    -*) echo "run-fuzz: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
jobs=${JOBS:-$(nproc)}
dir=${FUZZ_BUILD_DIR:-build-asan}

ASAN_BUILD_DIR=$dir bash scripts/run-sanitizers.sh configure-asan
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^tessary_fuzzer(NAME \([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
# The corpus build runs the content tools of this build, so these hold for it
# too. Leaks inside system libraries (fontconfig under the SDK's views' text) are
# not ours: the suppressions the sanitizer stage uses, written with the build.
export LSAN_OPTIONS="suppressions=$(cd "$dir" && pwd)/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
build_targets=(fuzz_corpus)
for target in "${targets[@]}"; do build_targets+=("fuzz_$target"); done
cmake --build "$dir" -j "$jobs" --target "${build_targets[@]}" > "$dir/fuzz-build.log" 2>&1 \
  || { tail -n 40 "$dir/fuzz-build.log"; exit 1; }

if [ -n "$runs" ]; then limit=(-runs="$runs"); what="$runs runs"; else limit=(-max_total_time="$seconds"); what="$seconds s"; fi
echo "fuzz: ${#targets[@]} targets, $what each, $jobs at a time"

fuzz_one() {
  local target=$1
  local work="$dir/fuzz/work/$target" findings="$dir/fuzz/findings/$target" log="$dir/fuzz/logs/$target.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  local start=$SECONDS status=0
  "$dir/fuzz/fuzz_$target" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$dir/fuzz/corpus/$target" > "$log" 2>&1 || status=$?
  local executed
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ $status -eq 0 ]; then
    echo "fuzz: $target passed: ${executed:-?} runs in $((SECONDS - start)) s"
  else
    echo "fuzz: $target FAILED after ${executed:-?} runs ($((SECONDS - start)) s); reproduce with"
    for finding in "$findings"/*; do
      [ -e "$finding" ] && echo "  $dir/fuzz/fuzz_$target $finding"
    done
    grep -E "ERROR|SUMMARY|oracle failed|runtime error" "$log" | head -n 8 | sed 's/^/  /'
  fi
  return $status
}

status=0
running=0
for target in "${targets[@]}"; do
  while [ "$running" -ge "$jobs" ]; do
    wait -n || status=1
    running=$((running - 1))
  done
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
if [ $status -eq 0 ]; then echo "fuzz: no findings"; else echo "fuzz: FINDINGS (see above)"; fi
exit $status
