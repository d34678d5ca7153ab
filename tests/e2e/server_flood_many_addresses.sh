#!/usr/bin/env bash
# Connects with valid cookies that never complete the handshake, from each of 39 addresses
# (127.0.0.2 to 127.0.0.40), against a server of 4 players that keeps only 32 spare peers:
# the stalled handshakes outnumber them, yet each new connect makes room by dropping the
# oldest, and real clients still join within 2 s.
set -euo pipefail
export KORVO_FLOOD_MIN_RATE="${KORVO_FLOOD_MIN_RATE:-40}"
export KORVO_SERVER_FLAGS="--max-players 4 --spare-handshake-peers 32 --log-level debug"
export KORVO_SERVER_LOG_EXPECT="Dropped the oldest handshake"
sources=$(seq -s, -f "127.0.0.%g" 2 40)
exec bash "$(dirname "$0")/flood/flood_join.sh" "$1" "$2" half-open --rate 5 --sources "$sources"
