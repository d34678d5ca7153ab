#!/usr/bin/env bash
# Shared by the server_flood_*.sh tests. Starts korvo-server, floods it with korvo-flood in
# one mode (from 127.0.0.2 and 127.0.0.3 unless --sources says otherwise), and meanwhile has
# a real `korvo --headless --connect` join from 127.0.0.1 every few seconds: each is in the
# session (has loaded the server's scene and reported ready) within 2 s, is never told
# "server full" and stays connected; the server survives and its resident memory stays flat.
#
# Usage: flood_join.sh BIN DATA MODE [korvo-flood flags...]
# Environment: KORVO_FLOOD_SECONDS (how long the flood lasts; `make soak` makes it long),
# KORVO_JOIN_EVERY (seconds between joins), KORVO_RSS_GROWTH_KB (most the server's RSS may
# grow from the first join to the end), KORVO_FLOOD_MIN_RATE (fewest datagrams or connects a
# second the flood must reach), KORVO_SERVER_LOG_EXPECT (a pattern the server's log must
# show by the end), KORVO_SERVER_FLAGS (more korvo-server flags), KORVO_SANITIZED (1: the
# programs are built with AddressSanitizer, whose quarantine allows more memory growth).
set -euo pipefail
bin="$1"
data="$2"
mode="$3"
shift 3
seconds="${KORVO_FLOOD_SECONDS:-8}"
every="${KORVO_JOIN_EVERY:-2}"
# AddressSanitizer's quarantine holds freed memory a while: a sanitized run grows further.
if [[ "${KORVO_SANITIZED:-}" == 1 ]]; then
  rss_growth_limit_kb="${KORVO_RSS_GROWTH_KB:-65536}"
else
  rss_growth_limit_kb="${KORVO_RSS_GROWTH_KB:-4096}"
fi
min_rate="${KORVO_FLOOD_MIN_RATE:-0}"
join_limit_ms=2000

work=$(mktemp -d)
port=$(python3 "$(dirname "$0")/../lib/free_port.py" 1)
cleanup() {
  kill "${client_pid:-}" "${flood_pid:-}" "${server_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($mode): $*"
  echo "--- server log (last lines)"; tail -40 "$work/server.log"
  echo "--- flood log"; cat "$work/flood.log" 2>/dev/null || true
  exit 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status"; }

# shellcheck disable=SC2086 # KORVO_SERVER_FLAGS is a list of flags
"$bin/korvo-server" --data "$data" --save-dir "$work/server" --port "$port" ${KORVO_SERVER_FLAGS:-} \
  >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do grep -q "korvo-server running" "$work/server.log" && break; sleep 0.1; done
grep -q "korvo-server running" "$work/server.log" || fail "server did not start"

"$bin/korvo-flood" --port "$port" --mode "$mode" --seconds "$seconds" "$@" >"$work/flood.log" 2>&1 &
flood_pid=$!
sleep 1  # the flood takes hold before the first join

# One join: the client is in the session within the limit (it has loaded the server's scene
# and reported ready, which is when the server gives it a lobby player), is not refused, and
# is still connected half a second later.
joined_line="Ready in the server's scene"
join() {
  local n="$1"
  local log="$work/client$n.log"
  local start
  : >"$log"
  start=$(now_ms)
  "$bin/korvo" --headless --data "$data" --save-dir "$work/client$n" --connect "127.0.0.1:$port" >"$log" 2>&1 &
  client_pid=$!
  local elapsed=0
  while ((elapsed <= join_limit_ms)); do
    grep -q "$joined_line" "$log" && break
    sleep 0.02
    elapsed=$(($(now_ms) - start))
  done
  grep -q "Connected to 127.0.0.1:$port" "$log" || { cat "$log"; fail "join $n: not connected within $join_limit_ms ms"; }
  grep -q "$joined_line" "$log" || { cat "$log"; fail "join $n: not in the session within $join_limit_ms ms"; }
  ! grep -q "server full" "$log" || { cat "$log"; fail "join $n: told the server is full"; }
  # The client's own log times its join, without the program's start.
  local connecting ready
  read -r connecting ready < <(awk -v joined="$joined_line" '
      function ms(t, a) { split(t, a, ":"); return ((a[1] * 3600) + a[2] * 60 + a[3]) * 1000 }
      /korvo: joining/ {j = ms($1)} /Connected to/ {c = ms($1)} index($0, joined) {r = ms($1)}
      END { printf "%d %d\n", c - j, r - j }' "$log")
  echo "join $n: in the session in $elapsed ms (connected after $connecting ms, ready after $ready ms)"
  sleep 0.5
  ! grep -q "Disconnected from" "$log" || { cat "$log"; fail "join $n: dropped after joining"; }
  kill -TERM "$client_pid"
  wait "$client_pid" || fail "join $n: client exit code $?"
  client_pid=
}

rss_first=$(rss_kb)
rss_max=$rss_first
joins=0
flood_end=$(($(now_ms) + seconds * 1000 - 1000))
while (($(now_ms) + 1500 < flood_end)); do
  joins=$((joins + 1))
  join "$joins"
  rss=$(rss_kb)
  ((rss > rss_max)) && rss_max=$rss
  sleep "$every"
done
wait "$flood_pid" || fail "flood tool failed"
flood_pid=
kill -0 "$server_pid" 2>/dev/null || fail "server died under the flood"
((joins >= 1)) || fail "the flood ended before any join"
rss_last=$(rss_kb)
((rss_last > rss_max)) && rss_max=$rss_last

summary=$(grep "korvo-flood:" "$work/flood.log") || fail "flood tool printed no summary"
echo "$summary"
rate=$(echo "$summary" | sed -n 's/.*(\([0-9]*\) a second).*/\1/p')
sent=$(echo "$summary" | sed -n 's/.*, \([0-9]*\) sent.*/\1/p')
((sent > 0)) || fail "the flood sent nothing"
((rate >= min_rate)) || fail "the flood reached $rate a second, below $min_rate"
echo "server RSS: first join $rss_first kB, highest $rss_max kB, end $rss_last kB"
((rss_max - rss_first <= rss_growth_limit_kb)) || fail "server RSS grew by $((rss_max - rss_first)) kB"
if [[ -n "${KORVO_SERVER_LOG_EXPECT:-}" ]]; then
  grep -qE "$KORVO_SERVER_LOG_EXPECT" "$work/server.log" || fail "server log shows no \"$KORVO_SERVER_LOG_EXPECT\""
fi

kill -TERM "$server_pid"
wait "$server_pid" || fail "server exit code $?"
server_pid=
echo "ok: $joins joins during the $mode flood"
