#!/usr/bin/env bash
# What `make play` does without a display: `korvo` with no DISPLAY, no level and no server
# plays a battle royale of 20 bots on the island with the island's own rules, unpaced, and
# tells the terminal how it goes: the countdown, the drop plane with every bot aboard and
# each one's jump, the zone's areas, every
# death with the living count, then the winner and a summary, and exits 0. The report must
# agree with itself: 19 deaths, the living count falling to 1, a winner who never died; the
# server's own end-of-match log line names the same winner.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
trap '[[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- report"; tail -30 "$work/out.txt"; echo "--- log"; tail -20 "$work/err.txt"; exit 1; }

code=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 240 "$bin/korvo" --data "$data" --save-dir "$work/save" --log-level info \
  >"$work/out.txt" 2>"$work/err.txt" || code=$?
[[ $code -eq 0 ]] || fail "korvo exited $code"
out="$work/out.txt"
grep -q "^match: a battle royale on island, 20 bots and no player" "$out" || fail "no match line"
grep -q "^countdown: 9 s to the plane" "$out" || fail "no countdown"
grep -q "^countdown: 1 s to the plane" "$out" || fail "the countdown does not reach 1"
grep -q "^plane: the drop plane took off from (.*) with 20 aboard; 0 start on the ground$" "$out" \
  || fail "the bots do not all board the drop plane"
jumps=$(grep -c "^plane: [A-Z][a-z]*\( [0-9]*\)\? jumped ([0-9]* still aboard)$" "$out" || true)
(( jumps == 20 )) || fail "expected 20 bots to jump, got $jumps"
grep -q "^plane: .* jumped (0 still aboard)$" "$out" || fail "somebody stayed aboard"
grep -q "^zone: area 1 of 8: safe circle of radius 900 m" "$out" || fail "no first zone area"
# A quick match can end before the circle first shrinks; a long one must report it.
duration=$(sed -n 's/^summary: 20 in the match, duration \([0-9]*\) s.*/\1/p' "$out")
if ! grep -q "^zone: area 2 of 8: shrinks to radius 600 m" "$out"; then
  (( ${duration:-0} < 150 )) || fail "no second zone area in a match of ${duration} s"
fi
deaths=$(grep -c "^kill: " "$out" || true)
(( deaths == 19 )) || fail "expected 19 deaths, got $deaths"
# Deaths by fire name their killer, a bot of this match, and the weapon.
grep -Eq "^kill: [A-Z][a-z]+( [0-9]+)? killed [A-Z][a-z]+( [0-9]+)? with [A-Za-z0-9]+; [0-9]+ alive$" "$out" \
  || fail "no death names its killer and weapon"
# Every living count from 19 down to 1, once each, in order.
[[ "$(grep -o '[0-9]* alive$' "$out" | awk '{print $1}' | tr '\n' ' ')" == "$(seq -s ' ' 19 -1 1) " ]] \
  || fail "the living counts do not fall one by one"
winner=$(sed -n 's/^winner: //p' "$out")
[[ -n "$winner" && "$winner" != none* ]] || fail "no winner"
grep -q "^kill: .* killed $winner\( with\|;\)" "$out" && fail "the winner $winner died"
grep -q "Match ended: level island, players 0, bots 20, winner $winner, duration [0-9]* s$" "$work/err.txt" \
  || fail "the server's match summary does not name the winner $winner"
grep -q "^summary: 20 in the match, duration [0-9]* s from the plane" "$out" || fail "no summary"
grep -q "^summary: top killers: [A-Z]" "$out" || fail "no top killers"
[[ "$(tail -1 "$out")" == "summary: top killers: "* ]] || fail "lines after the summary"
echo "ok: $(grep '^summary: 20' "$out")"
