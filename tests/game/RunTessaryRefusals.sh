#!/usr/bin/env bash
# tessary refuses what it cannot run before anything starts: options whose
# numbers are not finite, counts that are not whole, sizes with junk after
# them, input scripts with bad lines (file and line named), files from
# outside that are no regular files or too large (never waited on: a FIFO
# would hold the game), outputs it would have to wait on or replace, a
# window without a display and a documents or device folder that cannot be
# written.
# Each case exits 2 with one line naming what was refused.
set -uo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# A prefix for the program (env changes); empty for most cases.
launcher=()

# expect_refusal "<what the message names>" <arguments...>
expect_refusal() {
    local expected=$1
    shift
    # The bound only keeps a run that waits (on a FIFO) from hanging the suite.
    timeout -s KILL 60 "${launcher[@]}" "$tessary" --scene Demo --data "$pack" --documents "$work/documents" \
        --device "$work/device" "$@" > "$work/out.txt" 2>&1 < /dev/null
    local status=$?
    if [ "$status" -ne 2 ] || ! head -n 1 "$work/out.txt" | grep -qF -- "tessary: $expected"; then
        echo "FAIL: tessary $* exited $status (expected 2 and 'tessary: $expected'):"
        head -n 3 "$work/out.txt"
        failed=1
    fi
    # Refused before anything started: no folder of the player or the device was made.
    if [ -e "$work/documents" ] || [ -e "$work/device" ]; then
        echo "FAIL: tessary $* made its folders before refusing"
        rm -rf "$work/documents" "$work/device"
        failed=1
    fi
}

# Options: not a number, not finite, not whole, out of range, junk after it.
expect_refusal "--seconds expects a number" --seconds nan
expect_refusal "--seconds expects a number" --seconds inf
expect_refusal "--seconds expects a number" --seconds 1e400
expect_refusal "--seconds expects a number" --seconds -1
expect_refusal "--seconds expects a number" --seconds " 5"
expect_refusal "--frames expects a whole number" --frames nan
expect_refusal "--frames expects a whole number" --frames -inf
expect_refusal "--frames expects a whole number" --frames 0.5
expect_refusal "--frames expects a whole number" --frames 10x
expect_refusal "--frames expects a whole number" --frames 0x10
expect_refusal "--frames expects a whole number" --frames 1e3
expect_refusal "--seconds expects a number" --seconds 0x10
expect_refusal "--seconds expects a number" --seconds 0x1p3
expect_refusal "--fps expects a number" --fps 0x3C
expect_refusal "--dump-every expects a whole number" --dump-every 0x2
expect_refusal "--log-level expects a whole number" --log-level 0x1
expect_refusal "--quit-after-mission expects seconds" --quit-after-mission 0x10
expect_refusal "--frame-time expects seconds" --frame-time 0x1p-5
expect_refusal "--fps expects a number" --fps nan
expect_refusal "--fps expects a number" --fps infinity
expect_refusal "--platform expects a whole number" --platform 2.5
expect_refusal "--platform expects a whole number" --platform 6
expect_refusal "--dump-every expects a whole number" --dump-every 1.5
expect_refusal "--log-level expects a whole number" --log-level 2.5
expect_refusal "--log-level expects a whole number" --log-level nan
expect_refusal "--size expects WxH" --size 16x16abc
expect_refusal "--size expects WxH" --size 16x
expect_refusal "--size expects WxH" --size x16
expect_refusal "--size expects WxH" --size 15x16
expect_refusal "--size expects WxH" --size -16x16
expect_refusal "--size expects WxH" --size "16x 16"
expect_refusal "--seed expects a whole number" --seed 1.5
expect_refusal "--seed expects a whole number" --seed nan
expect_refusal "--seed expects a whole number" --seed 4294967296
expect_refusal "--frame-time expects seconds" --frame-time nan
expect_refusal "--frame-time expects seconds" --frame-time inf
expect_refusal "option --frames needs a value" --frames
# An empty value is refused, never taken as the option not given (an empty
# --documents would be the shared player folder).
for option in --frames --seconds --documents --scene --level --arena --script --input --event-log --data \
    --dump-folder --log-file; do
    expect_refusal "option $option needs a value that is not empty" "$option" ""
done
expect_refusal "unknown option" --frame 5
expect_refusal "cannot write the log file $work/no-folder/log.txt: No such file or directory" \
    --log-file "$work/no-folder/log.txt"

# Input scripts: the line is named; a time or frame before one of a line
# above (lines run in file order, so it would wait behind it) is refused.
script=$work/input.txt
input_refusal() {
    printf "$1" > "$script"
    expect_refusal "$script:$2: $3" --input "$script"
}
input_refusal 't=5 tap 0.5 0.5\nt=2 terminate\n' 2 "'t=2' goes back before 5 s"
input_refusal 't=1 resign-active\nt=+2 become-active\nt=2.5 terminate\n' 3 "'t=2.5' goes back before 3 s"
input_refusal 'f=30 resign-active\nt=+1 become-active\nf=10 terminate\n' 3 "'f=10' goes back before frame 30"
input_refusal 't=0 tap 0.5 0.5\nt=nan terminate\n' 2 "bad time 't=nan'"
input_refusal 't=+inf terminate\n' 1 "bad time 't=+inf'"
input_refusal 'f=1.5x terminate\n' 1 "bad time 'f=1.5x'"
input_refusal 't=0 tap nan 0.5\n' 1 "'tap' needs x and y between 0 and 1"
input_refusal 't=0 tap 0.5 0.5abc\n' 1 "'tap' needs x and y between 0 and 1"
input_refusal 't=0 down 0.5 0.5 1.5\n' 1 "'down' needs a touch id"
input_refusal 't=0 down 0.5 0.5 -1\n' 1 "'down' needs a touch id"
input_refusal 't=0 terminate now\n' 1 "unexpected 'now' after 'terminate'"
expect_refusal "cannot open $work/missing.txt" --input "$work/missing.txt"
# Frames past the frame counter's last would never come (and hung the game).
input_refusal 'f=4294967296 terminate\n' 1 "bad frame 'f=4294967296' (frames are whole numbers from 0 to 4294967294)"
input_refusal 't=0 tap 0.5 0.5\nf=4294967295 terminate\n' 2 "bad frame 'f=4294967295'"
input_refusal 'f=2.5 terminate\n' 1 "bad frame 'f=2.5'"

# Files from outside: only regular files of a bounded size are read; a
# folder, an endless device or a FIFO (which would wait for a writer) is
# refused at once.
mkfifo "$work/fifo"
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' '#' > "$work/large.txt"
for path in /dev/zero "$work" "$work/fifo"; do
    expect_refusal "cannot read $path: it is not a regular file" --input "$path"
    expect_refusal "--launch-settings: cannot read $path: it is not a regular file" --launch-settings "$path"
done
expect_refusal "--script: cannot read /dev/zero: it is not a regular file" --script /dev/zero
expect_refusal "--script: cannot read $work: it is not a regular file" --script "$work"
expect_refusal "cannot read $work/large.txt: it is larger than 1 MiB" --input "$work/large.txt"
expect_refusal "--launch-settings: cannot read $work/large.txt: it is larger than 64 KiB" \
    --launch-settings "$work/large.txt"
head -c $((4 * 1024 * 1024 + 1)) /dev/zero | tr '\0' '-' > "$work/large.lua"
expect_refusal "--script: cannot read $work/large.lua: it is larger than 4 MiB" --script "$work/large.lua"
rm -f "$work/large.lua"
expect_refusal "--launch-settings: cannot open $work/missing.json: No such file or directory" \
    --launch-settings "$work/missing.json"
printf '[1, 2]\n' > "$work/list.json"
expect_refusal "--launch-settings: $work/list.json holds no launch settings" --launch-settings "$work/list.json"
# A social page is a name on the social root, never a path or an address.
for page in ../profile "http://elsewhere/x" "news.luid"; do
    expect_refusal "--social-page: \"$page\" is no page name" --social-page "$page"
done

# Outputs: never a FIFO (the game would wait for its reader) or a folder;
# the event log never a device either. None of them is replaced.
for path in "$work/fifo" /dev/full "$work"; do
    expect_refusal "cannot write the event log $path: it is" --event-log "$path"
done
expect_refusal "cannot write the event log $work/no-folder/events.log: No such file or directory" \
    --event-log "$work/no-folder/events.log"
expect_refusal "cannot write the log file $work/fifo: it is a FIFO" --log-file "$work/fifo"
expect_refusal "cannot write the log file $work: it is a folder" --log-file "$work"
[ -p "$work/fifo" ] || { echo "FAIL: the FIFO was replaced"; failed=1; }

# A window without a display would be drawn offscreen, where no one sees it.
launcher=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
expect_refusal "--window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set" --window
launcher=()

# A documents folder that cannot be written would lose the player's progress.
touch "$work/file"
expect_refusal "the documents folder $work/file/documents cannot be written (cannot make $work/file/documents: Not a directory)" \
    --documents "$work/file/documents"
expect_refusal "the documents folder $work/file cannot be written" --documents "$work/file"
if [ "$(id -u)" -ne 0 ]; then
    mkdir "$work/read-only" && chmod 500 "$work/read-only"
    expect_refusal "the documents folder $work/read-only cannot be written (Permission denied)" \
        --documents "$work/read-only"
fi

# A device folder that cannot be made would keep the cloud's copy of the
# progress in memory only.
expect_refusal "the device folder $work/file cannot be written (it is not a folder)" --device "$work/file"
expect_refusal "the device folder /dev/null cannot be written (it is not a folder)" --device /dev/null
expect_refusal "the device folder $work/file/device cannot be written (cannot make $work/file/device: Not a directory)" \
    --device "$work/file/device"

# --audio-out: a file of its own only (never a device, a FIFO, a folder, a
# link or another file), in a folder that can be written.
mkfifo "$work/capture-fifo"
printf 'notes\n' > "$work/notes.txt"
ln -s "$work/notes.txt" "$work/link.wav"
capture="cannot write the audio capture"
expect_refusal "$capture /dev/full: it is not a regular file" --audio-out /dev/full
expect_refusal "$capture $work/capture-fifo: it is not a regular file" --audio-out "$work/capture-fifo"
expect_refusal "$capture $work: Is a directory" --audio-out "$work"
expect_refusal "$capture $work/no-folder/a.wav: No such file or directory" --audio-out "$work/no-folder/a.wav"
expect_refusal "$capture $work/notes.txt: the file exists and is not a WAV file" --audio-out "$work/notes.txt"
expect_refusal "$capture $work/link.wav: it is a symbolic link" --audio-out "$work/link.wav"
expect_refusal "$capture /sys/tessary-capture.wav: " --audio-out /sys/tessary-capture.wav
[ "$(cat "$work/notes.txt")" = notes ] || { echo "FAIL: --audio-out changed a file that is not a capture"; failed=1; }

[ "$failed" -eq 0 ] || exit 1
echo "tessary refused every bad option and input line"
