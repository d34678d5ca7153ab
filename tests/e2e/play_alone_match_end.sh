#!/usr/bin/env bash
# The end of a match hosted on a device: `korvo --headless --bot --play-alone` on the arena
# (team death match rules) has players on one team only, so the match ends; the host shows
# the end, then leads back to its lobby, and the headless player, with its result, exits 0.
# Loopback only; every wait is bounded.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
trap '[[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; tail -20 "$work/solo.log"; exit 1; }

port=$(python3 "$(dirname "$0")/lib/free_port.py" 1)
set +e
timeout 120 "$bin/korvo" --headless --bot --play-alone --host-level arena --host-port "$port" --name Solo \
  --data "$data" --save-dir "$work/solo" >"$work/solo.log" 2>&1
code=$?
set -e
[[ $code -eq 0 ]] || fail "the player alone exited $code (124: it never left the finished match)"
grep -q "korvo: playing the character of Solo" "$work/solo.log" || fail "no own character"
grep -q "Death match: fewer than two teams have players" "$work/solo.log" || fail "the one-sided match did not end"
grep -q "Session phase: in match -> after the match" "$work/solo.log" || fail "no after-the-match phase"
grep -q "The match is over: back to the lobby" "$work/solo.log" || fail "the host did not lead back to its lobby"
grep -q "korvo: the match is over: rank 1" "$work/solo.log" || fail "the player has no result"
echo "ok: a match played alone ends, the host returns to its lobby and the player exits 0"
