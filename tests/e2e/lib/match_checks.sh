# Shared by the end-to-end scripts that run korvo-server with headless players.
# Source it after `set -euo pipefail`; it uses $work and the script's own fail().

# check_played_match LOG NAME LABEL: the headless player NAME (its log LOG) reached the play
# scene, played its own claimed character, saw both Ann and Bo in the registry and the end
# of the match. LABEL prefixes the failure ("cycle 2: Ann").
check_played_match() {
  local log="$1" name="$2" label="$3"
  grep -q "korvo: in scene island" "$log" || fail "$label never in the play scene"
  grep -q "korvo: playing the character of $name (net id [1-9]" "$log" || fail "$label plays no own character"
  grep "korvo: registry" "$log" | grep -q "Ann" || fail "$label's registry lacks Ann"
  grep "korvo: registry" "$log" | grep -q "Bo" || fail "$label's registry lacks Bo"
  grep -q "korvo: the match is over: rank" "$log" || fail "$label saw no end of match"
}
