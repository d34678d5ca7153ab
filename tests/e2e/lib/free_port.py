#!/usr/bin/env python3
"""Prints the first port of COUNT consecutive ports that are free for both TCP and UDP on
127.0.0.1, below the kernel's ephemeral range (so no client socket of another test takes it
between this check and the program's bind). Usage: free_port.py [COUNT]."""
import random
import socket
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 1
rng = random.Random()
for _ in range(2000):
    first = rng.randrange(20000, 32000 - count)
    held = []
    try:
        for port in range(first, first + count):
            for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
                s = socket.socket(socket.AF_INET, kind)
                held.append(s)
                s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        for s in held:
            s.close()
    print(first)
    sys.exit(0)
sys.exit("free_port: no free block of %d ports" % count)
