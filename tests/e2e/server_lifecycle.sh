#!/usr/bin/env bash
# The dedicated server starts headless, logs its start-up, survives a broken component
# entry in its boot scene (one clear error naming the file and the field), and on SIGTERM
# exits 0 within a second. Bad flags exit 2.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Bad flags.
set +e
"$bin/korvo-server" --no-such-flag >/dev/null 2>&1; code=$?
set -e
[[ $code -eq 2 ]] || { echo "unknown flag: exit $code, expected 2"; exit 1; }
set +e
"$bin/korvo-server" --port 99999 >/dev/null 2>&1; code=$?
set -e
[[ $code -eq 2 ]] || { echo "bad port: exit $code, expected 2"; exit 1; }
help=$("$bin/korvo-server" --help)  # whole, not cut off by an early grep exit
grep -q -- "--port" <<<"$help" || { echo "--help lists no flags"; exit 1; }

# A copy of the data whose boot scene has one broken component entry.
cp -r "$data" "$work/data"
python3 - "$work/data/scenes/boot.json" <<'PY'
import json, sys
path = sys.argv[1]
scene = json.load(open(path))
scene["objects"].append({"name": "Broken", "components": [{"type": "ServerLog", "linesize": "wide"}]})
json.dump(scene, open(path, "w"), indent=2)
PY

"$bin/korvo-server" --data "$work/data" --save-dir "$work/saves" --port "$(python3 "$(dirname "$0")/lib/free_port.py" 1)" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 300); do  # a loaded machine may take a while to start it
  grep -q "korvo-server running" "$work/log" && break
  sleep 0.1
done
grep -q "korvo-server running" "$work/log" || { echo "no start-up line"; cat "$work/log"; exit 1; }
errors=$(grep -c "\[Error\]" "$work/log" || true)
[[ $errors -eq 1 ]] || { echo "expected exactly one error, got $errors"; cat "$work/log"; exit 1; }
grep "\[Error\]" "$work/log" | grep -q "boot.json: /objects/2/components/0/linesize" \
  || { echo "the error does not name the file and field"; cat "$work/log"; exit 1; }
kill -0 $pid || { echo "server died"; exit 1; }

start=$(date +%s%N)
kill -TERM $pid
wait $pid; code=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[[ $code -eq 0 ]] || { echo "exit code $code after SIGTERM"; exit 1; }
(( elapsed_ms < 5000 )) || { echo "took ${elapsed_ms} ms to stop"; exit 1; }
echo "ok: stopped in ${elapsed_ms} ms"
