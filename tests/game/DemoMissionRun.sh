# Sourced by the end-to-end runs that play the demo mission (after setting
# tessary and pack): makes the run's folder ($work, removed at exit) and
# defines play_demo_mission.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo_mission_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# play_demo_mission NAME [tessary options...]: plays the demo mission at one
# logic step a frame with seed 2024, as a player who accepted the terms
# before (the first touches land in the game), with its own documents and
# device folders ($work/NAME-documents, $work/NAME-device), its log in
# $work/NAME.txt and its output in $work/NAME.out. Fails, showing the end of
# the output, when tessary does, and when it played a sound entry the table
# does not hold.
play_demo_mission() {
    local name=$1
    shift
    "$demo_mission_scripts/AcceptTerms.sh" "$work/$name-documents"
    "$tessary" --data "$pack" --documents "$work/$name-documents" --device "$work/$name-device" --no-startup-delay \
        --level DemoMission --fixed-step --seed 2024 --log-file "$work/$name.txt" "$@" > "$work/$name.out" 2>&1 || {
        echo "tessary ($name) exited with status $?"; tail -20 "$work/$name.out"; return 1; }
    ! grep -h "Attempt to play nonexistent sound entry" "$work/$name.txt" || {
        echo "tessary ($name) played sound entries the sound table does not hold"; return 1; }
}

# matches_stored_log LOG EXPECTED: with TESSARY_WRITE_EXPECTED=1 stores LOG
# as the expected log and ends the run; otherwise fails, showing the first
# differences, unless LOG equals EXPECTED.
matches_stored_log() {
    local log=$1 expected=$2
    if [ "${TESSARY_WRITE_EXPECTED:-}" = 1 ]; then
        cp "$log" "$expected"
        echo "stored $(wc -l < "$expected") events in $expected"
        exit 0
    fi
    cmp -s "$log" "$expected" || {
        echo "the mission differs from the stored one ($expected)"
        diff "$expected" "$log" | head -20; return 1; }
}
