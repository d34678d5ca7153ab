#!/usr/bin/env python3
"""Writes seed inputs for the session fuzz targets: one or more valid messages of every type."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def zigzag(n):
    return varint((n << 1) ^ (n >> 31))


def string(s):
    b = s.encode()
    return varint(len(b)) + b


def vec3(x, y, z):
    return struct.pack("<fff", x, y, z)


def quat(x, y, z, w):
    return struct.pack("<ffff", x, y, z, w)


def crate_state(health=100, label="box"):
    return zigzag(health) + string(label) + vec3(1, 2, 3) + bytes([2]) + varint(2) + zigzag(5) + zigzag(6)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Client -> server (type bytes 32 and up).
write("fuzz_session_server", "ready", bytes([32]) + varint(0))
write("fuzz_session_server", "add_player", bytes([33]))
write("fuzz_session_server", "command", bytes([34]) + varint(1) + bytes([0]) + varint(0) + zigzag(10) + string("me") + vec3(0, 1, 0))
write("fuzz_session_server", "custom", bytes([35]) + struct.pack("<H", 7) + string("hello"))

# Server -> client.
spawn = bytes([2]) + varint(1) + varint(0) + string("fuzz/Crate") + bytes([1]) + vec3(0, 0, 0) + quat(0, 0, 0, 1) + bytes([1]) + crate_state()
write("fuzz_session_client", "scene_change", bytes([1]) + string("") + varint(0))
write("fuzz_session_client", "spawn", spawn)
write("fuzz_session_client", "delta", bytes([4]) + varint(1) + bytes([0]) + varint(0x03) + zigzag(50) + string("hit"))
write("fuzz_session_client", "rpc", bytes([5]) + varint(1) + bytes([0]) + varint(1) + quat(0, 0, 0, 1) + struct.pack("<f", 2.5) + bytes([1]))
write("fuzz_session_client", "local_player", bytes([6]) + varint(1))
write("fuzz_session_client", "authority", bytes([7]) + varint(1) + bytes([1]))
write("fuzz_session_client", "unspawn", bytes([3]) + varint(1))
write("fuzz_session_client", "custom", bytes([8]) + struct.pack("<H", 48))
