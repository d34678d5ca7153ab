#!/usr/bin/env bash
# korvo-server's operator settings: --version; a config file whose keys the flags override;
# the password from the file, a flag or the environment and never in the log; a rotating log
# file with dated lines. And the headless client's exits: a client that cannot reach a
# server, or finds it full, exits non-zero and says why. Loopback only; bounded waits.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -15 "$f"; done; exit 1; }

"$bin/korvo-server" --version | grep -Eq "^korvo-server [0-9]+\.[0-9]+" || fail "--version"
set +e
"$bin/korvo-server" --min-players -1 >/dev/null 2>&1; code=$?
set -e
[[ $code -eq 2 ]] || fail "--min-players -1 exit $code, expected 2"

port_file=$(python3 "$(dirname "$0")/lib/free_port.py" 1)
port_flag=$(python3 "$(dirname "$0")/lib/free_port.py" 2)
cat >"$work/server.ini" <<INI
# korvo-server settings
level = arena
name = "Config Test Server"
password = file-secret-123
min-players = 3
port = $port_file
max-players = 1
log-file = "$work/rotating.log"
INI
"$bin/korvo-server" --data "$data" --save-dir "$work/srv" --config "$work/server.ini" --port "$port_flag" \
  --password flag-secret-456 >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "Lobby open on port" "$work/server.log" && break; sleep 0.1; done
grep -q "korvo-server running (headless) on port $port_flag: level arena" "$work/server.log" \
  || fail "the flag's port and the file's level were not both used"
grep -q "up to 1 players, 3 to start" "$work/server.log" || fail "file keys not applied"
grep -q "password set" "$work/server.log" || fail "no password from the flag"
! grep -q "secret-" "$work/server.log" "$work/rotating.log" || fail "a password reached the log"
grep -Eq "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ \[Log\] Lobby open" "$work/rotating.log" || fail "no dated lines in the log file"

# A second player finds the server (max-players 1) full and says so.
"$bin/korvo" --headless --bot --connect "127.0.0.1:$port_flag" --data "$data" --save-dir "$work/a" >"$work/a.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "Connected to" "$work/a.log" && break; sleep 0.1; done
set +e
timeout 30 "$bin/korvo" --headless --bot --connect "127.0.0.1:$port_flag" --data "$data" --save-dir "$work/b" >"$work/b.log" 2>&1
code=$?
set -e
[[ $code -ne 0 && $code -ne 124 ]] || fail "a refused client exited $code"
grep -q "korvo: refused by the server" "$work/b.log" || fail "the refused client does not say why"

# Nobody at that address: non-zero, and why.
set +e
timeout 30 "$bin/korvo" --headless --bot --connect "127.0.0.1:$((port_flag + 1))" --data "$data" --save-dir "$work/c" >"$work/c.log" 2>&1
code=$?
set -e
[[ $code -ne 0 && $code -ne 124 ]] || fail "a client without a server exited $code"
grep -q "korvo: no answer from the server" "$work/c.log" || fail "the client without a server does not say why"

# The password from the environment.
KORVO_SERVER_PASSWORD=env-secret-789 "$bin/korvo-server" --data "$data" --save-dir "$work/srv2" \
  --port $((port_flag + 2)) >"$work/server2.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "Lobby open on port" "$work/server2.log" && break; sleep 0.1; done
grep -q "password set" "$work/server2.log" || fail "no password from the environment"
! grep -q "env-secret" "$work/server2.log" || fail "the environment's password reached the log"
echo "ok: settings, password, log file and client exits"
