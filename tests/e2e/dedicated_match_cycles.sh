#!/usr/bin/env bash
# The dedicated server with real headless players, three matches in a row: korvo-server on
# the island (two players to start, no opponents, a short zone schedule) and, for each
# match, two `korvo --headless --bot` clients. Each match: both players in the lobby, the
# countdown, the play scene on every peer, each player playing its own claimed character,
# the registry naming both, the zone ending the match, the server's summary line, everyone
# disconnected, a new lobby. The server's memory after the third match stays within a few
# MiB of the first (more under AddressSanitizer: KORVO_SANITIZED=1). Loopback only; every
# wait is bounded.
set -euo pipefail
bin="$1"
data="$2"
source "$(dirname "$0")/lib/server_work.sh"
source "$(dirname "$0")/lib/match_checks.sh"

port=$(python3 "$(dirname "$0")/lib/free_port.py" 1)
start_server "$port" --level island --min-players 2 --bots 0 --match-rules match/tests/ShortZone --restart-time 1 \
  --disconnect-time 2

wait_for "Lobby open on port" 1 10 || fail "no lobby"
declare -a rss
for cycle in 1 2 3; do
  pids=()
  for name in Ann Bo; do
    "$bin/korvo" --headless --bot --connect "127.0.0.1:$port" --data "$data" --save-dir "$work/$name" \
      --name "$name" >"$work/$name.$cycle.log" 2>&1 &
    pids+=($!)
  done
  for i in 0 1; do
    code=0
    timeout 90 tail --pid="${pids[$i]}" -f /dev/null || fail "cycle $cycle: a client is still running after 90 s"
    wait "${pids[$i]}" || code=$?
    [[ $code -eq 0 ]] || fail "cycle $cycle: client $i exited $code: $(tail -3 "$work/$([[ $i == 0 ]] && echo Ann || echo Bo).$cycle.log")"
  done
  wait_for "Match ended: level island, players 2, bots 0" "$cycle" 10 || fail "cycle $cycle: no match summary"
  wait_for "Lobby open on port" $((cycle + 1)) 20 || fail "cycle $cycle: no new lobby"
  rss[$cycle]=$(rss_kib)

  for name in Ann Bo; do
    log="$work/$name.$cycle.log"
    grep -q "korvo: in scene lobby" "$log" || fail "cycle $cycle: $name never in the lobby"
    grep -q "Game is begin.." "$log" || fail "cycle $cycle: $name got no begin message"
    check_played_match "$log" "$name" "cycle $cycle: $name"
  done
done

(( $(grep -c "Player Authorized" "$work/server.log") == 6 )) || fail "expected six claimed characters"
(( $(grep -c "Match started: level island, players 2 (" "$work/server.log") == 3 )) || fail "expected three match starts"
grep -q "Server changes scene to island" "$work/server.log" || fail "no change to the play scene"
grep "Match ended" "$work/server.log" | grep -q "duration [0-9]* s" || fail "no duration in the summary"
growth=$(( rss[3] - rss[1] ))
echo "server RSS after matches 1, 2, 3: ${rss[1]} ${rss[2]} ${rss[3]} KiB (growth ${growth} KiB)"
# AddressSanitizer's quarantine keeps freed memory a while, so a sanitized run grows more
# (about 22 MiB measured); the strict bound holds for every other build.
growth_limit_kib=$(( 6 * 1024 ))
# AddressSanitizer keeps freed memory in its quarantine (256 MiB by default) before reusing
# it, so RSS grows by up to that much whatever the program does; its leak check at exit is
# what catches a leak there.
[[ "${KORVO_SANITIZED:-}" == 1 ]] && growth_limit_kib=$(( 320 * 1024 ))
(( growth < growth_limit_kib )) || fail "memory grew by ${growth} KiB from the first match to the third (limit ${growth_limit_kib} KiB)"

kill -TERM "$server_pid"
wait "$server_pid" || fail "server exit code $?"
server_pid=""
echo "ok: three matches, lobby to match to lobby"
