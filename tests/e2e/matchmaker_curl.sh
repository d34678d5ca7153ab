#!/usr/bin/env bash
# The matchmaker program with curl, as an operator would try it: bad flags exit 2; on a
# port of its own choosing it creates, lists and joins matches, leaves a password-protected
# match out of private=0, refuses a wrong password; SIGTERM ends it with exit 0 at once.
set -euo pipefail
bin="$1"
work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "matchmaker_curl: $*"; [[ -f "$work/log" ]] && cat "$work/log"; exit 1; }

set +e
"$bin/korvo-matchmaker" --no-such-flag >/dev/null 2>&1; code=$?
"$bin/korvo-matchmaker" --relay-port 70000 >/dev/null 2>&1; code2=$?
set -e
[[ $code -eq 2 ]] || fail "unknown flag: exit $code, expected 2"
[[ $code2 -eq 2 ]] || fail "bad relay port: exit $code2, expected 2"
help=$("$bin/korvo-matchmaker" --help)  # whole, not cut off by an early grep exit
grep -q -- "--relay-port" <<<"$help" || fail "--help lists no flags"
"$bin/korvo-matchmaker" --save-dir "$work" --help >/dev/null || fail "--save-dir refused"

# Port 0: the system picks free ports, which the start-up line reports.
"$bin/korvo-matchmaker" --port 0 --relay-port 0 --bind 127.0.0.1 >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q "korvo-matchmaker listening on" "$work/log" && break
  sleep 0.05
done
line=$(grep "korvo-matchmaker listening on" "$work/log") || fail "no start-up line"
port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' <<<"$line")
relay=$(sed -n 's|.*relay on udp 127\.0\.0\.1:\([0-9]*\).*|\1|p' <<<"$line")
[[ -n "$port" && -n "$relay" ]] || fail "cannot read the ports from: $line"
url="http://127.0.0.1:$port"

# request METHOD PATH [BODY]: prints the body, then the status on its own last line.
request() {
  curl -s -X "$1" -H 'Content-Type: application/json' ${3:+--data "$3"} -w '\n%{http_code}' "$url$2"
}
status() { tail -n1 <<<"$1"; }
body() { sed '$d' <<<"$1"; }
field() { sed -n "s/.*\"$2\":\"\([^\"]*\)\".*/\1/p" <<<"$1"; }

r=$(request POST /matches '{"name": "open field", "size": 4, "advertise": true}')
[[ $(status "$r") == 201 ]] || fail "create open: $r"
open_id=$(field "$(body "$r")" id)
r=$(request POST /matches '{"name": "locked room", "size": 4, "advertise": true, "password": "letmein"}')
[[ $(status "$r") == 201 ]] || fail "create locked: $r"
locked_id=$(field "$(body "$r")" id)
locked_host=$(field "$(body "$r")" hostToken)
[[ ${#locked_id} -eq 16 && ${#locked_host} -eq 32 ]] || fail "create answer: $r"

r=$(request GET "/matches?page=0&pageSize=50")
[[ $(status "$r") == 200 ]] || fail "list: $r"
grep -q "\"id\":\"$open_id\"" <<<"$r" || fail "open match not listed: $r"
grep -q "\"id\":\"$locked_id\"" <<<"$r" || fail "locked match not listed: $r"
grep -q '"private":true' <<<"$r" || fail "locked match not marked private: $r"

r=$(request GET "/matches?private=0")
grep -q "\"id\":\"$open_id\"" <<<"$r" || fail "private=0 lost the open match: $r"
! grep -q "\"id\":\"$locked_id\"" <<<"$r" || fail "private=0 lists the locked match: $r"

r=$(request GET "/matches?filter=LOCKED")
grep -q "\"id\":\"$locked_id\"" <<<"$r" && ! grep -q "\"id\":\"$open_id\"" <<<"$r" || fail "filter: $r"

r=$(request POST "/matches/$locked_id/join" '{"password": "guess"}')
[[ $(status "$r") == 403 ]] || fail "wrong password: $r"
grep -q '"error":' <<<"$r" || fail "wrong password without an error text: $r"

r=$(request POST "/matches/$locked_id/join" '{"password": "letmein"}')
[[ $(status "$r") == 200 ]] || fail "right password: $r"
[[ $(field "$(body "$r")" relay) == "127.0.0.1:$relay" ]] || fail "relay address: $r"
token=$(field "$(body "$r")" token)
[[ ${#token} -eq 32 ]] || fail "join token: $r"

r=$(request POST "/matches/$open_id/join" '{}')
[[ $(status "$r") == 200 ]] || fail "join open: $r"
r=$(request GET "/matches?filter=locked")
grep -q '"current":2' <<<"$r" || fail "join did not count: $r"

r=$(request POST /matches 'not json')
[[ $(status "$r") == 400 ]] || fail "bad JSON: $r"
r=$(request POST "/matches/0000000000000001/join" '{}')
[[ $(status "$r") == 404 ]] || fail "unknown match: $r"

r=$(request DELETE "/matches/$locked_id" "{\"hostToken\": \"$locked_host\"}")
[[ $(status "$r") == 204 ]] || fail "destroy: $r"
r=$(request POST "/matches/$locked_id/join" '{"password": "letmein"}')
[[ $(status "$r") == 404 ]] || fail "join after destroy: $r"

! grep -q letmein "$work/log" || fail "a password reached the log"

start=$(date +%s%N)
kill -TERM "$pid"
set +e
wait "$pid"; code=$?
set -e
pid=""
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[[ $code -eq 0 ]] || fail "SIGTERM: exit $code, expected 0"
(( elapsed < 1000 )) || fail "SIGTERM took $elapsed ms"
echo "matchmaker_curl: ok (stopped in $elapsed ms)"
