#!/usr/bin/env bash
# 1 MB/s of datagrams larger than ENet reads (200 a second of 5000 bytes): they are dropped,
# reading goes on, and real clients still join within 2 s.
set -euo pipefail
export KORVO_FLOOD_MIN_RATE="${KORVO_FLOOD_MIN_RATE:-180}"
exec bash "$(dirname "$0")/flood/flood_join.sh" "$1" "$2" oversized --rate 200 --size 5000
