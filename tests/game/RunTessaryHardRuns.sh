#!/usr/bin/env bash
# Runs that once hung, aborted or looked clean: a script of hundreds of
# lifecycle events (the shell posted faster than the application thread,
# waiting at the start gate, could take them), damaged data of the game's own
# (the run goes on without it and ends with status 3), and a thread the
# system cannot create (status 1 with the reason, not an abort).
set -uo pipefail
tessary=$1
pack=$2
data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# run <name> <expected status> <expected line> <arguments...>
run() {
    local name=$1 expected=$2 line=$3
    shift 3
    rm -rf "$work/documents" "$work/device"
    # The bound only keeps a run that hangs from holding up the suite.
    timeout -s KILL 120 "$tessary" --documents "$work/documents" --device "$work/device" --dump-folder "$work/frames" \
        --frames 20 --fixed-step --seed 1 --no-startup-delay "$@" > "$work/$name.txt" 2>&1 < /dev/null
    local status=$?
    if [ "$status" -ne "$expected" ] || ! grep -qF -- "$line" "$work/$name.txt"; then
        echo "FAIL: $name exited $status (expected $expected and '$line'):"
        tail -n 5 "$work/$name.txt"
        failed=1
    fi
}

# Lifecycle events: every line is posted, none waits for room in a queue.
for i in $(seq 1500); do echo "t=+0 memory-warning"; done > "$work/warnings.input"
for i in $(seq 300); do printf 't=+0 resign-active\nt=+0 become-active\n'; done > "$work/lifecycle.input"
for script in warnings lifecycle; do
    run "$script" 0 "tessary: shut down cleanly" --data "$pack" --scene Demo --input "$work/$script.input"
    if grep -q "waiting for space" "$work/$script.txt"; then
        echo "FAIL: the $script script filled the application thread's queue"
        failed=1
    fi
done

# Damaged data of the game's own: the run goes on and ends with status 3.
cp -R "$data" "$work/data"
damaged="errors reading the game's own data (see above)"
cp "$work/data/Templates/TemplateInfo.Bin" "$work/TemplateInfo.Bin"
head -c 1 "$work/TemplateInfo.Bin" > "$work/data/Templates/TemplateInfo.Bin"
run template-list 3 "$damaged" --directories --data "$work/data" --scene Demo
cp "$work/TemplateInfo.Bin" "$work/data/Templates/TemplateInfo.Bin"
mesh=$work/data/Templates/Meshes/Bunker.BinaryTemplate
cp "$mesh" "$work/mesh.bin"
head -c 100 "$work/mesh.bin" > "$mesh"
run mesh-cut 3 "$damaged" --directories --data "$work/data" --scene Demo
# Bytes flipped in its header: the payload's length no longer fits the file.
head -c 64 /dev/zero | tr '\000' '\377' | dd of="$mesh" bs=1 seek=16 conv=notrunc status=none
run mesh-flipped 3 "$damaged" --directories --data "$work/data" --scene Demo
cp "$work/mesh.bin" "$mesh"
run intact 0 "tessary: shut down cleanly" --directories --data "$work/data" --scene Demo

# Too little address space for the game's threads (not in a sanitizer's
# build, which reserves far more address space before the game starts).
if ! ldd "$tessary" | grep -q -e libasan -e libtsan; then
    (
        ulimit -v 1500000
        run no-threads 1 "could not be started" --data "$pack" --scene Demo
        exit $failed
    ) || failed=1
fi

[ "$failed" -eq 0 ] || exit 1
echo "tessary ended every hard run as it should"
