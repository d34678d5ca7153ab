#!/usr/bin/env bash
# A thousand random UDP datagrams thrown at a running korvo-server leave it running, and
# `korvo --headless --connect` still joins it; both log the connection with the address.
set -euo pipefail
bin="$1"
data="$2"
work=$(mktemp -d)
port=$(python3 "$(dirname "$0")/lib/free_port.py" 1)
cleanup() {
  kill "${client_pid:-}" "${server_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/korvo-server" --data "$data" --save-dir "$work/server" --port "$port" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do grep -q "korvo-server running" "$work/server.log" && break; sleep 0.1; done
grep -q "korvo-server running" "$work/server.log" || { echo "server did not start"; cat "$work/server.log"; exit 1; }

python3 - "$port" <<'PY'
import os, random, socket, sys
port = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rng = random.Random(7)
for i in range(1000):
    size = rng.choice([1, 2, 4, 8, 12, 40, 100, 600, 1400])
    s.sendto(os.urandom(size), ("127.0.0.1", port))
PY
sleep 0.3
kill -0 $server_pid || { echo "server died under noise"; cat "$work/server.log"; exit 1; }

"$bin/korvo" --headless --data "$data" --save-dir "$work/client" --connect "127.0.0.1:$port" >"$work/client.log" 2>&1 &
client_pid=$!
for _ in $(seq 50); do grep -q "Connected to 127.0.0.1:$port" "$work/client.log" && break; sleep 0.1; done
grep -q "Connected to 127.0.0.1:$port" "$work/client.log" || { echo "client did not join"; cat "$work/client.log"; exit 1; }
for _ in $(seq 30); do grep -q "from 127.0.0.1:[0-9]* connected" "$work/server.log" && break; sleep 0.1; done
grep -q "from 127.0.0.1:[0-9]* connected" "$work/server.log" || { echo "server logged no connection"; cat "$work/server.log"; exit 1; }

kill -TERM $client_pid; wait $client_pid || { echo "client exit code $?"; exit 1; }
for _ in $(seq 30); do grep -q "disconnected" "$work/server.log" && break; sleep 0.1; done
grep -q "127.0.0.1:[0-9]* disconnected" "$work/server.log" || { echo "server logged no disconnection"; cat "$work/server.log"; exit 1; }
kill -TERM $server_pid; wait $server_pid || { echo "server exit code $?"; exit 1; }
echo ok
