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
