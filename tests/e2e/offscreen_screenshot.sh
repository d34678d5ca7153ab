#!/usr/bin/env bash
# Without a display the game still answers --screenshot and --frames: the screenshot is
# drawn off screen (SDL's offscreen video driver, EGL on Mesa) and holds a real picture;
# where off-screen drawing cannot start, the program says so and exits 1 at once; --frames
# alone runs that many headless frames and ends; --screenshot with --headless is refused.
# Arguments: the folder of the programs, the data folder.
set -uo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
run() { timeout 120 "$bin/korvo" --data "$data" --save-dir "$work/save" --log-level warning "$@" >"$work/out" 2>&1; }

run --level island --screenshot "$work/shot.png" --frames 3 --width 320 --height 200 \
  || fail "off-screen screenshot exited $?: $(tail -5 "$work/out")"
PYTHONPATH="$(dirname "$0")/lib" python3 - "$work/shot.png" <<'PY' || fail "the screenshot is not a picture of the island"
import sys
from png_pixels import Picture
picture = Picture(sys.argv[1])
width, height, depth, colour = picture.width, picture.height, picture.depth, picture.colour
assert (width, height, depth) == (320, 200, 8) and colour in (2, 6), (width, height, depth, colour)
raw = picture.raw
# Distinct filtered rows stand in for distinct content: an empty frame has a handful.
stride = width * (3 if colour == 2 else 4) + 1
rows = {raw[y * stride:(y + 1) * stride] for y in range(height)}
print("offscreen_screenshot: %dx%d, %d distinct rows" % (width, height, len(rows)))
assert len(rows) > height // 2, "a flat frame"
PY

# Off-screen drawing that cannot start (no such video driver) fails at once, and says why.
start=$(date +%s)
SDL_VIDEODRIVER=no-such-driver run --level island --screenshot "$work/none.png"
code=$?
[[ $code -eq 1 ]] || fail "a screenshot that cannot be drawn exited $code, expected 1"
grep -q "drawing off screen without a display failed" "$work/out" || fail "no reason given: $(tail -5 "$work/out")"
(( $(date +%s) - start < 30 )) || fail "took $(( $(date +%s) - start )) s to give up"
[[ ! -e "$work/none.png" ]] || fail "a screenshot file was written anyway"

run --headless --screenshot "$work/headless.png"
code=$?
[[ $code -eq 2 ]] || fail "--screenshot with --headless exited $code, expected 2"
grep -q -- "--headless" "$work/out" || fail "no reason given for --screenshot with --headless"

# --frames without a window: headless frames, then the end (with --headless or no display).
for args in "--frames 5" "--headless --frames 5"; do
  # shellcheck disable=SC2086
  run $args || fail "korvo $args exited $? (124: it never ended)"
done
echo "ok: off-screen screenshot, clear failure, --frames headless, --screenshot with --headless refused"
