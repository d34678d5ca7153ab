#!/usr/bin/env bash
# Playing alone: `korvo --headless --bot --play-alone` hosts on this device and starts the
# countdown at once, without waiting in the lobby; the player's own character is made with
# the match, the plane takes off and the player jumps out of it. Loopback only; bounded.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true; [[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$work/solo.log"; exit 1; }

port=$(python3 "$(dirname "$0")/lib/free_port.py" 1)
"$bin/korvo" --headless --bot --play-alone --host-level island --host-port "$port" --name Solo --data "$data" \
  --save-dir "$work/solo" >"$work/solo.log" 2>&1 &
pid=$!
wait_log() {  # pattern seconds
  for _ in $(seq $(( $2 * 10 ))); do
    grep -q -- "$1" "$work/solo.log" && return 0
    kill -0 "$pid" 2>/dev/null || fail "korvo exited"
    sleep 0.1
  done
  return 1
}
wait_log "Menu select > Single Game" 10 || fail "no single game"
wait_log "korvo: playing the character of Solo (net id 0)" 15 || fail "no own character"
# Nobody else has any business with a game played alone: it listens on loopback only.
if command -v ss >/dev/null; then
  bound=$(ss -ulnH "sport = :$port" | awk '{print $4}')
  [[ "$bound" == "127.0.0.1:$port" ]] || fail "playing alone listens on \"$bound\", not 127.0.0.1:$port only"
fi
wait_log "Jumped out of the plane: Solo" 40 || fail "Solo never jumped from the plane"
! grep -q "Can't Start" "$work/solo.log" || fail "the lobby held the start back"
echo "ok: played alone: own character, the plane, the jump"
