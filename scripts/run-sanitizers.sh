#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers (clang):
#
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer (leaks included), in
#         build-asan: every gtest program, the other tests of the suite but
#         the end-to-end game runs (label end-to-end: the gcc suite runs them,
#         and they spend their time in the GL driver), and of those the few
#         in asan_runs below, which take the game's whole process through
#         ASan (start-up, the battle and the arena, Lua, shut-down). This build
#         also holds the fuzz targets as libFuzzer programs (scripts/run-fuzz.sh
#         uses it).
#   tsan  ThreadSanitizer, the test programs of the threaded parts (command
#         queues and threads, file reader, resource manager, profile stores,
#         application thread, renderer, the visual effects, the UI's two
#         halves, sound engine, the platform's views, the publisher SDK's
#         HTTP client, main queue and terms store, the online services'
#         bridge and request thread), in build-tsan.
#
# usage: scripts/run-sanitizers.sh [asan|tsan|all]     (default: all)
#
# Each gtest program runs once as a whole (a process per test, as CTest
# runs them, costs a sanitizer start-up per test); the other CTest tests run
# through CTest. A finding fails the run and its report is printed.
# Environment: JOBS (default: nproc), ASAN_BUILD_DIR, TSAN_BUILD_DIR,
# TESSARY_TIMEOUT_SCALE (the tests' time-out factor, times 3 here: the
# sanitizer builds run slower).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

which=${1:-all}
jobs=${JOBS:-$(nproc)}
asan_dir=${ASAN_BUILD_DIR:-build-asan}
tsan_dir=${TSAN_BUILD_DIR:-build-tsan}
export TESSARY_TIMEOUT_SCALE=$(( ${TESSARY_TIMEOUT_SCALE:-1} * 3 ))

# The end-to-end game runs the asan stage runs (a CTest regular expression).
asan_runs='^(TessaryHeadlessRun|TessaryScriptRun|TessaryArenaLostRun)$'

# The threaded test programs ThreadSanitizer runs, and what each leaves out:
# tests that need the cooked demo data, which this build does not cook, and
# the count of the engine heap's blocks, which thread builds do not keep
# (ThreadSanitizer's runtime brings its own operator new, cmake/Sanitizers.cmake).
tsan_programs=(
  "core_foundation_tests:-MemoryTest.AllocatesAndFreesThroughTheEngineHeap"
  "core_files_tests:-DemoPackTest.*"
  "core_resources_tests:"
  "platform_views_tests:"
  "lumeret_terms_tests:"
  "core_profiles_tests:"
  "engine_shell_tests:"
  "render_tests:"
  "render_sfx_tests:-SFXDrawingTest.*"
  "ui_thread_tests:"
  "sound_tests:"
  "lumeret_core_tests:"
  "lumeret_records_tests:"
  "game_online_tests:"
  "platform_services_tests:"
)

# Sanitizer builds: clang without optimisation and with line tables only
# (enough for symbolised reports): they compile in about half the time of an
# optimised build, which is what keeps CI within its budget, and the tests
# spend most of their time outside our code (GL driver, processes). No
# benchmarks. The gcc build stays the warning gate, so warnings are not
# errors here. Programs link position-dependent: an instrumented program's
# dynamic relocations are a quarter of its size, and the build holds over a
# hundred programs.
sanitizer_flags=(
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -gline-tables-only -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -gline-tables-only -DNDEBUG"
  -DCMAKE_EXE_LINKER_FLAGS=-no-pie
  -DTESSARY_WERROR=OFF -DTESSARY_BUILD_BENCH=OFF
)

log() { printf '%s\n' "$*"; }

# Suppressions for leaks and races inside system libraries (the GL driver,
# SDL, D-Bus, PulseAudio's client under openal-soft, fontconfig under
# pango's font-map start-up thread) that our code cannot reach; written next
# to the build.
write_suppressions() {
  cat > "$1/lsan.supp" <<'EOF'
leak:libdbus-1.so
leak:libSDL2
leak:libGLX_mesa.so
leak:libEGL_mesa.so
leak:dri.so
leak:libgallium
leak:libLLVM
leak:libfontconfig.so
EOF
  cat > "$1/tsan.supp" <<'EOF'
called_from_lib:libEGL_mesa.so
called_from_lib:libGLX_mesa.so
called_from_lib:swrast_dri.so
called_from_lib:libglapi.so
called_from_lib:libLLVM
called_from_lib:libSDL2
called_from_lib:libdbus-1.so
called_from_lib:libpulsecommon
called_from_lib:libpulse.so
called_from_lib:libfontconfig.so
race:libfontconfig.so
race:swrast_dri.so
race:libLLVM
mutex:__register_frame_info_bases
mutex:__deregister_frame_info_bases
EOF
}

# Lists the CTest tests of a build: "gtest<TAB>folder<TAB>program" once per
# gtest program, "ctest<TAB>number" for every other test.
test_plan() {
  (cd "$1" && ctest -N -V) | awk '
    /^[0-9]+: Test command: / {
      n = $1; sub(":", "", n); c = $0; sub(/^[0-9]+: Test command: /, "", c); command[n] = c }
    /^[0-9]+: Working Directory: / {
      n = $1; sub(":", "", n); d = $0; sub(/^[0-9]+: Working Directory: /, "", d); folder[n] = d }
    END {
      for (n in command) {
        if (command[n] ~ /--gtest_filter=/) {
          split(command[n], word, " ")
          if (!(word[1] in seen)) { seen[word[1]] = 1; printf "gtest\t%s\t%s\n", folder[n], word[1] }
        } else {
          printf "ctest\t%s\n", n
        }
      }
    }' | sort
}

# Runs gtest programs (lines "folder<TAB>program<TAB>filter") with at most
# $jobs at a time; each one's output goes to <logs>/<program>.log. Prints one
# line per program and the end of the log of each that failed.
run_programs() {
  local name=$1 logs=$2 list=$3
  local failed=0 running=0
  declare -A started
  mkdir -p "$logs"
  logs=$(cd "$logs" && pwd)  # the programs run in their own folders
  while IFS=$'\t' read -r folder program filter; do
    [ -n "$program" ] || continue
    while [ "$running" -ge "$jobs" ]; do
      wait -n || true
      running=$((running - 1))
    done
    (
      cd "$folder"
      start=$(date +%s)
      args=(--gtest_brief=1)
      [ -n "$filter" ] && args+=("--gtest_filter=$filter")
      if "$program" "${args[@]}" > "$logs/$(basename "$program").log" 2>&1; then
        echo "passed $(( $(date +%s) - start ))" > "$logs/$(basename "$program").result"
      else
        echo "FAILED $(( $(date +%s) - start ))" > "$logs/$(basename "$program").result"
      fi
    ) &
    started[$program]=1
    running=$((running + 1))
  done < "$list"
  wait || true
  if [ "${#started[@]}" -eq 0 ]; then
    log "$name: no test program was found to run"
    return 1
  fi
  for program in "${!started[@]}"; do
    local base result
    base=$(basename "$program")
    result=$(cat "$logs/$base.result" 2>/dev/null || echo "FAILED ?")
    log "$name: $base ${result%% *} (${result##* } s)"
    if [ "${result%% *}" != passed ]; then
      failed=1
      log "---- end of $logs/$base.log ----"
      tail -n 60 "$logs/$base.log"
      log "----"
    fi
  done
  return $failed
}

configure_asan() {
  cmake -S . -B "$asan_dir" -G Ninja "${sanitizer_flags[@]}" \
    -DTESSARY_SANITIZE=address,undefined -DTESSARY_BUILD_FUZZERS=ON >/dev/null
  write_suppressions "$asan_dir"
}

run_asan() {
  local dir=$asan_dir
  log "asan: building $dir (AddressSanitizer, UndefinedBehaviorSanitizer, fuzz targets)"
  configure_asan
  # The build runs our content tools (built with the sanitizers too): they
  # run under the same options and suppressions as the tests.
  write_suppressions "$dir"
  export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$(cd "$dir" && pwd)/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cmake --build "$dir" -j "$jobs" > "$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; return 1; }

  local plan="$dir/sanitizer-plan.txt" programs="$dir/sanitizer-programs.txt"
  test_plan "$dir" > "$plan"
  awk -F'\t' '$1 == "gtest" { printf "%s\t%s\t\n", $2, $3 }' "$plan" > "$programs"
  local others
  others=$(awk -F'\t' '$1 == "ctest" { printf ",%s", $2 }' "$plan")
  local status=0
  run_programs asan "$dir/sanitizer-logs" "$programs" || status=1
  if [ -n "$others" ]; then
    log "asan: the other CTest tests, but the end-to-end game runs"
    (cd "$dir" && ctest -I "0,0,0$others" -LE end-to-end -j "$jobs" --timeout 600 --output-on-failure \
        > ctest-others.log 2>&1) \
      || { status=1; grep -E "Failed|\*\*\*|Not Run|Timeout" "$dir/ctest-others.log" | head -40; \
           sed -n '/The following tests FAILED/,$p' "$dir/ctest-others.log"; }
    grep -E "tests passed|tests failed" "$dir/ctest-others.log" | sed 's/^/asan: other tests: /'
  fi
  log "asan: the end-to-end game runs $asan_runs"
  (cd "$dir" && ctest -R "$asan_runs" -j "$jobs" --timeout 600 --output-on-failure > ctest-runs.log 2>&1) \
    || { status=1; sed -n '/The following tests FAILED/,$p' "$dir/ctest-runs.log"; tail -n 60 "$dir/ctest-runs.log"; }
  grep -q "No tests were found" "$dir/ctest-runs.log" && { status=1; log "asan: no test matches $asan_runs"; }
  grep -E "tests passed|tests failed" "$dir/ctest-runs.log" | sed 's/^/asan: end-to-end runs: /'
  return $status
}

run_tsan() {
  local dir=$tsan_dir
  log "tsan: building the threaded test programs in $dir (ThreadSanitizer)"
  cmake -S . -B "$dir" -G Ninja "${sanitizer_flags[@]}" -DTESSARY_SANITIZE=thread >/dev/null
  local targets=()
  local entry
  for entry in "${tsan_programs[@]}"; do targets+=("${entry%%:*}"); done
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" > "$dir/build.log" 2>&1 \
    || { tail -n 40 "$dir/build.log"; return 1; }
  write_suppressions "$dir"
  export TSAN_OPTIONS="allocator_may_return_null=1:halt_on_error=1:second_deadlock_stack=1:suppressions=$(cd "$dir" && pwd)/tsan.supp"

  local plan="$dir/sanitizer-plan.txt" programs="$dir/sanitizer-programs.txt"
  test_plan "$dir" > "$plan"
  : > "$programs"
  for entry in "${tsan_programs[@]}"; do
    awk -F'\t' -v name="${entry%%:*}" -v filter="${entry#*:}" \
      '$1 == "gtest" && $3 ~ ("/" name "$") { printf "%s\t%s\t%s\n", $2, $3, filter }' "$plan" >> "$programs"
    grep -q "/${entry%%:*}"$'\t' "$programs" || { log "tsan: ${entry%%:*} is not a test of $dir"; return 1; }
  done
  run_programs tsan "$dir/sanitizer-logs" "$programs"
}

status=0
case "$which" in
  asan) run_asan || status=1 ;;
  tsan) run_tsan || status=1 ;;
  all) run_asan || status=1; run_tsan || status=1 ;;
  configure-asan) configure_asan; exit 0 ;;  # for scripts/run-fuzz.sh
  *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac
if [ $status -eq 0 ]; then log "sanitizers: clean"; else log "sanitizers: FAILED (see above)"; fi
exit $status
