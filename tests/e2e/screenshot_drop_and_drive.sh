#!/usr/bin/env bash
# The game under Xvfb, the island played alone through the player's own keys: aboard a drop
# plane, after jumping out (free fall, then the parachute), and driving the nearest car. Each
# run writes a screenshot of the right size and its log shows the player got where it should.
# Every frame is 1/60 s of game time (--fixed-step), so each picture shows the same moment on
# any machine. KORVO_SHOTS=DIR keeps the pictures there.
# Arguments: the folder of the programs, the data folder.
set -euo pipefail
bin="$1"
data="$2"
if ! command -v xvfb-run > /dev/null; then
  echo "screenshot_drop_and_drive: xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="${KORVO_SHOTS:-$work}"
mkdir -p "$shots"
# name | frames | what the log must show | flags
runs=(
  "plane|40|LocalPlayerStart: aboard the plane|--start plane"
  "freefall|190|Jumped out of the plane|--start plane --jump-after 1"
  "parachute|510|Jumped out of the plane|--start plane --jump-after 1"
  "car|150|Find open seat ID = 0|--start car"
)
for run in "${runs[@]}"; do
  IFS='|' read -r name frames expect flags <<< "$run"
  # shellcheck disable=SC2086
  xvfb-run -a -s "-screen 0 1280x720x24" \
    timeout 200 "$bin/korvo" --data "$data" --save-dir "$work/save-$name" --log-level info --level island \
    --view third --fixed-step --screenshot "$shots/$name.png" --frames "$frames" --width 640 --height 360 $flags \
    > "$work/$name.log" 2>&1
  grep -q -- "$expect" "$work/$name.log" || {
    echo "screenshot_drop_and_drive: $name: no \"$expect\"" >&2; cat "$work/$name.log" >&2; exit 1; }
  python3 - "$shots/$name.png" <<'PY'
import struct, sys
png = open(sys.argv[1], "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
assert struct.unpack(">II", png[16:24]) == (640, 360), "wrong size"
PY
  echo "screenshot_drop_and_drive: $name ok"
done
