#!/usr/bin/env bash
# Hosting online from a player's own device: `korvo --headless --bot --host-online` lists its
# match with the matchmaker (its heartbeat keeping it listed) and opens its side of the match
# on the relay; another headless player finds it in the match list by name and joins through
# the matchmaker and the relay, and both play their own characters. The same with a
# password: the listed match is private, a wrong password fails with "Unable to connect" and
# a non-zero exit, the right one plays. No password reaches a log. Loopback only; every wait
# is bounded.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; [[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -12 "$f"; done; exit 1; }

ports=$(python3 "$(dirname "$0")/lib/free_port.py" 4)
mm=$ports
url="http://127.0.0.1:$mm"
"$bin/korvo-matchmaker" --port "$mm" --relay-port $((mm + 1)) --bind 127.0.0.1 >"$work/mm.log" 2>&1 &
pids+=($!)
sleep 0.5

wait_log() {  # file pattern seconds
  for _ in $(seq $(( $3 * 10 ))); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
listed() {  # name -> "id private" once listed
  for _ in $(seq 100); do
    local m
    m=$(curl -s "$url/matches" | python3 -c 'import json,sys
m=[x for x in json.load(sys.stdin) if x["name"]==sys.argv[1]]
print(m[0]["id"], m[0]["private"]) if m else None' "$1" 2>/dev/null || true)
    [[ -n "$m" ]] && { echo "$m"; return 0; }
    sleep 0.1
  done
  return 1
}
host() {  # name match-name port [password]
  local extra=()
  [[ -n "${4:-}" ]] && extra=(--password "$4")
  "$bin/korvo" --headless --bot --host-online --matchmaker "$url" --match-name "$2" --host-port "$3" \
    --host-level island --min-players 2 --name "$1" "${extra[@]}" --data "$data" --save-dir "$work/$1" \
    >"$work/$1.log" 2>&1 &
  pids+=($!)
}
join() {  # name match-name [password]
  local extra=()
  [[ -n "${3:-}" ]] && extra=(--password "$3")
  "$bin/korvo" --headless --bot --find-match "$2" --matchmaker "$url" --name "$1" "${extra[@]}" \
    --data "$data" --save-dir "$work/$1" >"$work/$1.log" 2>&1 &
  pids+=($!)
}
played() {  # host joiner
  wait_log "$work/$2.log" "korvo: playing the character of $2 (net id [1-9]" 40 || fail "$2 plays no own character"
  wait_log "$work/$1.log" "korvo: playing the character of $1" 10 || fail "the host $1 plays no own character"
  grep -q "Connected!" "$work/$2.log" || fail "$2 was not admitted by the relay"
  grep -q "Found the listed match" "$work/$2.log" || fail "$2 did not find the match in the list"
  grep -q "Registered with the relay" "$work/$1.log" || fail "the host $1 never registered with the relay"
}

# An open match.
host Ann "E2E Open" $((mm + 2))
read -r id private < <(listed "E2E Open") || fail "the open match is not listed"
[[ "$private" == False ]] || fail "the open match is listed as private"
join Bo "E2E Open"
played Ann Bo
grep -q "admitted to match $id" "$work/mm.log" || fail "the relay did not admit Bo to $id"

# A private match: the wrong password, then the right one.
host Cy "E2E Private" $((mm + 3)) Pw-host-2718
read -r pid private < <(listed "E2E Private") || fail "the private match is not listed"
[[ "$private" == True ]] || fail "the match with a password is not private"
set +e
timeout 30 "$bin/korvo" --headless --bot --find-match "E2E Private" --password Pw-wrong-0815 --matchmaker "$url" \
  --name Wu --data "$data" --save-dir "$work/Wu" >"$work/Wu.log" 2>&1
code=$?
set -e
[[ $code -ne 0 && $code -ne 124 ]] || fail "the player with a wrong password exited $code"
grep -q "Unable to connect" "$work/Wu.log" || fail "no \"Unable to connect\" for the wrong password"
# A direct connect to the private host's port passes by the matchmaker: the host refuses it.
set +e
timeout 30 "$bin/korvo" --headless --bot --connect "127.0.0.1:$((mm + 3))" --name Ed --data "$data" \
  --save-dir "$work/Ed" >"$work/Ed.log" 2>&1
code=$?
set -e
[[ $code -ne 0 && $code -ne 124 ]] || fail "a direct connect to the private match exited $code"
grep -q "the match has a password" "$work/Cy.log" || fail "the private host did not refuse the direct connect"
! grep -q "korvo: playing the character of Ed" "$work/Ed.log" || fail "the direct connect played in the private match"
KORVO_PASSWORD=Pw-host-2718 join Di "E2E Private"  # the password from the environment
played Cy Di
grep -q "admitted to match $pid" "$work/mm.log" || fail "the relay did not admit Di to $pid"

# The listing stays while the hosts run (the heartbeat) and no password is logged.
listed "E2E Open" >/dev/null || fail "the open match fell off the list"
! grep -q "Pw-" "$work"/*.log || fail "a password reached a log"
echo "ok: hosted online from a device, found in the match list and joined through the relay, with and without password"
