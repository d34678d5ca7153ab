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

PYTHONPATH="$(dirname "$0")/lib" python3 - "$work" <<'PY'
import sys
from png_pixels import Picture

def pixels(path):
    picture = Picture(path)
    size = (picture.width, picture.height)
    assert size == (1280, 720), "%s: size %dx%d" % ((path,) + size)
    return picture.pixels()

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
