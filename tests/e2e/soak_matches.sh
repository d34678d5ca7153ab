#!/usr/bin/env bash
# Whole matches in a row over a bad network: korvo-server on the island (three players to
# start, KORVO_SOAK_BOTS bots (3), the rules KORVO_SOAK_RULES (the short test schedule,
# match/tests/ShortZone; `make soak` plays match/tests/SoakZone: the drop plane, loot, a
# supply drop and a zone of about 40 s)) and, for each match, three headless bot
# clients (`korvo --headless --bot`) that reach it through a UDP relay dropping, delaying,
# reordering and duplicating datagrams (tests/tools/korvo_udp_proxy.py). Reports per match
# the server's memory (RSS) after it, and at the end crashes, disconnects during play and any
# desync between a client's view and the server's: both write state digests (positions, hit
# points, the registry) that tests/e2e/lib/state_digest.py compares.
#
# KORVO_SOAK_MATCHES matches (default 3); KORVO_SOAK_LOSS, _DELAY, _JITTER, _DUPLICATE set the
# faults. Fails on a crash, a client that did not finish its match, a desync, or the server's
# memory after the last match more than KORVO_SOAK_GROWTH_MIB (default 4) above its memory
# after the second (the first match warms caches: the nav mesh, templates, the allocator).
# Loopback only; every wait is bounded.
set -euo pipefail
bin="$1"
data="$2"
here="$(dirname "$0")"
source "$here/lib/server_work.sh"
source "$here/lib/match_checks.sh"
matches=${KORVO_SOAK_MATCHES:-3}
loss=${KORVO_SOAK_LOSS:-0.03}
delay=${KORVO_SOAK_DELAY:-20}
jitter=${KORVO_SOAK_JITTER:-30}
duplicate=${KORVO_SOAK_DUPLICATE:-0.02}
growth_mib=${KORVO_SOAK_GROWTH_MIB:-4}
rules=${KORVO_SOAK_RULES:-match/tests/ShortZone}
bots=${KORVO_SOAK_BOTS:-3}
names=(Ann Bo Cy)

port=$(python3 "$here/lib/free_port.py" 2)
proxy_port=$((port + 1))
python3 "$here/../tools/korvo_udp_proxy.py" --listen "$proxy_port" --target "$port" --loss "$loss" --delay "$delay" \
  --jitter "$jitter" --duplicate "$duplicate" --seconds $((matches * 240 + 60)) >"$work/proxy.txt" 2>&1 &
proxy_pid=$!
start_server "$port" --level island --min-players 3 --bots "$bots" --match-rules "$rules" --restart-time 1 \
  --disconnect-time 2 --max-connections-per-address 8 --digest-interval 0.5
server_died="the server crashed or stopped (see its log)"

count() { grep -c -- "$1" "$work/server.log" || true; }

wait_for "Lobby open on port" 1 15 || fail "no lobby"
declare -a rss
crashes=0
unfinished=0
started=$SECONDS
for match in $(seq "$matches"); do
  pids=()
  for name in "${names[@]}"; do
    "$bin/korvo" --headless --bot --connect "127.0.0.1:$proxy_port" --data "$data" --save-dir "$work/$name" \
      --name "$name" --digest-interval 0.5 >"$work/$name.$match.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!names[@]}"; do
    code=0
    timeout 180 tail --pid="${pids[$i]}" -f /dev/null || fail "match $match: ${names[$i]} still runs after 180 s"
    wait "${pids[$i]}" || code=$?
    log="$work/${names[$i]}.$match.log"
    if (( code > 128 )); then
      crashes=$((crashes + 1)); echo "match $match: ${names[$i]} crashed (signal $((code - 128)))"
    elif (( code != 0 )); then
      unfinished=$((unfinished + 1)); echo "match $match: ${names[$i]} exited $code: $(grep -m1 'korvo: ' "$log" | tail -1)"
    else
      check_played_match "$log" "${names[$i]}" "match $match: ${names[$i]}"
    fi
  done
  wait_for "Match ended: level island, players 3" "$match" 90 || fail "match $match: no match summary"
  wait_for "Lobby open on port" $((match + 1)) 30 || fail "match $match: no new lobby"
  rss[$match]=$(rss_kib)
  echo "match $match: $(grep 'Match ended' "$work/server.log" | tail -1 | sed 's/.*Match ended: //'); server RSS ${rss[$match]} KiB"
done
elapsed=$((SECONDS - started))

kill -0 "$server_pid" 2>/dev/null || crashes=$((crashes + 1))
kill -TERM "$server_pid"
server_code=0
wait "$server_pid" || server_code=$?
server_pid=""
(( server_code == 0 )) || { crashes=$((crashes + 1)); echo "the server exited $server_code"; }
kill -TERM "$proxy_pid" 2>/dev/null || true
wait "$proxy_pid" 2>/dev/null || true

# Disconnects while a match was on: any connection lost other than by the end of its match
# (the server disconnects everybody DisconnectTime after the summary line).
dropped=$(awk '/Match started:/ {on = 1} /Match ended:/ {on = 0} on && /disconnected \(/ {n++} END {print n + 0}' "$work/server.log")
timeouts=$(grep -c "disconnected (time-out)" "$work/server.log" || true)
digest=0
python3 "$here/lib/state_digest.py" "$work/server.log" "$work"/*.*.log >"$work/digest.txt" || digest=$?

echo "soak: $matches matches in ${elapsed} s through $(cat "$work/proxy.txt")"
echo "soak: rules $rules, $bots bots; faults loss $loss, delay ${delay}+${jitter} ms, duplicates $duplicate"
echo "soak: server RSS after each match (KiB): ${rss[*]}"
echo "soak: crashes $crashes, clients that did not finish $unfinished, disconnects during play $dropped (time-outs $timeouts)"
echo "soak: state $(tail -1 "$work/digest.txt")"
grep "^desync" "$work/digest.txt" || true

(( crashes == 0 )) || fail "$crashes crash(es)"
(( unfinished == 0 )) || fail "$unfinished client(s) did not finish their match"
(( digest == 0 )) || fail "a client's view and the server's disagree"
if (( matches >= 3 )); then
  growth=$(( rss[matches] - rss[2] ))
  limit=$(( growth_mib * 1024 ))
  # AddressSanitizer's quarantine holds freed memory before reuse (see dedicated_match_cycles.sh).
  [[ "${KORVO_SANITIZED:-}" == 1 ]] && limit=$(( 320 * 1024 ))
  echo "soak: server memory from match 2 to match $matches: ${growth} KiB (limit ${limit} KiB)"
  (( growth <= limit )) || fail "the server's memory grew by ${growth} KiB from match 2 to match $matches"
fi
echo "ok: $matches matches"
