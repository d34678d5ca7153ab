#!/usr/bin/env python3
"""Writes the seed corpora of the network fuzz targets into fuzz/corpus/<target>/.

fuzz_net_reader: one seed per read kind (an op byte, then a valid value of that kind), a
message mixing them all, and a framed batch. fuzz_enet_screen: ENet datagrams of every
command, well-formed, plus the bad fragment shapes the screen refuses.
Run from anywhere: python3 fuzz/make-corpus.py
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def zigzag(n, bits):
    return ((n << 1) ^ (n >> (bits - 1))) & ((1 << bits) - 1)


def f32(x):
    return struct.pack("<f", x)


def op(kind, high=0):
    return bytes([(high << 4) | kind])


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def reader_seeds():
    text = "héllo 世界".encode()
    seeds = {
        "u8": op(0) + b"\x7f",
        "u16": op(1) + struct.pack("<H", 0xBEEF),
        "u32": op(2) + struct.pack("<I", 0xDEADBEEF),
        "bool": op(3) + b"\x01",
        "varu32": op(4) + varint(0xFFFFFFFF),
        "varu64": op(5) + varint(2**64 - 1),
        "vari32": op(6) + varint(zigzag(-123456, 32)),
        "vari64": op(7) + varint(zigzag(-(2**40), 64)),
        "float": op(8) + f32(-1.5),
        "vector3": op(9) + f32(1) + f32(-2) + f32(3.5),
        "quaternion": op(10) + f32(0) + f32(0.7071) + f32(0) + f32(0.7071),
        "string": op(11, 1) + varint(len(text)) + text,
        "stringview": op(12, 2) + varint(5) + b"Bravo",
        "blob": op(13, 1) + varint(4) + b"\x00\x01\x02\x03",
        "fixed": op(14, 4) + b"abcd",
        "networkid": op(15) + varint(4242),
    }
    for name, data in seeds.items():
        write("fuzz_net_reader", name, data)
    write("fuzz_net_reader", "all-kinds", b"".join(seeds.values()))
    batch = b"".join(varint(len(m)) + m for m in (b"\x01", b"spawn", bytes(200)))
    write("fuzz_net_reader", "batch", batch)


def enet_header(peer=0, sent_time=True):
    return struct.pack(">H", peer | (0x8000 if sent_time else 0)) + (struct.pack(">H", 1234) if sent_time else b"")


def command(number, channel=0, seq=1):
    return struct.pack(">BBH", number | 0x80, channel, seq)


def fragment(length, count, number, total, offset, cmd=8):
    return command(cmd) + struct.pack(">HHIIII", 1, length, count, number, total, offset) + b"\xbb" * length


def screen_seeds():
    connect = command(2, 0xFF) + struct.pack(">HBBIIIIIIIIII", 0, 0xFF, 0xFF, 1400, 65536, 2, 0, 0, 5000, 2, 2,
                                             0x11223344, 0xCAFEF00D)
    verify = command(3, 0xFF) + struct.pack(">HBBIIIIIIIII", 1, 0, 0, 1400, 65536, 2, 0, 0, 5000, 2, 2, 0x11223344)
    seeds = {
        "connect": enet_header(0xFFF) + connect,
        "verify-connect": enet_header(0) + verify,
        "ack": enet_header(0) + command(1) + struct.pack(">HH", 1, 1234),
        "disconnect": enet_header(0) + command(4) + struct.pack(">I", 1),
        "ping": enet_header(0, False) + command(5),
        "reliable": enet_header(0) + command(6) + struct.pack(">H", 5) + b"\x04ping",
        "unreliable": enet_header(0) + command(7, 1) + struct.pack(">HH", 1, 3) + b"\x02hi",
        "unsequenced": enet_header(0) + command(9, 1) + struct.pack(">HH", 1, 2) + b"\x01x",
        "bandwidth": enet_header(0) + command(10) + struct.pack(">II", 0, 0),
        "throttle": enet_header(0) + command(11) + struct.pack(">III", 5000, 2, 2),
        "fragment": enet_header(0) + fragment(100, 3, 1, 300, 100),
        "unreliable-fragment": enet_header(0) + fragment(50, 2, 0, 100, 0, cmd=12),
        "several": enet_header(0) + command(1) + struct.pack(">HH", 1, 1) + command(5) +
                   command(6) + struct.pack(">H", 2) + b"\x01z",
        "bad-fragment-length-0": enet_header(0) + fragment(0, 2, 0, 100, 0),
        "bad-fragment-total-below-count": enet_header(0) + fragment(1, 50, 0, 10, 0),
        "bad-fragment-past-total": enet_header(0) + fragment(10, 2, 1, 100, 95),
        "truncated": enet_header(0) + command(6)[:3],
    }
    for name, data in seeds.items():
        write("fuzz_enet_screen", name, data)


if __name__ == "__main__":
    reader_seeds()
    screen_seeds()
