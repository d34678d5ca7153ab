#!/usr/bin/env bash
# A measurement, run by hand: for each junk rate, floods a fresh korvo-server for a while
# and has real clients join one after another; prints the rate the flood reached, the
# server's CPU use, the joins that connected within 2 s and the slowest join.
# Usage: join_failure_rate.sh BIN DATA [RATE...]   (default rates 40000 to 1280000)
set -euo pipefail
bin="$1"
data="$2"
shift 2
rates=("$@")
((${#rates[@]})) || rates=(40000 80000 160000 320000 640000 1280000)
joins="${KORVO_JOINS:-6}"
work=$(mktemp -d)
cleanup() {
  kill "${client_pid:-}" "${flood_pid:-}" "${server_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
now_ms() { echo $(($(date +%s%N) / 1000000)); }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

printf "%10s %10s %8s %8s %10s\n" "asked/s" "reached/s" "cpu%" "joined" "slowest_ms"
for rate in "${rates[@]}"; do
  port=$(python3 "$(dirname "$0")/../lib/free_port.py" 1)
  "$bin/korvo-server" --data "$data" --save-dir "$work/server" --port "$port" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do grep -q "korvo-server running" "$work/server.log" && break; sleep 0.1; done
  seconds=$((joins * 3 + 3))
  "$bin/korvo-flood" --port "$port" --mode junk --rate "$rate" --seconds "$seconds" >"$work/flood.log" 2>&1 &
  flood_pid=$!
  sleep 1
  ticks0=$(cpu_ticks "$server_pid")
  t0=$(now_ms)
  ok=0
  slowest=0
  for n in $(seq "$joins"); do
    log="$work/client$n.log"
    : >"$log"
    start=$(now_ms)
    "$bin/korvo" --headless --data "$data" --save-dir "$work/client" --connect "127.0.0.1:$port" >"$log" 2>&1 &
    client_pid=$!
    elapsed=0
    while ((elapsed <= 2000)); do
      grep -q "Connected to" "$log" && break
      sleep 0.02
      elapsed=$(($(now_ms) - start))
    done
    if grep -q "Connected to" "$log"; then ok=$((ok + 1)); fi
    ((elapsed > slowest)) && slowest=$elapsed
    kill -TERM "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    client_pid=
    sleep 1
  done
  ticks1=$(cpu_ticks "$server_pid")
  t1=$(now_ms)
  hz=$(getconf CLK_TCK)
  cpu=$(((ticks1 - ticks0) * 100000 / hz / (t1 - t0)))
  wait "$flood_pid" || true
  flood_pid=
  reached=$(sed -n 's/.*(\([0-9]*\) a second).*/\1/p' "$work/flood.log")
  kill -TERM "$server_pid"
  wait "$server_pid" || true
  server_pid=
  printf "%10s %10s %8s %8s %10s\n" "$rate" "$reached" "$cpu" "$ok/$joins" "$slowest"
done
