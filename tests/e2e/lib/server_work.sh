# Shared by the end-to-end scripts that run one korvo-server: a work folder removed at exit
# (kept when KEEP_E2E is set), the server and every background job stopped at exit, and
# fail(), which prints the reason and the server's last log lines. Sets $work and expects the
# script to store the server's pid in $server_pid. Source it after `set -euo pipefail`.
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  jobs -p | xargs -r kill 2>/dev/null || true
  [[ -n "${KEEP_E2E:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "(logs in $work)"; echo "--- server log"; tail -40 "$work/server.log"; exit 1; }

# start_server PORT ARGS...: korvo-server ($bin, on $data) in the background on PORT with its
# save folder in $work/server and its log in $work/server.log; sets $server_pid.
start_server() {
  local port="$1"
  shift
  "$bin/korvo-server" --data "$data" --save-dir "$work/server" --port "$port" "$@" >"$work/server.log" 2>&1 &
  server_pid=$!
}

# wait_for PATTERN COUNT SECONDS: succeeds once the server's log holds COUNT lines with
# PATTERN, fails after SECONDS; a server that stops meanwhile fails the script with
# $server_died (or "the server died").
wait_for() {
  for _ in $(seq $(( $3 * 10 ))); do
    (( $(grep -c -- "$1" "$work/server.log" || true) >= $2 )) && return 0
    kill -0 "$server_pid" 2>/dev/null || fail "${server_died:-the server died}"
    sleep 0.1
  done
  return 1
}

# The server's resident memory in KiB.
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status"; }
