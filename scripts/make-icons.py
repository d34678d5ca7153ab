#!/usr/bin/env python3
"""Draws the interface pictures: an icon for every item of the catalogue, the HUD's marks
and the island's minimap.

Writes, under the data folder (default: data/ beside this script's folder):
  Textures/Icons/<Item>.png   96 x 96 item icons (one per template in templates/items)
  Textures/Hud/*.png          ring, dot, clock, scope and the damage vignette
  Textures/Minimap/island.png the island's ground colours, the middle 1000 m of the terrain
                              (the level preset's MinimapSize), north up

Every shape is a polygon filled at four times the size and scaled down, so edges are smooth.
The game only reads the output (committed); run this again after changing it:
  scripts/make-icons.py [--data DIR]
Deterministic: a run without changes reproduces the files.
"""

import argparse
import math
import os
import struct
import zlib

SS = 4  # supersampling


# ---------------------------------------------------------------------------
# PNG in and out
# ---------------------------------------------------------------------------

def write_png(path, width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def read_png_rgb(path):
    """8-bit RGB or RGBA, or 16-bit grey PNG, no interlace: (width, height, bytes per pixel, rows of bytes)."""
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = {0: 1, 2: 3, 6: 4}[ctype] * depth // 8
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


# ---------------------------------------------------------------------------
# A small polygon painter
# ---------------------------------------------------------------------------

class Canvas:
    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.n * self.n)]

    def poly(self, points, colour, alpha=1.0):
        pts = [(x * SS, y * SS) for x, y in points]
        r, g, b = colour[:3]
        a = (colour[3] if len(colour) > 3 else 1.0) * alpha
        ys = [p[1] for p in pts]
        y0, y1 = max(0, int(math.floor(min(ys)))), min(self.n - 1, int(math.ceil(max(ys))))
        count = len(pts)
        for y in range(y0, y1 + 1):
            cy = y + 0.5
            xs = []
            for i in range(count):
                ax, ay = pts[i]
                bx, by = pts[(i + 1) % count]
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                xa, xb = max(0, int(math.ceil(xs[i] - 0.5))), min(self.n - 1, int(math.floor(xs[i + 1] - 0.5)))
                row = y * self.n
                for x in range(xa, xb + 1):
                    p = self.px[row + x]
                    inv = 1.0 - a
                    p[0] = r * a + p[0] * inv
                    p[1] = g * a + p[1] * inv
                    p[2] = b * a + p[2] * inv
                    p[3] = a + p[3] * inv

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour, alpha)

    def rrect(self, x0, y0, x1, y1, radius, colour, alpha=1.0):
        radius = min(radius, (x1 - x0) / 2, (y1 - y0) / 2)
        pts = []
        for cx, cy, start in ((x1 - radius, y0 + radius, -90), (x1 - radius, y1 - radius, 0),
                              (x0 + radius, y1 - radius, 90), (x0 + radius, y0 + radius, 180)):
            for k in range(7):
                t = math.radians(start + k * 15)
                pts.append((cx + radius * math.cos(t), cy + radius * math.sin(t)))
        self.poly(pts, colour, alpha)

    def ellipse(self, cx, cy, rx, ry, colour, alpha=1.0, segments=40):
        self.poly([(cx + rx * math.cos(2 * math.pi * k / segments), cy + ry * math.sin(2 * math.pi * k / segments))
                   for k in range(segments)], colour, alpha)

    def circle(self, cx, cy, r, colour, alpha=1.0):
        self.ellipse(cx, cy, r, r, colour, alpha)

    def ring(self, cx, cy, r, width, colour, segments=72):
        outer = [(cx + r * math.cos(2 * math.pi * k / segments), cy + r * math.sin(2 * math.pi * k / segments))
                 for k in range(segments + 1)]
        inner = [(cx + (r - width) * math.cos(2 * math.pi * k / segments),
                  cy + (r - width) * math.sin(2 * math.pi * k / segments)) for k in range(segments, -1, -1)]
        self.poly(outer + inner, colour)

    def line(self, x0, y0, x1, y1, width, colour, alpha=1.0):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour, alpha)

    def pixels(self):
        out = bytearray(self.size * self.size * 4)
        inv = 1.0 / (SS * SS)
        for y in range(self.size):
            for x in range(self.size):
                r = g = b = a = 0.0
                for sy in range(SS):
                    row = (y * SS + sy) * self.n + x * SS
                    for sx in range(SS):
                        p = self.px[row + sx]
                        r += p[0] * p[3]
                        g += p[1] * p[3]
                        b += p[2] * p[3]
                        a += p[3]
                i = (y * self.size + x) * 4
                if a > 0:
                    out[i] = min(255, int(r / a * 255 + 0.5))
                    out[i + 1] = min(255, int(g / a * 255 + 0.5))
                    out[i + 2] = min(255, int(b / a * 255 + 0.5))
                out[i + 3] = min(255, int(a * inv * 255 + 0.5))
        return out


def hexc(value):
    value = value.lstrip("#")
    return tuple(int(value[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def shade(colour, k):
    return tuple(max(0.0, min(1.0, c * k)) for c in colour[:3])


# ---------------------------------------------------------------------------
# Item icons (96 x 96; drawn with a soft shadow first, then the shape)
# ---------------------------------------------------------------------------

GUN = hexc("#3a3f47")
GUN_LIGHT = hexc("#5b626d")
WOOD = hexc("#8a5a32")
WOOD_LIGHT = hexc("#b07a45")
STEEL = hexc("#c9cfd6")
BRASS = hexc("#d8a93a")
OLIVE = hexc("#6f7b3f")
KHAKI = hexc("#8f8a5a")
RED = hexc("#d23b32")
WHITE = hexc("#f4f5f6")
BLACK = hexc("#1c1f24")


def pips(c, count):
    # The level of armour: gold pips in the lower right corner.
    for i in range(count):
        c.circle(84 - i * 11, 85, 4.2, hexc("#f0c200"))


def pistol(c):
    c.rrect(16, 30, 74, 43, 3, GUN_LIGHT)          # slide
    c.rect(74, 33, 80, 40, GUN)                     # muzzle
    c.poly([(22, 42), (42, 42), (44, 48), (38, 74), (24, 74), (26, 50)], GUN)  # grip
    c.ring(47, 50, 7, 2.2, GUN)                     # trigger guard
    c.rect(20, 34, 68, 36, shade(GUN_LIGHT, 1.3))   # highlight


def smg(c):
    c.rect(10, 36, 20, 44, GUN)                     # stock stub
    c.rrect(18, 32, 70, 46, 3, GUN_LIGHT)           # body
    c.rect(70, 37, 86, 42, GUN)                     # barrel
    c.rect(44, 45, 52, 76, GUN)                     # straight magazine
    c.poly([(28, 45), (38, 45), (36, 64), (27, 64)], GUN)  # grip
    c.rect(26, 29, 40, 32, GUN)                     # sight


def rifle(c):
    c.poly([(4, 40), (24, 36), (24, 50), (6, 56)], WOOD)   # stock
    c.rrect(22, 35, 64, 47, 2, GUN_LIGHT)                # receiver
    c.rect(64, 38, 80, 44, WOOD_LIGHT)                   # handguard
    c.rect(80, 39.5, 93, 42.5, GUN)                      # barrel
    c.poly([(44, 46), (53, 46), (58, 66), (49, 68)], GUN)  # curved magazine
    c.poly([(30, 46), (38, 46), (35, 62), (28, 61)], GUN)  # grip
    c.rect(36, 30, 52, 35, GUN)                          # carry sight


def shotgun(c):
    c.poly([(3, 42), (26, 38), (26, 50), (5, 58)], WOOD)   # stock
    c.rrect(24, 37, 50, 47, 2, GUN_LIGHT)                # receiver
    c.rect(50, 38, 93, 42, GUN)                          # barrel
    c.rect(50, 43, 86, 46, GUN)                          # magazine tube
    c.rrect(58, 41, 78, 49, 3, WOOD_LIGHT)               # pump
    c.poly([(30, 46), (37, 46), (34, 58), (28, 57)], WOOD)


def sniper(c):
    c.poly([(2, 44), (26, 40), (26, 52), (4, 58)], OLIVE)  # stock
    c.rrect(24, 40, 58, 50, 2, GUN_LIGHT)
    c.rect(58, 43, 94, 46, GUN)                          # long barrel
    c.rrect(30, 28, 58, 36, 3, BLACK)                    # scope
    c.circle(30, 32, 5, BLACK)
    c.circle(58, 32, 4.5, BLACK)
    c.circle(30, 32, 2.5, hexc("#5fa8d8"))
    c.rect(38, 36, 42, 40, BLACK)
    c.rect(48, 36, 52, 40, BLACK)
    c.poly([(32, 49), (38, 49), (36, 60), (30, 59)], GUN)
    c.line(80, 46, 74, 62, 2, GUN)                       # bipod
    c.line(82, 46, 88, 62, 2, GUN)


def knife(c):
    c.poly([(16, 70), (52, 34), (84, 14), (64, 46), (26, 80)], STEEL)   # blade
    c.line(24, 72, 70, 28, 1.5, shade(STEEL, 0.75))
    c.line(8, 92, 24, 74, 11, BLACK)                                     # handle
    c.line(16, 68, 30, 82, 4, GUN_LIGHT)                                 # guard


def axe(c):
    c.line(22, 90, 62, 12, 8, WOOD)                                      # handle
    c.poly([(50, 14), (80, 8), (90, 30), (70, 40), (58, 30)], STEEL)     # head
    c.poly([(80, 8), (90, 30), (86, 31), (77, 10)], shade(STEEL, 1.15))  # edge


def grenade(c):
    c.ellipse(48, 56, 22, 26, OLIVE)
    for y in (46, 58, 70):
        c.rect(27, y, 69, y + 2, shade(OLIVE, 0.7))
    c.rect(40, 24, 56, 32, GUN)                   # fuse
    c.poly([(52, 24), (72, 30), (70, 36), (54, 30)], STEEL)  # lever
    c.ring(36, 22, 7, 2.5, STEEL)                 # pin ring


def ammo_box(c, colour, bullet, count, long_bullet, shell=False):
    # Rounds standing behind an ammunition box in the calibre's colour.
    width = 60 / count
    for i in range(count):
        x = 22 + i * width + width / 2
        if shell:
            c.rect(x - 5.5, 20, x + 5.5, 44, RED)
            c.rect(x - 5.5, 40, x + 5.5, 48, BRASS)
        else:
            top = 14 if long_bullet else 26
            c.rect(x - 3.5, top + 8, x + 3.5, 48, BRASS)
            c.poly([(x - 3.5, top + 8), (x, top), (x + 3.5, top + 8)], bullet)
    c.rrect(14, 44, 82, 82, 4, colour)
    c.rect(14, 54, 82, 62, shade(colour, 0.65))
    c.rect(22, 68, 74, 72, shade(colour, 1.35))


def bandage(c):
    c.ellipse(42, 52, 24, 24, hexc("#efe6d2"))
    c.ellipse(42, 52, 9, 9, hexc("#cbbf9f"))
    c.poly([(60, 40), (90, 52), (86, 64), (58, 58)], hexc("#efe6d2"))
    c.ring(42, 52, 24, 1.5, hexc("#cbbf9f"))


def medkit(c):
    c.rrect(36, 20, 60, 30, 3, hexc("#9c2a24"))        # handle
    c.rrect(12, 28, 84, 80, 7, RED)
    c.rect(42, 38, 54, 72, WHITE)
    c.rect(31, 49, 65, 61, WHITE)


def pills(c):
    c.rrect(28, 22, 68, 32, 2, WHITE)                  # cap
    c.rrect(30, 32, 66, 82, 5, hexc("#e88a1a"))
    c.rect(30, 46, 66, 66, WHITE)
    c.rect(44, 50, 52, 62, RED)
    c.rect(42, 52, 54, 60, RED)
    c.ellipse(78, 76, 8, 5, WHITE)


def canned_food(c):
    c.ellipse(48, 24, 24, 7, shade(STEEL, 1.05))
    c.rect(24, 24, 72, 76, STEEL)
    c.ellipse(48, 76, 24, 7, STEEL)
    c.rect(24, 36, 72, 64, hexc("#c0392b"))
    c.ellipse(48, 50, 10, 8, hexc("#f1c40f"))
    c.ellipse(48, 24, 19, 4.5, shade(STEEL, 0.8))


def water_bottle(c):
    c.rect(40, 10, 56, 18, hexc("#2f6fb0"))            # cap
    c.poly([(40, 18), (56, 18), (66, 32), (66, 86), (30, 86), (30, 32)], hexc("#8fd0f5"))
    c.rect(30, 46, 66, 64, hexc("#2f8fd8"))
    c.rect(35, 34, 39, 80, hexc("#d8f0ff"), 0.6)


def helmet(c, level):
    colour = OLIVE if level == 1 else hexc("#4b5563")
    c.poly([(14, 66)] + [(48 + 34 * math.cos(math.radians(a)), 62 - 38 * math.sin(math.radians(a)))
                         for a in range(0, 181, 10)] + [(82, 66)], colour)
    c.rect(10, 62, 86, 70, shade(colour, 0.75))         # rim
    if level == 2:
        c.rrect(22, 44, 74, 58, 4, hexc("#1f2937"))     # visor
        c.rect(30, 30, 66, 33, shade(colour, 1.3))
    pips(c, level)


def vest(c, level):
    colour = KHAKI if level == 1 else hexc("#3f4a5a")
    c.poly([(22, 14), (36, 14), (42, 26), (54, 26), (60, 14), (74, 14), (80, 30), (80, 84), (16, 84), (16, 30)], colour)
    for x in (22, 40, 58):
        c.rrect(x, 52, x + 16, 72, 2, shade(colour, 0.72))
    c.rect(16, 40, 80, 44, shade(colour, 0.8))
    if level == 2:
        c.rect(16, 76, 80, 80, shade(colour, 1.4))
    pips(c, level)


def backpack(c, large):
    colour = hexc("#556b2f") if not large else hexc("#7a5230")
    top = 22 if not large else 10
    c.ring(48, top + 6, 9, 3, shade(colour, 0.7))       # strap loop
    c.rrect(20, top + 6, 76, 86, 10, colour)
    c.rrect(28, 50, 68, 78, 6, shade(colour, 0.75))     # pocket
    c.rect(28, 58, 68, 61, shade(colour, 1.25))
    if large:
        c.rrect(16, 30, 24, 80, 3, shade(colour, 0.8))  # side pockets
        c.rrect(72, 30, 80, 80, 3, shade(colour, 0.8))
        c.ellipse(48, 12, 22, 5, hexc("#5d6d7e"))       # bedroll


def wooden_wall(c):
    for i, x in enumerate(range(14, 82, 14)):
        c.rect(x, 14 + (i % 2) * 3, x + 12, 84, WOOD if i % 2 else WOOD_LIGHT)
    c.rect(12, 30, 84, 36, shade(WOOD, 0.7))
    c.rect(12, 64, 84, 70, shade(WOOD, 0.7))


def wooden_floor(c):
    for i in range(5):
        y = 28 + i * 10
        c.poly([(20 - i * 3, y), (76 + i * 3, y), (78 + i * 3, y + 8), (18 - i * 3, y + 8)], WOOD_LIGHT if i % 2 else WOOD)


def wooden_door(c):
    c.rect(24, 10, 72, 88, shade(WOOD, 0.8))
    c.rect(28, 14, 68, 88, WOOD_LIGHT)
    c.rect(33, 20, 63, 46, WOOD)
    c.rect(33, 54, 63, 82, WOOD)
    c.circle(62, 52, 3.5, BRASS)


def storage_box(c):
    c.rrect(12, 30, 84, 40, 3, shade(WOOD, 0.85))       # lid
    c.rect(14, 40, 82, 80, WOOD_LIGHT)
    c.rect(14, 40, 82, 44, shade(WOOD, 0.7))
    c.rect(22, 40, 28, 80, shade(WOOD, 0.7))
    c.rect(68, 40, 74, 80, shade(WOOD, 0.7))
    c.rrect(42, 38, 54, 52, 2, BRASS)


def fuel_can(c):
    c.poly([(22, 24), (60, 24), (74, 36), (74, 86), (22, 86)], RED)
    c.rect(62, 14, 72, 26, GUN)                          # spout
    c.rrect(28, 28, 52, 38, 3, shade(RED, 0.7))          # handle
    c.line(28, 50, 68, 80, 4, shade(RED, 0.75))
    c.line(68, 50, 28, 80, 4, shade(RED, 0.75))


def wood_logs(c):
    for cx, cy in ((30, 62), (64, 62), (47, 36)):
        c.circle(cx, cy, 17, WOOD)
        c.circle(cx, cy, 13, hexc("#d9b07a"))
        c.ring(cx, cy, 8, 1.5, WOOD)
        c.circle(cx, cy, 2, WOOD)


def stone(c):
    c.poly([(14, 70), (22, 40), (44, 24), (70, 28), (84, 52), (78, 76), (40, 82)], hexc("#8d939b"))
    c.poly([(22, 40), (44, 24), (56, 34), (36, 50)], hexc("#aab0b8"))
    c.poly([(56, 34), (70, 28), (84, 52), (64, 54)], hexc("#767c85"))


def meat(c, cooked):
    colour = hexc("#c0392b") if not cooked else hexc("#7b4a2a")
    c.line(62, 40, 84, 18, 7, hexc("#efe6d2"))           # bone
    c.circle(86, 16, 5, hexc("#efe6d2"))
    c.ellipse(44, 54, 32, 24, colour)
    c.ellipse(40, 52, 22, 15, shade(colour, 1.15) if not cooked else shade(colour, 0.85))
    if cooked:
        for k in range(3):
            c.line(24 + k * 12, 66, 40 + k * 12, 38, 3, hexc("#3b2414"))
    else:
        c.ellipse(40, 52, 8, 5, hexc("#f3d1c8"))


ICONS = {
    "Pistol": pistol, "SMG": smg, "AssaultRifle": rifle, "Shotgun": shotgun, "SniperRifle": sniper,
    "Knife": knife, "Axe": axe, "FragGrenade": grenade,
    "9mmAmmo": lambda c: ammo_box(c, hexc("#d4a017"), BRASS, 5, False),
    "556mmAmmo": lambda c: ammo_box(c, hexc("#3f8f3a"), hexc("#b87333"), 4, True),
    "762mmAmmo": lambda c: ammo_box(c, hexc("#b03a2e"), hexc("#b87333"), 3, True),
    "12GaugeShells": lambda c: ammo_box(c, hexc("#2c3e50"), RED, 3, False, shell=True),
    "Bandage": bandage, "Medkit": medkit, "Painkillers": pills, "CannedFood": canned_food,
    "WaterBottle": water_bottle,
    "HelmetLv1": lambda c: helmet(c, 1), "HelmetLv2": lambda c: helmet(c, 2),
    "VestLv1": lambda c: vest(c, 1), "VestLv2": lambda c: vest(c, 2),
    "SmallBackpack": lambda c: backpack(c, False), "LargeBackpack": lambda c: backpack(c, True),
    "WoodenWall": wooden_wall, "WoodenFloor": wooden_floor, "WoodenDoor": wooden_door, "StorageBox": storage_box,
    "FuelCan": fuel_can, "Wood": wood_logs, "Stone": stone,
    "RawMeat": lambda c: meat(c, False), "CookedMeat": lambda c: meat(c, True),
}


def draw_icon(draw):
    shadow = Canvas(96)
    draw(Offset(shadow, 2.0, 2.5, (0, 0, 0), 0.45))
    main = Canvas(96)
    draw(main)
    # Shadow under the shape.
    out = shadow.pixels()
    top = main.pixels()
    for i in range(0, len(out), 4):
        ta = top[i + 3] / 255.0
        ba = out[i + 3] / 255.0
        a = ta + ba * (1 - ta)
        if a <= 0:
            continue
        for k in range(3):
            out[i + k] = int((top[i + k] * ta + out[i + k] * ba * (1 - ta)) / a + 0.5)
        out[i + 3] = int(a * 255 + 0.5)
    return out


class Offset:
    """A canvas proxy that draws every shape moved by (dx, dy) in one flat colour."""

    def __init__(self, canvas, dx, dy, colour, alpha):
        self.c, self.dx, self.dy, self.colour, self.alpha = canvas, dx, dy, colour, alpha

    def _p(self, pts):
        return [(x + self.dx, y + self.dy) for x, y in pts]

    def poly(self, points, colour, alpha=1.0):
        self.c.poly(self._p(points), self.colour, self.alpha)

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        self.c.rect(x0 + self.dx, y0 + self.dy, x1 + self.dx, y1 + self.dy, self.colour, self.alpha)

    def rrect(self, x0, y0, x1, y1, r, colour, alpha=1.0):
        self.c.rrect(x0 + self.dx, y0 + self.dy, x1 + self.dx, y1 + self.dy, r, self.colour, self.alpha)

    def ellipse(self, cx, cy, rx, ry, colour, alpha=1.0, segments=40):
        self.c.ellipse(cx + self.dx, cy + self.dy, rx, ry, self.colour, self.alpha, segments)

    def circle(self, cx, cy, r, colour, alpha=1.0):
        self.c.circle(cx + self.dx, cy + self.dy, r, self.colour, self.alpha)

    def ring(self, cx, cy, r, width, colour, segments=72):
        self.c.ring(cx + self.dx, cy + self.dy, r, width, (*self.colour, self.alpha), segments)

    def line(self, x0, y0, x1, y1, width, colour, alpha=1.0):
        self.c.line(x0 + self.dx, y0 + self.dy, x1 + self.dx, y1 + self.dy, width, self.colour, self.alpha)


# ---------------------------------------------------------------------------
# HUD marks
# ---------------------------------------------------------------------------

def hud_pictures(out):
    c = Canvas(256)
    c.ring(128, 128, 126, 6, (1, 1, 1))
    write_png(os.path.join(out, "Hud", "Ring.png"), 256, 256, c.pixels())

    c = Canvas(64)
    c.circle(32, 32, 30, (1, 1, 1))
    write_png(os.path.join(out, "Hud", "Dot.png"), 64, 64, c.pixels())

    c = Canvas(32)
    c.ring(16, 16, 14, 3, (1, 1, 1))
    c.line(16, 16, 16, 7, 3, (1, 1, 1))
    c.line(16, 16, 22, 19, 3, (1, 1, 1))
    write_png(os.path.join(out, "Hud", "Clock.png"), 32, 32, c.pixels())

    # The scope: black around a clear lens, thin cross hairs with thicker outer posts.
    size = 256
    c = Canvas(size)
    r = size * 0.47
    ring = [(128 + r * math.cos(2 * math.pi * k / 96), 128 + r * math.sin(2 * math.pi * k / 96)) for k in range(97)]
    c.poly([(0, 0), (size, 0), (size, size), (0, size), (0, 0)] + ring[::-1], (0, 0, 0))
    c.ring(128, 128, r + 1, 3, (0.08, 0.08, 0.08))
    c.rect(127.4, 8, 128.6, 248, (0, 0, 0))
    c.rect(8, 127.4, 248, 128.6, (0, 0, 0))
    for a, b in ((8, 96), (160, 248)):
        c.rect(126, a, 130, b, (0, 0, 0))
        c.rect(a, 126, b, 130, (0, 0, 0))
    for k in (-3, -2, -1, 1, 2, 3):
        c.circle(128 + k * 10, 128, 1.3, (0, 0, 0))
        c.circle(128, 128 + k * 10, 1.3, (0, 0, 0))
    write_png(os.path.join(out, "Hud", "Scope.png"), size, size, c.pixels())

    # The damage vignette: white (tinted by the HUD), clear in the middle, dense at the edges.
    w, h = 320, 180
    px = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            dx, dy = (x + 0.5) / w * 2 - 1, (y + 0.5) / h * 2 - 1
            d = math.sqrt(dx * dx * 0.8 + dy * dy)
            a = max(0.0, min(1.0, (d - 0.55) / 0.6)) ** 1.6
            i = (y * w + x) * 4
            px[i:i + 4] = bytes((255, 255, 255, int(a * 255 + 0.5)))
    write_png(os.path.join(out, "Hud", "Vignette.png"), w, h, px)


# ---------------------------------------------------------------------------
# The island's minimap
# ---------------------------------------------------------------------------

def island_minimap(data, out, terrain_size=1200.0, map_size=1000.0, side=512, terrain_y=-12.0, terrain_height=110.0):
    width, height, channels, rows = read_png_rgb(os.path.join(data, "Terrain", "IslandColour.png"))
    hw, hh, _, heights = read_png_rgb(os.path.join(data, "Terrain", "IslandHeight.png"))
    sea = (0.0 - terrain_y) / terrain_height * 65535
    # The colour map's top row is north (+Z), like the picture.
    span = width * map_size / terrain_size
    start = (width - span) / 2
    px = bytearray(side * side * 4)
    for y in range(side):
        sy = min(height - 1, int(start + (y + 0.5) / side * span))
        row = rows[sy]
        for x in range(side):
            sx = min(width - 1, int(start + (x + 0.5) / side * span))
            i = (y * side + x) * 4
            r, g, b = row[sx * channels:sx * channels + 3]
            hx = min(hw - 1, int(sx * hw / width))
            hy = min(hh - 1, int(sy * hh / height))
            level = heights[hy][hx * 2] * 256 + heights[hy][hx * 2 + 1]
            if level < sea:
                # Under the sea: water, darker with depth.
                depth = min(1.0, (sea - level) / (sea * 0.6))
                px[i:i + 4] = bytes((int(38 - 16 * depth), int(92 - 30 * depth), int(140 - 30 * depth), 255))
            else:
                # A little darker and cooler, so the marks on it read.
                px[i:i + 4] = bytes((int(r * 0.82), int(g * 0.86), int(b * 0.9), 255))
    # A faint grid of 100 m squares.
    step = side / (map_size / 100.0)
    for k in range(1, int(map_size / 100.0)):
        p = int(k * step)
        for t in range(side):
            for (x, y) in ((p, t), (t, p)):
                i = (y * side + x) * 4
                px[i] = int(px[i] * 0.8 + 255 * 0.2)
                px[i + 1] = int(px[i + 1] * 0.8 + 255 * 0.2)
                px[i + 2] = int(px[i + 2] * 0.8 + 255 * 0.2)
    write_png(os.path.join(out, "Minimap", "island.png"), side, side, px)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default=os.path.join(here, "..", "data"))
    args = parser.parse_args()
    out = os.path.join(args.data, "Textures")
    items = sorted(f[:-5] for f in os.listdir(os.path.join(args.data, "templates", "items"))
                   if f.endswith(".json") and f != "ItemCatalogue.json")
    missing = [name for name in items if name not in ICONS]
    if missing:
        raise SystemExit("no icon drawing for: " + ", ".join(missing))
    for name in items:
        write_png(os.path.join(out, "Icons", name + ".png"), 96, 96, draw_icon(ICONS[name]))
    hud_pictures(out)
    island_minimap(args.data, out)


if __name__ == "__main__":
    main()
