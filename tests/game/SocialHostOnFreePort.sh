# Sourced by the end-to-end scripts that need the local social host: makes
# the run's scratch folder $work (removed, and the host stopped, when the
# caller exits), starts "$social_host" on a free port (--port 0; its first
# line names the port) serving "$content", logging requests to
# "$work/requests.txt", and sets $host (its pid) and $port. Exits the caller
# when the host does not start.
work=$(mktemp -d)
host=
stop_social_host() {
    [ -z "$host" ] || kill "$host" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_social_host EXIT
"$social_host" --content "$content" --port 0 --log "$work/requests.txt" > "$work/host.txt" 2>&1 &
host=$!
for _ in $(seq 300); do
    grep -q "^social_host: port " "$work/host.txt" 2>/dev/null || ! kill -0 "$host" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^social_host: port \([0-9]*\)$/\1/p' "$work/host.txt")
[ -n "$port" ] || { echo "the social host did not start"; cat "$work/host.txt"; exit 1; }
