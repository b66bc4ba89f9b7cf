# Sourced by the end-to-end runs that start one of our local hosts in the
# background; such a host writes the port it listens on into a file.

# wait_for_port FILE PID OUTPUT: prints the port once FILE holds it; fails,
# showing the host's OUTPUT, when the host PID ended first or 10 s went by.
wait_for_port() {
  local file=$1 pid=$2 output=$3
  for _ in $(seq 100); do
    { [ -s "$file" ] || ! kill -0 "$pid" 2>/dev/null; } && break
    sleep 0.1
  done
  [ -s "$file" ] || { echo "the local host did not start" >&2; cat "$output" >&2; return 1; }
  cat "$file"
}

# with_setting NAME VALUE IN OUT: the launch settings IN written to OUT with
# the text setting NAME set to VALUE; fails when IN has no such setting.
with_setting() {
  sed "s|\"$1\": *\"[^\"]*\"|\"$1\": \"$2\"|" "$3" > "$4"
  grep -qF "\"$1\": \"$2\"" "$4" || { echo "no \"$1\" in $3" >&2; return 1; }
}
