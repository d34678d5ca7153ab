#!/usr/bin/env bash
# The drop flight of a battle royale with real headless players: korvo-server on the island
# with the shipped rules (no opponents) and two `korvo --headless --bot` clients. The plane
# is spawned at the launch, each player jumps out at its own moment (or is thrown out), falls
# and lands on the island. Loopback only; every wait is bounded.
set -euo pipefail
bin="$1"
data="$2"
source "$(dirname "$0")/lib/server_work.sh"

port=$(python3 "$(dirname "$0")/lib/free_port.py" 1)
start_server "$port" --level island --min-players 2 --bots 0 --match-rules match/BattleRoyale --restart-time 1 \
  --disconnect-time 2

wait_for "Lobby open on port" 1 10 || fail "no lobby"
for name in Ann Bo; do
  "$bin/korvo" --headless --bot --connect "127.0.0.1:$port" --data "$data" --save-dir "$work/$name" \
    --name "$name" >"$work/$name.log" 2>&1 &
done
wait_for "Spawn plane" 1 60 || fail "no plane at the launch"
wait_for "Jumped out of the plane: " 2 40 || fail "not every player left the plane"
wait_for "Landed: " 2 40 || fail "not every player landed"

# Two different jump points; both landings on the island (above the sea, within its shores).
jumps=$(grep -o "Jumped out of the plane: .*" "$work/server.log")
echo "$jumps"
(( $(echo "$jumps" | sed 's/.* at //' | sort -u | wc -l) == 2 )) || fail "both players jumped at the same point"
for name in Ann Bo; do
  line=$(grep -o "Landed: $name at .*" "$work/server.log" | head -1) || fail "$name never landed"
  echo "$line"
  read -r x y z <<<"$(echo "$line" | sed 's/.*(\(.*\), \(.*\), \(.*\))/\1 \2 \3/')"
  awk -v x="$x" -v y="$y" -v z="$z" 'BEGIN { exit !(y > 0 && x * x + z * z < 350 * 350) }' ||
    fail "$name landed off the island at ($x, $y, $z)"
done
grep -q "korvo: playing the character of Ann" "$work/Ann.log" || fail "Ann plays no own character"
echo "ok: the plane carried both players; they jumped at different points and landed on the island"
