#!/usr/bin/env bash
# ENet peers from two addresses that complete the handshake and then only answer pings, as
# many as each address may hold and more trying: they hold no game slot, the server drops
# them for sending nothing, and real clients still join within 2 s.
set -euo pipefail
export KORVO_FLOOD_SECONDS="${KORVO_FLOOD_SECONDS:-11}"
export KORVO_SERVER_LOG_EXPECT="sent nothing within|no protocol greeting"
exec bash "$(dirname "$0")/flood/flood_join.sh" "$1" "$2" idle --peers 4
