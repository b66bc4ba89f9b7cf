#!/usr/bin/env bash
# End-to-end: a launch whose player passed the age gate registers for push
# notifications, and the device token the platform gives goes to the push
# server of the launch settings (here PushServer.py on 127.0.0.1): one GET of
# /zorb/DeviceHandlerServlet with token1 (the token's digits XORed with the
# scramble key's), token2 (MD5 of the token and the add marker), x=1 and the
# game's tag, worked out here from the device's kept token. The token itself
# is never in the game's log.
set -euo pipefail
tessary=$1
pack=$2
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/port"
python3 "$(dirname "$0")/PushServer.py" "$work/port" "$work/request.txt" &
server=$!
read -r port < "$work/port"
sed "s|\"Push server\": \"\"|\"Push server\": \"http://127.0.0.1:$port\"|" "$pack/settings/Launch.json" \
    > "$work/Launch.json"
"$(dirname "$0")/../AcceptTerms.sh" "$work/documents"
"$tessary" --scene Demo --data "$pack" --documents "$work/documents" --device "$work/device" --no-startup-delay --frames 240 \
    --launch-settings "$work/Launch.json" --log-file "$work/log.txt" > "$work/out.txt" 2>&1 || {
    echo "tessary exited with status $?"; tail -20 "$work/out.txt"; exit 1; }
wait "$server" || true
server=""
[ -s "$work/request.txt" ] || { echo "the push server got no request"; grep "Push" "$work/log.txt"; exit 1; }
expected=$(python3 - "$work/device/Push/DeviceToken" "$work/Launch.json" <<'PY'
import hashlib, json, sys
token = open(sys.argv[1], "rb").read().hex().upper()
settings = json.load(open(sys.argv[2]))
key = settings["Push scramble key"]
scrambled = "".join("%x" % (int(c, 16) ^ int(key[i % len(key)], 16)) for i, c in enumerate(token))
check = hashlib.md5((token + settings["Push add marker"]).encode()).hexdigest().upper()
print("/zorb/DeviceHandlerServlet?token1=%s&token2=%s&x=1&gtag=%s" % (scrambled, check, settings["Push game tag"]))
print(token)
PY
)
path=$(echo "$expected" | head -n 1)
token=$(echo "$expected" | tail -n 1)
[ "$(cat "$work/request.txt")" = "$path" ] || {
    echo "the push server got"; cat "$work/request.txt"; echo "instead of"; echo "$path"; exit 1; }
if grep -qi "$token" "$work/log.txt" "$work/out.txt"; then
    echo "the device token is in the game's log"; exit 1
fi
echo "the push server got the token's registration"
