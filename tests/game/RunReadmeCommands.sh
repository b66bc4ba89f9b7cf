#!/usr/bin/env bash
# The README's commands, run as a new user would run them, so that the README
# and what the build does cannot drift apart:
#   RunReadmeCommands.sh <source folder> <build folder> [README]
#
# A command the README shows for running is written in a marked block, a
# line "<!-- readme-run -->" right above a ```sh fence; every line of the
# block is one command (a line ending in "\" goes on on the next; "#" lines
# are comments). Every marked block is run, in the README's order, by two
# users who start from nothing: each has its own scratch working folder and
# its own documents and device folders (XDG_DATA_HOME), and runs all the
# blocks one after the other, as the README is read; the two play side by
# side. The commands run as
# written, with the checkout's paths (scripts/, data/, tests/) and the build
# folder (build/) made absolute; scripts/run-game.sh runs the game of this
# build without setting up or building it (RUN_GAME_BUILD=0).
#
# Each command must end with status 0. A command that dumps frames
# (--dump-every) must have saved at least one. A command that writes an
# event log (--event-log FILE) must give the seed, the step and the length
# that make it repeat (--seed, --fixed-step or --frame-time, and --frames: a
# run that ends after its default wall-clock seconds plays as many frames as
# the machine managed), and both users' logs must be the same bytes.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
readme=${3:-$source_dir/README.md}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The marked blocks' commands, one a line.
awk '
  /^<!-- readme-run -->[[:space:]]*$/ { marked = 1; next }
  marked && /^```sh[[:space:]]*$/ { inside = 1; marked = 0; next }
  marked && !/^[[:space:]]*$/ { marked = 0 }
  inside && /^```/ { inside = 0; if (line != "") { print line; line = "" } next }
  inside {
    text = $0
    if (line == "" && (text ~ /^[[:space:]]*#/ || text ~ /^[[:space:]]*$/)) next
    if (text ~ /\\[[:space:]]*$/) { sub(/\\[[:space:]]*$/, " ", text); line = line text; next }
    print line text; line = ""
  }' "$readme" > "$work/commands.txt"
count=$(wc -l < "$work/commands.txt")
[ "$count" -gt 0 ] || { echo "$readme has no marked command block (<!-- readme-run --> above a \`\`\`sh fence)"; exit 1; }

# The value that follows an option in a command ("" when it has none).
option_value() {
  awk -v option="$2" '{ for (i = 1; i < NF; ++i) if ($i == option) { print $(i + 1); exit } }' <<< "$1"
}
has_word() {
  awk -v word="$2" '{ for (i = 1; i <= NF; ++i) if ($i == word) found = 1 } END { exit !found }' <<< "$1"
}

# Commands that write an event log say how to repeat it.
while IFS= read -r command; do
  if [ -n "$(option_value "$command" --event-log)" ]; then
    if ! has_word "$command" --seed || ! has_word "$command" --frames ||
       ! { has_word "$command" --fixed-step || has_word "$command" --frame-time; }; then
      echo "this README command writes an event log but does not give the --seed, the --fixed-step or"
      echo "--frame-time and the --frames that make it repeat:"
      echo "  $command"
      exit 1
    fi
  fi
done < "$work/commands.txt"

run_as_user() {
  local user=$1 number=0
  mkdir -p "$work/$user/run" "$work/$user/xdg" "$work/$user/home"
  while IFS= read -r command; do
    number=$((number + 1))
    local absolute
    absolute=$(sed -E "s#(^|[[:space:]=])(scripts|data|tests)/#\\1$source_dir/\\2/#g; s#(^|[[:space:]=])build/#\\1$build_dir/#g" \
      <<< "$command")
    local status=0 start=$SECONDS
    (cd "$work/$user/run" && env XDG_DATA_HOME="$work/$user/xdg" HOME="$work/$user/home" \
        BUILD_DIR="$build_dir" RUN_GAME_BUILD=0 bash -c "$absolute" < /dev/null) \
      > "$work/$user/command$number.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      echo "README command $number ended with status $status ($user):"
      echo "  $command"
      tail -n 30 "$work/$user/command$number.out"
      exit 1
    fi
    echo "$user: README command $number passed in $((SECONDS - start)) s: $command"
    if [ -n "$(option_value "$command" --dump-every)" ]; then
      local folder
      folder=$(option_value "$command" --dump-folder)
      folder=${folder:-frames}
      ls "$work/$user/run/$folder"/frame_*.png > /dev/null 2>&1 || {
        echo "README command $number saved no frame in $folder: $command"; tail -n 30 "$work/$user/command$number.out"; exit 1; }
    fi
    # A later command may write the same log: keep this one's.
    local log
    log=$(option_value "$command" --event-log)
    if [ -n "$log" ]; then
      [ -s "$work/$user/run/$log" ] || { echo "README command $number wrote no event log $log: $command"; exit 1; }
      cp "$work/$user/run/$log" "$work/$user/command$number.log"
    fi
  done < "$work/commands.txt"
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

number=0
while IFS= read -r command; do
  number=$((number + 1))
  log=$(option_value "$command" --event-log)
  [ -n "$log" ] || continue
  cmp -s "$work/first/command$number.log" "$work/second/command$number.log" || {
    echo "README command $number wrote two different event logs $log from the same start:"
    echo "  $command"
    diff "$work/first/command$number.log" "$work/second/command$number.log" | head -20
    exit 1; }
  echo "README command $number repeats: $log the same in both runs ($(wc -l < "$work/first/command$number.log") events)"
done < "$work/commands.txt"
echo "all $count README commands ran for two users; their event logs repeat"
