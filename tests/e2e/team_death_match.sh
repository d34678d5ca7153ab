#!/usr/bin/env bash
# The team death match end to end: korvo-server on the arena in death-match mode (four
# players to start, no opponents, a short score and time limit) and four `korvo --headless
# --bot` clients. The players are spread over the two teams, fight, die and come back for
# their team; kills and deaths reach the registry; the match ends with a winning team (or a
# draw at the time limit) named in the server's summary line, everybody is disconnected and
# the next lobby opens. Loopback only; every wait is bounded.
set -euo pipefail
bin="$1"
data="$2"
source "$(dirname "$0")/lib/server_work.sh"

port=$(python3 "$(dirname "$0")/lib/free_port.py" 1)
start_server "$port" --level arena --mode death-match --min-players 4 --max-connections-per-address 8 --bots 0 \
  --score-limit 3 --time-limit 90 --restart-time 1 --disconnect-time 2

wait_for "Lobby open on port" 1 10 || fail "no lobby"
names=(Ann Bo Cy Di)
pids=()
for name in "${names[@]}"; do
  "$bin/korvo" --headless --bot --connect "127.0.0.1:$port" --data "$data" --save-dir "$work/$name" \
    --name "$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
done
for i in 0 1 2 3; do
  code=0
  timeout 150 tail --pid="${pids[$i]}" -f /dev/null || fail "${names[$i]} is still running after 150 s"
  wait "${pids[$i]}" || code=$?
  [[ $code -eq 0 ]] || fail "${names[$i]} exited $code: $(tail -3 "$work/${names[$i]}.log")"
done
wait_for "Match ended: level arena, players 4, bots 0" 1 10 || fail "no match summary"
wait_for "Lobby open on port" 2 20 || fail "no new lobby after the match"

summary=$(grep "Match ended" "$work/server.log")
echo "$summary"
grep -q "Team match limits: 3 points, 90 s" "$work/server.log" || fail "the limits of the flags were not applied"
echo "$summary" | grep -Eq "winner (team [12] \([A-Za-z, ]+\) [0-9]+:[0-9]+|draw [0-9]+:[0-9]+)" ||
  fail "the summary names no winning team"

# Two teams of two, every player on its side.
team_of() { grep -m1 "korvo: playing the character of $1" "$work/$1.log" >/dev/null; }
declare -A count=([1]=0 [2]=0)
for name in "${names[@]}"; do
  log="$work/$name.log"
  team_of "$name" || fail "$name plays no own character"
  grep -q "korvo: in scene arena" "$log" || fail "$name never in the arena"
  grep -q "korvo: the match is over: rank [12]" "$log" || fail "$name saw no end of match"
  reg=$(grep "korvo: registry" "$log" | tail -1 | sed 's/.*korvo: registry //')
  [[ -n "$reg" ]] || fail "$name logged no registry"
done
# The final registry as one client saw it: ids|teams|scores|deaths|names|team list.
reg=$(grep "korvo: registry" "$work/Ann.log" | tail -1 | sed 's/.*korvo: registry //')
echo "registry: $reg"
IFS='|' read -r ids teams scores deaths regnames _ <<<"$reg"
for name in "${names[@]}"; do [[ ",$regnames" == *",$name,"* ]] || fail "the registry lacks $name"; done
for t in ${teams//,/ }; do count[$t]=$(( ${count[$t]:-0} + 1 )); done
(( count[1] == 2 && count[2] == 2 )) || fail "teams are not two and two: $teams"
total() { local s=0; for v in ${1//,/ }; do s=$(( s + v )); done; echo $s; }
kills=$(total "$scores")
dead=$(total "$deaths")
(( kills >= 1 )) || fail "no kill reached the registry (scores $scores)"
(( dead >= 1 )) || fail "no death reached the registry (deaths $deaths)"
if echo "$summary" | grep -q "winner team"; then
  (( kills >= 3 )) || fail "a team won with fewer kills than the limit (scores $scores)"
fi
grep -h "korvo: respawned for team [12]" "$work"/*.log >/dev/null || fail "nobody came back after a death"

kill -TERM "$server_pid"
wait "$server_pid" || fail "server exit code $?"
server_pid=""
echo "ok: team death match: two teams of two, kills $kills, deaths $dead, next lobby open"
