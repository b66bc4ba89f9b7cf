#!/usr/bin/env bash
# End-to-end: a game played by hand in a desktop window on a virtual X display
# (Xvfb), every input put into the window's own event queue as a user's
# mouse and keys would be (data/input/PlayWindowByMouse.input): a launch
# whose terms and age screen is answered by a mouse drag and a click, the
# menus clicked through into the demo mission, Escape opening the in-game
# menu, and the window's close button ending the run, with no --frames or
# --seconds, cleanly and with status 0. The frames are saved from the window.
#   RunTessaryWindowPlay.sh <tessary> <pack> <window input> <frame_colours> <mission input>
# The player is one who has won the demo mission (played headless first by
# the mission input), so that the campaign's map selects the harbour's
# marker, mission 2, that the window's clicks open, and
# whose terms state is then removed, so that the window's launch shows the
# terms and age screen as a first launch does.
set -euo pipefail
tessary=$1
pack=$2
input=$3
frame_colours=$4
mission_input=$5
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/install-deps.sh installs xvfb)"; exit 1; }
# The X11 and GL driver libraries keep what they keep until exit (see WindowRunSetup.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$(dirname "$0")/AcceptTerms.sh" "$work/documents"
"$tessary" --data "$pack" --documents "$work/documents" --device "$work/seed-device" --level DemoMission \
    --no-startup-delay --fixed-step --seed 2024 --input "$mission_input" --frames 8000 --quit-after-mission 0 \
    --event-log "$work/seed.log" > "$work/seed.txt" 2>&1 || {
    echo "the demo mission's run exited with status $?"; tail -20 "$work/seed.txt"; exit 1; }
grep -q " mission won " "$work/seed.log" || { echo "the demo mission was not won"; tail -3 "$work/seed.log"; exit 1; }
rm "$work/documents/Terms_DataStore"

status=0
xvfb-run -a -s "-screen 0 1280x720x24" "$tessary" --window --data "$pack" --documents "$work/documents" \
    --device "$work/device" --fixed-step --seed 5 --input "$input" --event-log "$work/events.log" \
    --dump-every 100 --dump-folder "$work/frames" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { echo "tessary exited with status $status"; tail -30 "$work/out.txt"; exit 1; }
# Ended by the close button, not by a run length.
grep -q "AppShell: termination requested" "$work/log.txt" || {
    echo "the run did not end by the window's close button"; tail -20 "$work/log.txt"; exit 1; }
grep -q "tessary: shut down cleanly" "$work/log.txt" || { echo "no clean shut-down"; tail -20 "$work/log.txt"; exit 1; }

# The terms and age screen showed and the mouse's answer met its criteria.
for line in "LumeretTerms ageVerificationPendingDialogDisplay" "LumeretTerms ageVerificationCriteriaMet"; do
    grep -q "$line" "$work/log.txt" || { echo "the log lacks \"$line\""; grep -i terms "$work/log.txt"; exit 1; }
done
# The steps in their order, each after the one before: the menus' pages,
# the mission, Escape taken as the back button; the frames show the in-game
# menu it opened (presented frame 500 comes before the Escape, 600 after it).
expected=("menu scene MainMenu page 10" "menu page 8" "menu page 4" "menu announce chain=0 level=2" "menu switch-scene Harbour" "back taken")

line=0
for step in "${expected[@]}"; do
    found=$(tail -n +"$((line + 1))" "$work/events.log" | grep -n -m1 -F " $step" | cut -d: -f1) || true
    [ -n "$found" ] || { echo "the event log lacks \"$step\" after line $line"; grep " menu \| back " "$work/events.log"; exit 1; }
    line=$((line + found))
done
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/WindowPlayFrames.py" \
    "$work/frames/frame_00500.png" "$work/frames/frame_00600.png"

frames=("$work"/frames/frame_*.png)
[ "${#frames[@]}" -ge 5 ] || { echo "the window saved ${#frames[@]} frames"; exit 1; }
last=${frames[-1]}
read -r _ size colours _ < <("$frame_colours" "$last")
[ "$colours" -gt 1 ] || { echo "$(basename "$last") ($size) is all one colour"; exit 1; }
echo "a first launch played by mouse in a window: gate, menus, mission, in-game menu, closed (${#frames[@]} frames)"
