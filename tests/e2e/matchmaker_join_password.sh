#!/usr/bin/env bash
# korvo-server registers its lobby with the matchmaker, online and with a password; a
# headless client joining that listed match with a wrong password fails with "Unable to
# connect", exits non-zero, and neither password appears in any log. Loopback only.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -10 "$f"; done; exit 1; }

mm=$((20000 + RANDOM % 20000))
"$bin/korvo-matchmaker" --port "$mm" --relay-port $((mm + 1)) --bind 127.0.0.1 >"$work/mm.log" 2>&1 &
pids+=($!)
sleep 0.5
"$bin/korvo-server" --data "$data" --save-dir "$work/srv" --port $((mm + 2)) --online \
  --matchmaker "http://127.0.0.1:$mm" --password Pw-right-4711 --name "E2E Server" >"$work/server.log" 2>&1 &
pids+=($!)
id=""
for _ in $(seq 50); do
  id=$(curl -s "http://127.0.0.1:$mm/matches" | python3 -c 'import json,sys
m=[x for x in json.load(sys.stdin) if x["name"]=="E2E Server"]
print(m[0]["id"] if m and m[0]["private"] else "")' 2>/dev/null || true)
  [[ -n "$id" ]] && break
  sleep 0.1
done
[[ -n "$id" ]] || fail "the server's private match is not listed"

set +e
timeout 20 "$bin/korvo" --headless --bot --join-match "$id" --password Pw-wrong-0815 \
  --matchmaker "http://127.0.0.1:$mm" --data "$data" --save-dir "$work/a" >"$work/client.log" 2>&1
code=$?
set -e
[[ $code -ne 0 && $code -ne 124 ]] || fail "the client with a wrong password exited $code"
grep -q "Unable to connect" "$work/client.log" || fail "no \"Unable to connect\""
grep -q "Access with Password" "$work/client.log" || fail "no password access line"
! grep -q "Pw-" "$work"/*.log || fail "a password reached a log"
echo "ok: private match listed, wrong password refused"
