#!/usr/bin/env bash
# korvo-server registers its lobby with the matchmaker, online and with a password, and
# opens its side of the match on the matchmaker's relay. A headless client joining that
# listed match with a wrong password fails with "Unable to connect" and exits non-zero; two
# with the right one are admitted by the relay, connect through it, play the match (each
# its own claimed character, the registry naming both) to its end and exit 0. Neither
# password appears in any log. Loopback only.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
source "$(dirname "$0")/lib/match_checks.sh"
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -10 "$f"; done; exit 1; }

mm=$(python3 "$(dirname "$0")/lib/free_port.py" 3)
"$bin/korvo-matchmaker" --port "$mm" --relay-port $((mm + 1)) --bind 127.0.0.1 >"$work/mm.log" 2>&1 &
pids+=($!)
sleep 0.5
"$bin/korvo-server" --data "$data" --save-dir "$work/srv" --port $((mm + 2)) --online \
  --matchmaker "http://127.0.0.1:$mm" --password Pw-right-4711 --name "E2E Server" --level island \
  --min-players 2 --bots 0 --match-rules match/tests/ShortZone --restart-time 1 --disconnect-time 2 \
  >"$work/server.log" 2>&1 &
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
for _ in $(seq 50); do grep -q "Registered with the relay" "$work/server.log" && break; sleep 0.1; done
grep -q "Registered with the relay" "$work/server.log" || fail "the server never registered with the relay"

# A direct connect to the server's port passes by the matchmaker's check: refused.
set +e
timeout 20 "$bin/korvo" --headless --bot --connect "127.0.0.1:$((mm + 2))" --data "$data" --save-dir "$work/d" \
  >"$work/direct.log" 2>&1
code=$?
set -e
[[ $code -ne 0 && $code -ne 124 ]] || fail "a direct connect to the private server exited $code"
grep -q "the match has a password" "$work/server.log" || fail "the server did not refuse the direct connect"

# The right password: two players through the relay, one whole match.
cpids=()
for name in Ann Bo; do
  "$bin/korvo" --headless --bot --join-match "$id" --password Pw-right-4711 --name "$name" \
    --matchmaker "http://127.0.0.1:$mm" --data "$data" --save-dir "$work/$name" >"$work/$name.log" 2>&1 &
  cpids+=($!)
  pids+=($!)
done
for i in 0 1; do
  timeout 90 tail --pid="${cpids[$i]}" -f /dev/null || fail "a relayed client is still running after 90 s"
  code=0
  wait "${cpids[$i]}" || code=$?
  [[ $code -eq 0 ]] || fail "relayed client $i exited $code"
done
for name in Ann Bo; do
  log="$work/$name.log"
  grep -q "Access with Password" "$log" || fail "$name: no password access line"
  grep -q "Connected!" "$log" || fail "$name: not admitted by the relay"
  check_played_match "$log" "$name" "$name"
done
(( $(grep -c "admitted to match $id" "$work/mm.log") == 2 )) || fail "the relay did not admit both players"
(( $(grep -c "Player Authorized" "$work/server.log") == 2 )) || fail "expected two claimed characters"
grep -q "Match ended: level island, players 2, bots 0" "$work/server.log" || fail "no match summary"

! grep -q "Pw-" "$work"/*.log || fail "a password reached a log"
echo "ok: private match listed, wrong password refused, right password played through the relay"
