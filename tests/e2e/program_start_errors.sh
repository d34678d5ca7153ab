#!/usr/bin/env bash
# Start-up errors are fatal in all three programs: a missing level, scene, config file or TLS
# certificate, a save folder that cannot be made, a language the data has no texts for. Each
# exits 1 at once with a message that names the problem. The programs find their data from
# any working folder, and `cmake --install` into a temporary prefix gives programs that run
# from there with the installed data.
# Arguments: the folder of the programs, the data folder.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
touch "$work/a-file"
cd "$work"  # never the source tree: the data must be found without --data

# program | arguments | exit code | pattern the output must hold
cases=(
  "korvo|--headless --level nope|1|the level \"nope\" cannot be loaded"
  "korvo|--headless --scene nope|1|the scene \"nope\" cannot be loaded"
  "korvo|--headless --language Klingon|1|no language \"Klingon\"; the languages are: .*English"
  "korvo|--headless --data $work/none|1|data folder not found: $work/none"
  "korvo-server|--level nope|1|no level \"nope\"; the levels are: .*island"
  "korvo-server|--scene nope|1|the scene \"nope\" cannot be loaded"
  "korvo-server|--config $work/none.ini|1|$work/none.ini"
  "korvo-server|--password-file $work/none.txt|1|cannot read $work/none.txt"
  "korvo-server|--match-rules match/Nope|1|no match-rules template \"match/Nope\""
  "korvo-server|--mode death-match --score-limit 0 --time-limit 0|2|neither limit never ends"
  "korvo-server|--time-limit 60|2|--score-limit and --time-limit belong to --mode death-match only"
  "korvo-server|--mode sandbox --score-limit 5|2|--score-limit and --time-limit belong to --mode death-match only"
  "korvo-server|--language Klingon|1|no language \"Klingon\"; the languages are: .*ChineseSimplified"
  "korvo-server|--save-dir $work/a-file/saves|1|cannot use the save folder $work/a-file/saves"
  "korvo-matchmaker|--port 0 --relay-port 0 --cert $work/none.pem --key $work/none.key|1|cannot load the TLS certificate"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r program args expected pattern <<<"$entry"
  save=(--save-dir "$work/save")
  [[ "$args" == *--save-dir* ]] && save=()
  # shellcheck disable=SC2086
  output=$(timeout 60 "$bin/$program" "${save[@]}" $args 2>&1)
  code=$?
  [[ $code -eq $expected ]] || fail "$program $args: exit $code, expected $expected; output: $(tail -5 <<<"$output")"
  grep -qE -- "$pattern" <<<"$output" || fail "$program $args: no \"$pattern\" in: $(tail -5 <<<"$output")"
  echo "ok: $program $args -> $code"
done

# Started from another folder without --data, the build's programs use the tree's data.
output=$(timeout 60 "$bin/korvo" --headless --frames 3 --save-dir "$work/save" 2>&1) || fail "korvo from $work: $output"
grep -q "data $data," <<<"$output" || fail "korvo did not use $data: $(grep starting <<<"$output")"

# An installed tree runs on its own data.
prefix="$work/prefix"
cmake --install "$bin/.." --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
for program in korvo korvo-server korvo-matchmaker; do
  [[ -x "$prefix/bin/$program" ]] || fail "$program not installed"
done
[[ -f "$prefix/share/korvo/data/scenes/boot.json" ]] || fail "the data is not installed"
"$prefix/bin/korvo-server" --version | grep -q "^korvo-server [0-9]" || fail "installed korvo-server --version"
cd /
port=$(python3 "$here/lib/free_port.py" 1)
"$prefix/bin/korvo-server" --save-dir "$work/server-save" --port "$port" --bind 127.0.0.1 >"$work/server.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q "korvo-server running" "$work/server.log" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
grep -q "korvo-server running" "$work/server.log" || { cat "$work/server.log"; fail "installed korvo-server did not start"; }
grep -q "data $prefix/share/korvo/data" "$work/server.log" || fail "installed korvo-server did not use the installed data"
kill -TERM $pid
wait $pid || fail "installed korvo-server exited $? after SIGTERM"
timeout 60 "$prefix/bin/korvo" --headless --frames 3 --save-dir "$work/save" >"$work/korvo.log" 2>&1 \
  || { tail "$work/korvo.log"; fail "installed korvo"; }
echo "ok: fatal start-up errors, data found from another folder, installed tree runs"
