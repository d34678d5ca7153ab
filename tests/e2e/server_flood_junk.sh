#!/usr/bin/env bash
# 40k small junk datagrams a second from two addresses: real clients still join within 2 s.
set -euo pipefail
export KORVO_FLOOD_MIN_RATE="${KORVO_FLOOD_MIN_RATE:-36000}"
export KORVO_JOIN_EVERY="${KORVO_JOIN_EVERY:-1}"
exec bash "$(dirname "$0")/flood/flood_join.sh" "$1" "$2" junk --rate "${KORVO_JUNK_RATE:-40000}"
