#!/usr/bin/env bash
# The game opens the island alone under Xvfb: the local player stands in a character at a
# spawn point (first person, then third person, then with the touch controls) and each run
# writes a screenshot of the right size.
# Arguments: the folder of the programs, the data folder.
set -euo pipefail
bin="$1"
data="$2"
if ! command -v xvfb-run > /dev/null; then
  echo "screenshot_play_alone: xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in "first --view first" "third --view third" "touch --touch"; do
  set -- $run
  name="$1"; shift
  xvfb-run -a -s "-screen 0 1024x768x24" \
    timeout 120 "$bin/korvo" --data "$data" --save-dir "$work/save-$name" --log-level info \
    --level island --screenshot "$work/$name.png" --frames 8 --width 640 --height 360 "$@" > "$work/$name.log" 2>&1
  grep -q "LocalPlayerStart: playing alone" "$work/$name.log" || { echo "screenshot_play_alone: $name: no character" >&2; cat "$work/$name.log" >&2; exit 1; }
  python3 - "$work/$name.png" <<'PY'
import struct, sys
png = open(sys.argv[1], "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
assert struct.unpack(">II", png[16:24]) == (640, 360), "wrong size"
PY
  echo "screenshot_play_alone: $name ok"
done
