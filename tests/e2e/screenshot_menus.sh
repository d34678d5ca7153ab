#!/usr/bin/env bash
# korvo with no level opens its main menu in a window under Xvfb, in English and in Chinese,
# and the password prompt opens over it: each run writes a picture of the right size whose
# middle holds the menu's own colours (the accent of the Play button, the dark background),
# not the plain screen of a game without a menu.
# Arguments: the folder of the programs, the data folder.
set -euo pipefail
bin="$1"
data="$2"
if ! command -v xvfb-run > /dev/null; then
  echo "screenshot_menus: xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shoot() {  # name language [flags...]
  local name="$1" language="$2"
  shift 2
  xvfb-run -a -s "-screen 0 1280x720x24" \
    timeout 120 "$bin/korvo" --data "$data" --save-dir "$work/save-$name" --log-level warning \
    --language "$language" --screenshot "$work/$name.png" --width 1280 --height 720 "$@"
  [[ -s "$work/$name.png" ]] || { echo "screenshot_menus: no picture for $name" >&2; exit 1; }
}
shoot home_en English --frames 5
shoot home_zh ChineseSimplified --frames 5
shoot password_en English --frames 25 --ui-steps PasswordPrompt

python3 - "$work" <<'PY'
import struct, sys, zlib

def pixels(path):
    with open(path, "rb") as f:
        png = f.read()
    assert png[:8] == b"\x89PNG\r\n\x1a\n", path + ": not a PNG"
    width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
    assert (width, height) == (1280, 720), "%s: size %dx%d" % (path, width, height)
    data, pos = b"", 8
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            data += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(data)
    channels = 3 if colour == 2 else 4
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return lambda x, y: tuple(rows[y][x * channels:x * channels + 3])

work = sys.argv[1]
for name in ("home_en", "home_zh"):
    at = pixels("%s/%s.png" % (work, name))
    play = at(1150, 200)   # inside the Play button, clear of its text
    corner = at(20, 20)    # the background
    print("screenshot_menus: %s Play %s background %s" % (name, play, corner))
    assert play[0] > 200 and 120 < play[1] < 190 and play[2] < 80, name + ": no accent-coloured Play button"
    assert max(corner) < 40 and corner[2] > corner[0], name + ": not the menu's dark background"
at = pixels(work + "/password_en.png")
dimmed = at(20, 20)
card = at(640, 200)
print("screenshot_menus: password prompt background %s card %s" % (dimmed, card))
assert max(dimmed) < 20, "the prompt dims the menu behind it"
assert card != dimmed, "the prompt's card is drawn"
PY
