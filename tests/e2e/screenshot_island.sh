#!/usr/bin/env bash
# The game opens the island level in a window under Xvfb and writes a screenshot of it:
# a real picture (the terrain, sea and sky), not an empty frame.
# Arguments: the folder of the programs, the data folder.
set -euo pipefail
bin="$1"
data="$2"

if ! command -v xvfb-run > /dev/null; then
  echo "screenshot_island: xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shot="$work/island.png"

# Five frames take a few seconds even on software GL; a run that does not end is a failure.
xvfb-run -a -s "-screen 0 1024x768x24" \
  timeout 120 "$bin/korvo" --data "$data" --save-dir "$work/save" --log-level warning \
  --level island --screenshot "$shot" --frames 5 --width 640 --height 360
if [[ ! -s "$shot" ]]; then
  echo "screenshot_island: korvo wrote no screenshot" >&2
  exit 1
fi

PYTHONPATH="$(dirname "$0")/lib" python3 - "$shot" <<'PY'
import sys
from png_pixels import Picture
picture = Picture(sys.argv[1])
width, height, depth, colour = picture.width, picture.height, picture.depth, picture.colour
assert (width, height) == (640, 360), "size %dx%d" % (width, height)
assert depth == 8 and colour in (2, 6), "unexpected pixel format"
channels, stride = picture.channels, picture.stride
rows = picture.rows()
colours = {bytes(row[x:x + 3]) for row in rows[::4] for x in range(0, stride, channels * 4)}
top = rows[2][width // 2 * channels:width // 2 * channels + 3]
bottom_greens = sum(1 for row in rows[height // 2::8] for x in range(0, stride, channels * 8) if row[x + 1] > row[x] and row[x + 1] > row[x + 2])
print("screenshot_island: %dx%d, %d colours, sky at the top %s, %d green samples in the lower half" % (width, height, len(colours), tuple(top), bottom_greens))
assert len(colours) > 500, "too few colours: an empty or flat frame"
assert top[2] > top[0], "no sky at the top"
assert bottom_greens > 20, "no land in the lower half"
PY
