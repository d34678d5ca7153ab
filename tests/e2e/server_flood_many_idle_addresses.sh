#!/usr/bin/env bash
# ENet peers from 39 addresses (127.0.0.2 to 127.0.0.40), two each, that complete the
# handshake and then only answer pings, against a server of 4 players with the default spare
# peers: more peers than 4 game slots and the old 32 spare peers together, yet they hold no
# game slot, the server drops them for sending nothing, and real clients still join within
# 2 s.
set -euo pipefail
export KORVO_FLOOD_SECONDS="${KORVO_FLOOD_SECONDS:-11}"
export KORVO_SERVER_FLAGS="--max-players 4"
export KORVO_SERVER_LOG_EXPECT="sent nothing within"
sources=$(seq -s, -f "127.0.0.%g" 2 40)
exec bash "$(dirname "$0")/flood/flood_join.sh" "$1" "$2" idle --peers 2 --sources "$sources"
