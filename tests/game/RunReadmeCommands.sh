#!/usr/bin/env bash
# The commands of the README and of the pages in docs/, run as a new user
# would run them, so that what they say and what the build does cannot drift
# apart:
#   RunReadmeCommands.sh <source folder> <build folder> [page ...]
# (the pages: README.md, then docs/*.md in name order, when none is given).
#
# A command shown for running is written in a marked block, a line
# "<!-- readme-run -->" right above a ```sh fence; every line of the block is
# one command (a line ending in "\" goes on on the next; "#" lines are
# comments), and the block runs as one shell session (bash, stopping at the
# first command that fails, a pipe failing when any part of it fails), so a
# server a block starts in the background is there for its later commands.
# Whatever a block leaves running is stopped when it ends. Every block is
# run, in the pages' order, by two users who start from nothing: each has its
# own scratch working folder and its own documents and device folders
# (XDG_DATA_HOME), and runs all the blocks one after the other, as the pages
# are read; the two play side by side. The commands run as written, with the
# checkout's paths (scripts/, data/, tests/) and the build folder (build/)
# made absolute; scripts/run-game.sh runs the game of this build without
# setting up or building it (RUN_GAME_BUILD=0).
#
# Before anything runs: every program of the build a command runs must be
# one the README's first command builds (the target game_and_data), a
# command that writes an event log (--event-log FILE) must give the seed, the
# step and the length that make it repeat (--seed, --fixed-step or
# --frame-time, and --frames: a run that ends after its default wall-clock
# seconds plays as many frames as the machine managed), and no two commands
# that dump frames may share their folder. Then each block must end with
# status 0, each command that dumps frames (--dump-every) must have saved at
# least one, and both users' event logs must be the same bytes.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
shift 2
pages=("$@")
if [ "${#pages[@]}" -eq 0 ]; then
  pages=("$source_dir/README.md")
  while IFS= read -r page; do pages+=("$page"); done < <(LC_ALL=C ls "$source_dir"/docs/*.md 2>/dev/null || true)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The marked blocks: blocks.txt holds "<block> <command>" a line, in the
# pages' order.
for page in "${pages[@]}"; do
  awk -v page="$(basename "$page")" '
    /^<!-- readme-run -->[[:space:]]*$/ { marked = 1; next }
    marked && /^```sh[[:space:]]*$/ { inside = 1; marked = 0; ++block; next }
    marked && !/^[[:space:]]*$/ { marked = 0 }
    inside && /^```/ { inside = 0; if (line != "") { print page "#" block " " line; line = "" } next }
    inside {
      text = $0
      if (line == "" && (text ~ /^[[:space:]]*#/ || text ~ /^[[:space:]]*$/)) next
      if (text ~ /\\[[:space:]]*$/) { sub(/\\[[:space:]]*$/, " ", text); line = line text; next }
      print page "#" block " " line text; line = ""
    }' "$page"
done > "$work/blocks.txt"
count=$(wc -l < "$work/blocks.txt")
[ "$count" -gt 0 ] || { echo "no page has a marked command block (<!-- readme-run --> above a \`\`\`sh fence)"; exit 1; }
cut -d' ' -f1 "$work/blocks.txt" | uniq > "$work/block-names.txt"

# The value that follows an option in a command ("" when it has none),
# without the shell's separator after it ("frames;" is frames).
option_value() {
  awk -v option="$2" '{ for (i = 1; i < NF; ++i) if ($i == option) { v = $(i + 1); sub(/[;&|)]+$/, "", v); print v; exit } }' \
    <<< "$1"
}
has_word() {
  awk -v word="$2" '{ for (i = 1; i <= NF; ++i) if ($i == word) found = 1 } END { exit !found }' <<< "$1"
}
# Where a command's frames go: its --dump-folder, else scripts/run-game.sh's
# folder named after the event log, else ./frames.
dump_folder() {
  local folder log
  folder=$(option_value "$1" --dump-folder)
  log=$(option_value "$1" --event-log)
  if [ -z "$folder" ] && [ -n "$log" ] && has_word "$1" scripts/run-game.sh; then
    log=$(basename "$log")
    folder="${log%.*}-frames"
  fi
  echo "${folder:-frames}"
}

# What the first command's target builds (when Ninja built it): the target's
# dependencies, through the phony targets that group them.
if [ -f "$build_dir/build.ninja" ]; then
  echo game_and_data > "$work/first-build.txt"
  frontier=(game_and_data)
  while [ "${#frontier[@]}" -gt 0 ]; do
    mapfile -t found < <(ninja -C "$build_dir" -t query "${frontier[@]}" |
      awk '/^  input: phony$/ { phony = 1; next } /^  [a-z]/ || /^[^ ]/ { phony = 0 } phony && /^    / { print $NF }' |
      sort -u | grep -vxF -f "$work/first-build.txt" || true)
    [ "${#found[@]}" -gt 0 ] && printf '%s\n' "${found[@]}" >> "$work/first-build.txt"
    frontier=("${found[@]}")
  done
fi
status=0
declare -A folder_of
while IFS= read -r entry; do
  block=${entry%% *}
  command=${entry#* }
  if [ -f "$work/first-build.txt" ]; then
    for program in $(grep -oE '(^|[[:space:];(|&=])build/[A-Za-z0-9_/.-]+' <<< "$command" | sed -E 's#^[^b]*build/##'); do
      [ -x "$build_dir/$program" ] && [ ! -d "$build_dir/$program" ] || continue
      grep -qxF "$program" "$work/first-build.txt" || {
        echo "$block runs build/$program, which the README's first command (target game_and_data) does not build"
        status=1; }
    done
  fi
  if [ -n "$(option_value "$command" --event-log)" ]; then
    if ! has_word "$command" --seed || ! has_word "$command" --frames ||
       ! { has_word "$command" --fixed-step || has_word "$command" --frame-time; }; then
      echo "$block writes an event log but does not give the --seed, the --fixed-step or --frame-time and the"
      echo "--frames that make it repeat:"
      echo "  $command"
      status=1
    fi
  fi
  if [ -n "$(option_value "$command" --dump-every)" ]; then
    folder=$(dump_folder "$command")
    if [ -n "${folder_of[$folder]:-}" ]; then
      echo "$block dumps its frames into $folder/, as ${folder_of[$folder]} does: give each its own --dump-folder"
      status=1
    fi
    folder_of[$folder]=$block
  fi
done < "$work/blocks.txt"
[ "$status" -eq 0 ] || exit 1

# The commands of one block.
block_commands() {
  awk -v block="$1" '$1 == block { sub(/^[^ ]* /, ""); print }' "$work/blocks.txt"
}

run_as_user() {
  local user=$1
  mkdir -p "$work/$user/run" "$work/$user/xdg" "$work/$user/home"
  while IFS= read -r block; do
    local script="$work/$user/$(tr '#' '-' <<< "$block").sh"
    block_commands "$block" |
      sed -E "s#(^|[[:space:]=;(|&])(scripts|data|tests)/#\\1$source_dir/\\2/#g; s#(^|[[:space:]=;(|&])build/#\\1$build_dir/#g" \
      > "$script"
    local status=0 start=$SECONDS pid
    # Its own process group, so that what it leaves running can be stopped.
    (cd "$work/$user/run" && exec env XDG_DATA_HOME="$work/$user/xdg" HOME="$work/$user/home" \
        BUILD_DIR="$build_dir" RUN_GAME_BUILD=0 setsid bash -e -o pipefail "$script" < /dev/null) \
      > "$work/$user/$block.out" 2>&1 &
    pid=$!
    wait "$pid" || status=$?
    kill -- "-$pid" 2>/dev/null || true
    if [ "$status" -ne 0 ]; then
      echo "$block ended with status $status ($user):"
      sed 's/^/  /' "$script"
      tail -n 30 "$work/$user/$block.out"
      exit 1
    fi
    echo "$user: $block passed in $((SECONDS - start)) s"
    while IFS= read -r command; do
      if [ -n "$(option_value "$command" --dump-every)" ]; then
        local folder
        folder=$(dump_folder "$command")
        ls "$work/$user/run/$folder"/frame_*.png > /dev/null 2>&1 || {
          echo "$block saved no frame in $folder: $command"; tail -n 30 "$work/$user/$block.out"; exit 1; }
      fi
      # A later block may write the same log: keep this one's.
      local log
      log=$(option_value "$command" --event-log)
      if [ -n "$log" ]; then
        [ -s "$work/$user/run/$log" ] || { echo "$block wrote no event log $log: $command"; exit 1; }
        cp "$work/$user/run/$log" "$work/$user/$block-$(basename "$log")"
      fi
    done < <(block_commands "$block")
  done < "$work/block-names.txt"
}
# The two users play side by side (each slowing the other), each telling
# its progress in its own file.
run_as_user first > "$work/first.txt" 2>&1 &
first=$!
run_as_user second > "$work/second.txt" 2>&1 &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
cat "$work/first.txt" "$work/second.txt"
[ "$status" -eq 0 ] || exit 1

while IFS= read -r entry; do
  block=${entry%% *}
  command=${entry#* }
  log=$(option_value "$command" --event-log)
  [ -n "$log" ] || continue
  name="$block-$(basename "$log")"
  cmp -s "$work/first/$name" "$work/second/$name" || {
    echo "$block wrote two different event logs $log from the same start:"
    echo "  $command"
    diff "$work/first/$name" "$work/second/$name" | head -20
    exit 1; }
  echo "$block repeats: $log the same in both runs ($(wc -l < "$work/first/$name") events)"
done < "$work/blocks.txt"
echo "all $(wc -l < "$work/block-names.txt") blocks ($count commands) ran for two users; their event logs repeat"
