#!/usr/bin/env python3
"""A lossy UDP relay for soak tests, on loopback only: datagrams from clients to LISTEN go to
the server at TARGET and the answers come back, each direction through the same faults: a
share of datagrams dropped (--loss), the rest held for --delay ms plus up to --jitter ms (so
some overtake others), and a share sent twice (--duplicate). Every client address gets its own
socket towards the server, as a NAT would, so the server sees one peer per client.

Stops by itself after --seconds, or on SIGTERM/SIGINT, and then prints one line of figures:
  proxy: datagrams in N, dropped D, duplicated U, clients C
Usage: korvo_udp_proxy.py --listen PORT --target PORT [--loss 0.02] [--delay 20] [--jitter 20]
       [--duplicate 0.01] [--seconds 600] [--seed 1]
"""
import argparse
import heapq
import random
import select
import signal
import socket
import sys
import time

LOOPBACK = "127.0.0.1"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--listen", type=int, required=True)
    ap.add_argument("--target", type=int, required=True)
    ap.add_argument("--loss", type=float, default=0.02)
    ap.add_argument("--delay", type=float, default=20.0, help="milliseconds")
    ap.add_argument("--jitter", type=float, default=20.0, help="milliseconds")
    ap.add_argument("--duplicate", type=float, default=0.01)
    ap.add_argument("--seconds", type=float, default=600.0)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    for name in ("loss", "duplicate"):
        if not 0.0 <= getattr(args, name) < 1.0:
            sys.exit(f"--{name} must be in [0, 1)")
    rng = random.Random(args.seed)

    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind((LOOPBACK, args.listen))
    target = (LOOPBACK, args.target)
    upstream = {}   # client address -> its socket towards the server
    client_of = {}  # that socket -> client address
    queue = []      # (due, order, socket, datagram, destination)
    order = 0
    figures = {"in": 0, "dropped": 0, "duplicated": 0}
    stop = [False]
    signal.signal(signal.SIGTERM, lambda *_: stop.__setitem__(0, True))
    signal.signal(signal.SIGINT, lambda *_: stop.__setitem__(0, True))
    deadline = time.monotonic() + args.seconds

    def schedule(sock, data, dest):
        nonlocal order
        figures["in"] += 1
        if rng.random() < args.loss:
            figures["dropped"] += 1
            return
        copies = 2 if rng.random() < args.duplicate else 1
        figures["duplicated"] += copies - 1
        for _ in range(copies):
            due = time.monotonic() + (args.delay + rng.random() * args.jitter) / 1000.0
            order += 1
            heapq.heappush(queue, (due, order, sock, data, dest))

    while not stop[0] and time.monotonic() < deadline:
        now = time.monotonic()
        wait = max(0.0, min(0.05, queue[0][0] - now)) if queue else 0.05
        readable, _, _ = select.select([front] + list(client_of), [], [], wait)
        for sock in readable:
            try:
                data, source = sock.recvfrom(65536)
            except OSError:
                continue
            if sock is front:
                if source[0] != LOOPBACK:
                    continue  # loopback only
                up = upstream.get(source)
                if up is None:
                    up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    up.bind((LOOPBACK, 0))
                    upstream[source] = up
                    client_of[up] = source
                schedule(up, data, target)
            else:
                schedule(front, data, client_of[sock])
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            _, _, sock, data, dest = heapq.heappop(queue)
            try:
                sock.sendto(data, dest)
            except OSError:
                pass
    print(f"proxy: datagrams in {figures['in']}, dropped {figures['dropped']}, "
          f"duplicated {figures['duplicated']}, clients {len(upstream)}", flush=True)


if __name__ == "__main__":
    main()
