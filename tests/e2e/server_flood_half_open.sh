#!/usr/bin/env bash
# Connects with valid cookies that never complete the handshake, 5 a second from each of two
# addresses: they hold no game slot, and real clients still join within 2 s.
set -euo pipefail
export KORVO_FLOOD_MIN_RATE="${KORVO_FLOOD_MIN_RATE:-8}"
exec bash "$(dirname "$0")/flood/flood_join.sh" "$1" "$2" half-open --rate 5
