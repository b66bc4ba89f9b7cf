#!/usr/bin/env bash
# tessary refuses what it cannot run before anything starts: options whose
# numbers are not finite, counts that are not whole, sizes with junk after
# them, and input scripts with bad lines (file and line named). Each case
# exits 2 with one line naming what was refused.
set -uo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect_refusal "<what the message names>" <arguments...>
expect_refusal() {
    local expected=$1
    shift
    "$tessary" --data "$pack" --documents "$work/documents" --device "$work/device" "$@" > "$work/out.txt" 2>&1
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
expect_refusal "--frames expects a whole number" --frames ""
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

# --audio-out: a file of its own only (never a device, a FIFO, a folder, a
# link or another file), in a folder that can be written.
mkfifo "$work/fifo"
printf 'notes\n' > "$work/notes.txt"
ln -s "$work/notes.txt" "$work/link.wav"
capture="cannot write the audio capture"
expect_refusal "$capture /dev/full: it is not a regular file" --audio-out /dev/full
expect_refusal "$capture $work/fifo: it is not a regular file" --audio-out "$work/fifo"
expect_refusal "$capture $work: Is a directory" --audio-out "$work"
expect_refusal "$capture $work/no-folder/a.wav: No such file or directory" --audio-out "$work/no-folder/a.wav"
expect_refusal "$capture $work/notes.txt: the file exists and is not a WAV file" --audio-out "$work/notes.txt"
expect_refusal "$capture $work/link.wav: it is a symbolic link" --audio-out "$work/link.wav"
expect_refusal "$capture /sys/tessary-capture.wav: " --audio-out /sys/tessary-capture.wav
[ "$(cat "$work/notes.txt")" = notes ] || { echo "FAIL: --audio-out changed a file that is not a capture"; failed=1; }

[ "$failed" -eq 0 ] || exit 1
echo "tessary refused every bad option and input line"
