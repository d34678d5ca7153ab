#!/usr/bin/env python3
"""Generates the levels' data: the island (battle royale) and the arena (team death match).

Writes, under the data folder (default: data/ beside this script's folder):
  Terrain/IslandHeight.png     16-bit grey height field, 513 x 513, north (+Z) up
  Terrain/IslandColour.png     ground colours (grass, sand, rock, fields, roads, village squares)
  Terrain/GroundDetail.png     a tiling grey grain multiplied into the ground close up
  templates/buildings/*.json   enterable buildings: floors, walls with doorways, roofs
  templates/nature/*.json      tree and rock prototypes (terrain tree instances)
  templates/arena/*.json       the arena's cover pieces
  scenes/island.json           terrain, sea, villages, trees, rocks, spawn points, loot spots
  scenes/arena.json            a walled arena with two team bases

The game only reads the output (committed); run this again after changing it:
  scripts/make-levels.py [--data DIR]
Everything is deterministic (fixed seeds), so a run without changes reproduces the files.
"""

import argparse
import json
import math
import os
import random
import struct
import zlib

# ---------------------------------------------------------------------------
# Output helpers
# ---------------------------------------------------------------------------


def write_png(path, width, height, rows, colour_type, bit_depth):
    """rows: list of bytes objects, one per row (top first), already in PNG sample layout."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def r2(v):
    """Rounds for the data files: centimetres are plenty."""
    return round(float(v), 2)


def vec(*values):
    return [r2(v) for v in values]


def format_json(value, indent=0, width=110):
    """JSON with small containers on one line and big ones expanded, for readable diffs."""
    flat = json.dumps(value, ensure_ascii=False, separators=(", ", ": "))
    if len(flat) + indent <= width or not isinstance(value, (dict, list)) or not value:
        return flat
    pad = " " * (indent + 2)
    if isinstance(value, list):
        items = [pad + format_json(v, indent + 2, width) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"
    items = [pad + json.dumps(k) + ": " + format_json(v, indent + 2, width) for k, v in value.items()]
    return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(format_json(value) + "\n")


def mesh(kind, size, colour, **extra):
    component = {"type": "MeshRenderer", "Mesh": kind, "Size": vec(*size), "Colour": vec(*colour)}
    component.update(extra)
    return component


def part(name, position, kind, size, colour, rotation=None):
    obj = {"name": name, "position": vec(*position)}
    if rotation:
        obj["rotation"] = vec(*rotation)
    obj["components"] = [mesh(kind, size, colour)]
    # Solid pieces collide as boxes of the same size (walls, floors, posts, cover).
    if kind in ("Box", "Cylinder"):
        obj["components"].append({"type": "BoxCollider", "size": vec(*size)})
    return obj


# ---------------------------------------------------------------------------
# Noise
# ---------------------------------------------------------------------------


class ValueNoise:
    """Smooth value noise on a hashed lattice, with fractal sums."""

    def __init__(self, seed):
        rng = random.Random(seed)
        self.values = [rng.random() for _ in range(1024)]
        self.perm = list(range(1024))
        rng.shuffle(self.perm)

    def lattice(self, ix, iz, period=0):
        if period:
            ix, iz = ix % period, iz % period
        return self.values[self.perm[(ix * 7919 + self.perm[iz & 1023]) & 1023]]

    def noise(self, x, z, period=0):
        """period > 0: the lattice repeats every `period` cells, so the noise tiles."""
        ix, iz = math.floor(x), math.floor(z)
        fx, fz = x - ix, z - iz
        sx, sz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
        a, b = self.lattice(ix, iz, period), self.lattice(ix + 1, iz, period)
        c, d = self.lattice(ix, iz + 1, period), self.lattice(ix + 1, iz + 1, period)
        return (a + (b - a) * sx) * (1 - sz) + (c + (d - c) * sx) * sz

    def fbm(self, x, z, octaves=4):
        total, amplitude, norm = 0.0, 1.0, 0.0
        for _ in range(octaves):
            total += self.noise(x, z) * amplitude
            norm += amplitude
            amplitude *= 0.5
            x, z = x * 2.03 + 17.1, z * 2.03 + 3.7
        return total / norm


def smoothstep(edge0, edge1, x):
    if edge0 == edge1:
        return 0.0 if x < edge0 else 1.0
    t = min(max((x - edge0) / (edge1 - edge0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def lerp(a, b, t):
    return a + (b - a) * t


# ---------------------------------------------------------------------------
# Buildings (templates): the origin is the middle of the floor at ground level, the front
# (with the main doorway) faces -Z. Floors reach below ground to cover uneven terrain.
# ---------------------------------------------------------------------------

WALL = 0.3
FLOOR_TOP = 0.15


def wall(name, centre, length, height, axis, openings, colour, bottom=FLOOR_TOP):
    """A straight wall split around its openings (doorways, windows).

    axis "x": runs along X at z = centre.z; axis "z": runs along Z at x = centre.x.
    openings: (offset along the wall from its middle, width, sill height, top height).
    """
    parts = []
    cuts = sorted(openings, key=lambda o: o[0])
    edges = [-length / 2]
    spans = []
    for offset, width, sill, top in cuts:
        spans.append((edges[-1], offset - width / 2, None))
        spans.append((offset - width / 2, offset + width / 2, (sill, top)))
        edges.append(offset + width / 2)
    spans.append((edges[-1], length / 2, None))
    for index, (start, end, hole) in enumerate(spans):
        span = end - start
        if span <= 0.01:
            continue
        middle = (start + end) / 2
        pieces = [(bottom, bottom + height)] if hole is None else [(bottom, bottom + hole[0]), (bottom + hole[1], bottom + height)]
        for low, high in pieces:
            if high - low <= 0.01:
                continue
            y = (low + high) / 2
            if axis == "x":
                position, size = (centre[0] + middle, y, centre[2]), (span, high - low, WALL)
            else:
                position, size = (centre[0], y, centre[2] + middle), (WALL, high - low, span)
            parts.append(part("%s%d" % (name, len(parts)), position, "Box", size, colour))
    return parts


def gable_roof(width, depth, base, rise, colour, overhang=0.4):
    """Two wedges back to back, ridge along X."""
    half = depth / 2 + overhang
    size = (width + 2 * overhang, rise, half)
    y = base + rise / 2
    return [
        part("RoofFront", (0, y, -half / 2), "Wedge", size, colour),
        part("RoofBack", (0, y, half / 2), "Wedge", size, colour, rotation=(0, 180, 0)),
        # Inset a little, so its edges do not share a plane with the walls' faces.
        part("Ceiling", (0, base - 0.05, 0), "Box", (width - 0.04, 0.1, depth - 0.04), colour),
    ]


def house(name, width, depth, height, wall_colour, roof_colour, floor_colour, rear_door=False):
    children = [part("Floor", (0, FLOOR_TOP - 0.4, 0), "Box", (width, 0.8, depth), floor_colour)]
    door = (0.0, 1.2, 0.0, 2.2)
    window = lambda offset: (offset, 1.0, 1.0, 2.1)
    children += wall("Front", (0, 0, -depth / 2 + WALL / 2), width, height, "x", [door, window(width / 4 + 0.3)], wall_colour)
    back_openings = [window(-width / 4), window(width / 4)]
    if rear_door:
        back_openings = [(0.0, 1.2, 0.0, 2.2)]
    children += wall("Back", (0, 0, depth / 2 - WALL / 2), width, height, "x", back_openings, wall_colour)
    inner = depth - 2 * WALL
    children += wall("Left", (-width / 2 + WALL / 2, 0, 0), inner, height, "z", [window(0.0)], wall_colour)
    children += wall("Right", (width / 2 - WALL / 2, 0, 0), inner, height, "z", [window(0.0)], wall_colour)
    children += gable_roof(width, depth, FLOOR_TOP + height, min(depth * 0.35, 2.4), roof_colour)
    return {"name": name, "children": children}


def long_house():
    width, depth, height = 12.0, 7.0, 3.0
    obj = house("LongHouse", width, depth, height, (0.55, 0.38, 0.24), (0.30, 0.22, 0.18), (0.42, 0.34, 0.26), rear_door=True)
    # A partition with a doorway splits it into two rooms.
    obj["children"] += wall("Partition", (1.5, 0, 0), depth - 2 * WALL, height, "z", [(0.0, 1.1, 0.0, 2.2)], (0.60, 0.45, 0.30))
    return obj


def two_storey():
    """Two floors joined by a stair ramp; flat roof with a parapet."""
    width, depth, storey = 8.0, 8.0, 3.2
    concrete, trim, floor = (0.72, 0.72, 0.70), (0.55, 0.55, 0.55), (0.45, 0.45, 0.46)
    children = [part("Floor", (0, FLOOR_TOP - 0.4, 0), "Box", (width, 0.8, depth), floor)]
    door = (-1.5, 1.2, 0.0, 2.2)
    window = lambda offset: (offset, 1.0, 1.0, 2.1)
    inner = depth - 2 * WALL
    for level in range(2):
        bottom = FLOOR_TOP + level * storey
        front = [door, window(2.0)] if level == 0 else [window(-2.0), window(2.0)]
        children += wall("Front%d_" % level, (0, 0, -depth / 2 + WALL / 2), width, storey, "x", front, concrete, bottom)
        children += wall("Back%d_" % level, (0, 0, depth / 2 - WALL / 2), width, storey, "x", [window(-1.5), window(1.5)], concrete, bottom)
        children += wall("Left%d_" % level, (-width / 2 + WALL / 2, 0, 0), inner, storey, "z", [window(1.0)], concrete, bottom)
        children += wall("Right%d_" % level, (width / 2 - WALL / 2, 0, 0), inner, storey, "z", [window(-1.0)], concrete, bottom)
    # Upper floor with a stairwell along the right wall (x from 1.6 to the wall, the back 5 m).
    upper = FLOOR_TOP + storey
    well_x0, well_z0 = 1.6, -1.2
    inside = depth - 2 * WALL + 0.02  # the slabs meet the walls' inner faces, not their outer ones
    children.append(part("UpperFloorLeft", ((-width / 2 + WALL + well_x0) / 2, upper - 0.1, 0), "Box",
                         (well_x0 + width / 2 - WALL, 0.2, inside), trim))
    children.append(part("UpperFloorRightFront", ((well_x0 + width / 2 - WALL) / 2, upper - 0.1, (-depth / 2 + WALL + well_z0) / 2),
                         "Box", (width / 2 - WALL - well_x0, 0.2, well_z0 + depth / 2 - WALL), trim))
    # The ramp climbs towards +Z inside the stairwell.
    ramp_length = depth / 2 - WALL - well_z0
    children.append(part("Stairs", ((well_x0 + width / 2 - WALL) / 2, FLOOR_TOP + storey / 2, well_z0 + ramp_length / 2), "Wedge",
                         (width / 2 - WALL - well_x0, storey, ramp_length), trim))
    roof = FLOOR_TOP + 2 * storey
    children.append(part("Roof", (0, roof + 0.1, 0), "Box", (width + 0.2, 0.2, depth + 0.2), trim))
    for name, position, size in (("ParapetFront", (0, roof + 0.6, -depth / 2), (width + 0.2, 0.8, 0.2)),
                                 ("ParapetBack", (0, roof + 0.6, depth / 2), (width + 0.2, 0.8, 0.2)),
                                 ("ParapetLeft", (-width / 2, roof + 0.6, 0), (0.2, 0.8, depth)),
                                 ("ParapetRight", (width / 2, roof + 0.6, 0), (0.2, 0.8, depth))):
        children.append(part(name, position, "Box", size, concrete))
    return {"name": "TwoStorey", "children": children}


def shed():
    """A lean-to with an open front: cover and a loot spot."""
    wood, roof = (0.48, 0.36, 0.22), (0.35, 0.35, 0.38)
    width, depth, height = 4.0, 3.5, 2.6
    children = [part("Floor", (0, FLOOR_TOP - 0.4, 0), "Box", (width, 0.8, depth), (0.40, 0.36, 0.30))]
    children += wall("Back", (0, 0, depth / 2 - WALL / 2), width, height, "x", [], wood)
    children += wall("Left", (-width / 2 + WALL / 2, 0, 0), depth - WALL, height, "z", [], wood)
    children += wall("Right", (width / 2 - WALL / 2, 0, 0), depth - WALL, height, "z", [], wood)
    children.append(part("Roof", (0, FLOOR_TOP + height + 0.1, 0), "Box", (width + 0.5, 0.15, depth + 0.5), roof, rotation=(-6, 0, 0)))
    return {"name": "Shed", "children": children}


def building_templates():
    return {
        "buildings/House": house("House", 8.0, 6.0, 2.9, (0.86, 0.80, 0.68), (0.62, 0.22, 0.16), (0.45, 0.36, 0.28)),
        "buildings/HouseBlue": house("HouseBlue", 7.0, 6.0, 2.9, (0.62, 0.70, 0.80), (0.30, 0.30, 0.36), (0.45, 0.36, 0.28)),
        "buildings/LongHouse": long_house(),
        "buildings/TwoStorey": two_storey(),
        "buildings/Shed": shed(),
    }


# Footprint radius of each building, for spacing them.
FOOTPRINT = {"buildings/House": 6.0, "buildings/HouseBlue": 5.5, "buildings/LongHouse": 8.0, "buildings/TwoStorey": 6.5,
             "buildings/Shed": 3.5}


def nature_templates():
    bark, pine, leaf, birch, stone = (0.36, 0.25, 0.15), (0.14, 0.34, 0.16), (0.22, 0.45, 0.17), (0.85, 0.85, 0.80), (0.50, 0.50, 0.48)
    return {
        "nature/Pine": {"name": "Pine", "children": [
            part("Trunk", (0, 1.5, 0), "Cylinder", (0.45, 3.0, 0.45), bark),
            part("CrownLow", (0, 4.6, 0), "Cone", (3.6, 5.0, 3.6), pine),
            part("CrownHigh", (0, 7.2, 0), "Cone", (2.6, 4.0, 2.6), pine)]},
        "nature/Oak": {"name": "Oak", "children": [
            part("Trunk", (0, 1.8, 0), "Cylinder", (0.6, 3.6, 0.6), bark),
            part("Crown", (0, 5.2, 0), "Sphere", (5.2, 4.4, 5.2), leaf),
            part("CrownSide", (1.2, 6.2, 0.6), "Sphere", (3.4, 3.0, 3.4), leaf)]},
        "nature/Birch": {"name": "Birch", "children": [
            part("Trunk", (0, 2.5, 0), "Cylinder", (0.3, 5.0, 0.3), birch),
            part("Crown", (0, 6.0, 0), "Sphere", (2.8, 4.2, 2.8), (0.40, 0.58, 0.22))]},
        "nature/Bush": {"name": "Bush", "children": [
            part("Leaves", (0, 0.5, 0), "Sphere", (2.0, 1.4, 2.0), (0.20, 0.40, 0.15))]},
        "nature/Rock": {"name": "Rock", "children": [
            part("Stone", (0, 0.3, 0), "Sphere", (2.6, 1.6, 2.0), stone)]},
        "nature/Boulder": {"name": "Boulder", "children": [
            part("Stone", (0, 0.6, 0), "Box", (2.2, 1.8, 2.0), (0.46, 0.45, 0.43), rotation=(8, 25, 12)),
            part("Chip", (1.1, 0.3, 0.6), "Box", (1.0, 0.8, 1.1), (0.52, 0.51, 0.49), rotation=(-10, 40, 5))]},
    }


# Prototype templates with the capsule each instance collides as (radius 0: no collision).
TREE_PROTOTYPES = [("nature/Pine", 0.3, 7.0), ("nature/Oak", 0.35, 5.0), ("nature/Birch", 0.2, 6.0),
                   ("nature/Bush", 0.0, 1.2), ("nature/Rock", 1.0, 1.2), ("nature/Boulder", 1.1, 1.6)]
PINE, OAK, BIRCH, BUSH, ROCK, BOULDER = range(6)

# ---------------------------------------------------------------------------
# The island
# ---------------------------------------------------------------------------

SAMPLES = 513          # height field samples per side
COLOUR_SIDE = 1024     # colour map pixels per side
TERRAIN_SIZE = 1200.0  # metres per side; the island is about 1 km across
TERRAIN_ORIGIN = (-600.0, -12.0, -600.0)
TERRAIN_HEIGHT = 110.0  # metres from the lowest sea floor to white
SEA_LEVEL = 0.0

VILLAGES = [
    {"name": "Harbour", "centre": (-255.0, -135.0), "radius": 60.0},
    {"name": "Crossroads", "centre": (35.0, 15.0), "radius": 62.0},
    {"name": "Hillside", "centre": (215.0, 240.0), "radius": 55.0},
]

# Road centre lines (world x, z); width in metres.
ROADS = [
    [(-395.0, -190.0), (-300.0, -150.0), (-255.0, -135.0), (-170.0, -95.0), (-80.0, -40.0), (35.0, 15.0)],
    [(35.0, 15.0), (95.0, 80.0), (150.0, 160.0), (215.0, 240.0)],
    [(35.0, 15.0), (110.0, -60.0), (190.0, -150.0), (245.0, -265.0)],
    [(35.0, 15.0), (10.0, 120.0), (-60.0, 230.0)],
]
ROAD_WIDTH = 7.0

FIELD_CROPS = [  # stripe colours: ploughed, wheat, green crops
    ((0.44, 0.35, 0.24), (0.37, 0.29, 0.20)),
    ((0.74, 0.65, 0.36), (0.66, 0.57, 0.30)),
    ((0.36, 0.52, 0.19), (0.29, 0.43, 0.16)),
]

MOUNTAINS = [  # (x, z, height, radius)
    (-190.0, 205.0, 78.0, 165.0),
    (-60.0, 300.0, 30.0, 110.0),
    (225.0, -225.0, 42.0, 115.0),
    (330.0, 40.0, 18.0, 90.0),
]


class Island:
    def __init__(self, seed=7):
        self.noise = ValueNoise(seed)
        self.detail = ValueNoise(seed + 1)
        rng = random.Random(seed + 2)
        self.coast_waves = [(k, rng.uniform(0.04, 0.12) / (1 + 0.2 * k), rng.uniform(0, 2 * math.pi)) for k in range(2, 10)]
        for village in VILLAGES:
            x, z = village["centre"]
            village["height"] = max(self.natural(x, z), 3.5)
        self.heights = None
        self.fields = []

    def coast_radius(self, angle):
        r = 470.0
        for k, amplitude, phase in self.coast_waves:
            r *= 1 + amplitude * math.sin(k * angle + phase)
        return r

    def natural(self, x, z):
        """Height above sea level before villages and roads, metres."""
        d = math.hypot(x, z) / self.coast_radius(math.atan2(z, x))
        base = lerp(-11.0, 4.0, smoothstep(1.08, 0.86, d))
        inland = smoothstep(0.9, 0.55, d)
        hills = 40.0 * max(0.0, self.noise.fbm(x / 210.0, z / 210.0) - 0.40) * inland
        for mx, mz, height, radius in MOUNTAINS:
            q = math.hypot(x - mx, z - mz) / radius
            if q < 1.6:
                hills += height * math.exp(-2.2 * q * q) * inland * (0.8 + 0.4 * self.detail.fbm(x / 60.0, z / 60.0))
        ripples = 1.2 * (self.detail.fbm(x / 25.0, z / 25.0, 3) - 0.5) * smoothstep(0.97, 0.85, d)
        return base + hills + ripples

    def village_blend(self, x, z):
        """(weight, height) of the flattest village influence at a point."""
        best = (0.0, 0.0)
        for village in VILLAGES:
            vx, vz = village["centre"]
            dist = math.hypot(x - vx, z - vz)
            weight = smoothstep(village["radius"] + 30.0, village["radius"], dist)
            if weight > best[0]:
                best = (weight, village["height"])
        return best

    def height(self, x, z):
        h = self.natural(x, z)
        weight, target = self.village_blend(x, z)
        return lerp(h, target, weight)

    def build_heights(self):
        step = TERRAIN_SIZE / (SAMPLES - 1)
        ox, oz = TERRAIN_ORIGIN[0], TERRAIN_ORIGIN[2]
        self.heights = [[self.height(ox + i * step, oz + j * step) for i in range(SAMPLES)] for j in range(SAMPLES)]
        self.smooth_roads()

    def smooth_roads(self):
        """Roads are graded: heights near a road move towards the average along it."""
        step = TERRAIN_SIZE / (SAMPLES - 1)
        ox, oz = TERRAIN_ORIGIN[0], TERRAIN_ORIGIN[2]
        original = [row[:] for row in self.heights]
        reach = ROAD_WIDTH * 1.6
        for road in ROADS:
            for (ax, az), (bx, bz) in zip(road, road[1:]):
                i0 = max(int((min(ax, bx) - reach - ox) / step), 1)
                i1 = min(int((max(ax, bx) + reach - ox) / step) + 1, SAMPLES - 2)
                j0 = max(int((min(az, bz) - reach - oz) / step), 1)
                j1 = min(int((max(az, bz) + reach - oz) / step) + 1, SAMPLES - 2)
                for j in range(j0, j1 + 1):
                    for i in range(i0, i1 + 1):
                        x, z = ox + i * step, oz + j * step
                        dist = segment_distance(x, z, ax, az, bx, bz)
                        weight = smoothstep(reach, ROAD_WIDTH * 0.5, dist)
                        if weight <= 0:
                            continue
                        around = sum(original[j + dj][i + di] for dj in (-1, 0, 1) for di in (-1, 0, 1)) / 9.0
                        self.heights[j][i] = lerp(self.heights[j][i], max(around, 0.8), weight * 0.8)

    def at(self, x, z):
        """Bilinear height from the final grid, metres above sea level."""
        step = TERRAIN_SIZE / (SAMPLES - 1)
        fx = min(max((x - TERRAIN_ORIGIN[0]) / step, 0.0), SAMPLES - 1.0001)
        fz = min(max((z - TERRAIN_ORIGIN[2]) / step, 0.0), SAMPLES - 1.0001)
        i, j = int(fx), int(fz)
        tx, tz = fx - i, fz - j
        h = self.heights
        return lerp(lerp(h[j][i], h[j][i + 1], tx), lerp(h[j + 1][i], h[j + 1][i + 1], tx), tz)

    def slope(self, x, z):
        e = 2.5
        dx = (self.at(x + e, z) - self.at(x - e, z)) / (2 * e)
        dz = (self.at(x, z + e) - self.at(x, z - e)) / (2 * e)
        return math.hypot(dx, dz)

    def write_height_map(self, path):
        rows = []
        for row in range(SAMPLES):
            j = SAMPLES - 1 - row  # the top row is the far (+Z) edge
            samples = []
            for i in range(SAMPLES):
                value = (self.heights[j][i] - TERRAIN_ORIGIN[1]) / TERRAIN_HEIGHT
                samples.append(int(round(min(max(value, 0.0), 1.0) * 65535)))
            rows.append(struct.pack(">%dH" % SAMPLES, *samples))
        write_png(path, SAMPLES, SAMPLES, rows, 0, 16)

    def plan_fields(self, rng):
        """Farm fields around the villages: rotated rectangles on flat land, off the roads."""
        for village in VILLAGES:
            vx, vz = village["centre"]
            placed, attempts = 0, 0
            while placed < 4 and attempts < 200:
                attempts += 1
                angle, dist = rng.uniform(0, 2 * math.pi), village["radius"] + rng.uniform(25.0, 70.0)
                x, z = vx + dist * math.cos(angle), vz + dist * math.sin(angle)
                length, width = rng.uniform(45.0, 75.0), rng.uniform(25.0, 40.0)
                reach = math.hypot(length, width) / 2
                if road_distance(x, z) < reach + ROAD_WIDTH or self.natural(x, z) < 3.0:
                    continue
                if any(math.hypot(x - f["x"], z - f["z"]) < reach + f["reach"] + 4 for f in self.fields):
                    continue
                if any(math.hypot(x - v["centre"][0], z - v["centre"][1]) < v["radius"] + reach for v in VILLAGES):
                    continue
                if max(self.natural(x + dx, z + dz) for dx in (-reach, 0, reach) for dz in (-reach, 0, reach)) - \
                        min(self.natural(x + dx, z + dz) for dx in (-reach, 0, reach) for dz in (-reach, 0, reach)) > 9.0:
                    continue
                yaw = rng.uniform(0, math.pi)
                self.fields.append({"x": x, "z": z, "length": length, "width": width, "reach": reach,
                                    "cos": math.cos(yaw), "sin": math.sin(yaw), "crop": rng.choice(FIELD_CROPS)})
                placed += 1

    def field_colour(self, x, z, colour):
        for f in self.fields:
            dx, dz = x - f["x"], z - f["z"]
            if abs(dx) > f["reach"] or abs(dz) > f["reach"]:
                continue
            along, across = dx * f["cos"] + dz * f["sin"], -dx * f["sin"] + dz * f["cos"]
            edge = min(f["length"] / 2 - abs(along), f["width"] / 2 - abs(across))
            if edge <= 0:
                continue
            stripe = f["crop"][0] if math.fmod(across + 500.0, 3.0) < 1.6 else f["crop"][1]
            return mix(colour, stripe, smoothstep(0.0, 1.5, edge))
        return colour

    def in_field(self, x, z, margin):
        for f in self.fields:
            dx, dz = x - f["x"], z - f["z"]
            along, across = dx * f["cos"] + dz * f["sin"], -dx * f["sin"] + dz * f["cos"]
            if abs(along) < f["length"] / 2 + margin and abs(across) < f["width"] / 2 + margin:
                return True
        return False

    def write_detail_map(self, path, side=256):
        grain = ValueNoise(99)
        rows = []
        for y in range(side):
            row = bytearray()
            for x in range(side):
                value, amplitude, norm = 0.0, 1.0, 0.0
                for cells in (8, 16, 32, 64):
                    value += grain.noise(x * cells / side, y * cells / side, cells) * amplitude
                    norm += amplitude
                    amplitude *= 0.6
                row.append(int(min(max(128 + (value / norm - 0.5) * 80, 0), 255)))
            rows.append(bytes(row))
        write_png(path, side, side, rows, 0, 8)

    def write_colour_map(self, path):
        side = COLOUR_SIDE
        pixel = TERRAIN_SIZE / side
        ox, oz = TERRAIN_ORIGIN[0], TERRAIN_ORIGIN[2]
        road_mask = [[0.0] * side for _ in range(side)]
        for road in ROADS:
            for (ax, az), (bx, bz) in zip(road, road[1:]):
                reach = ROAD_WIDTH * 0.5 + 1.5
                i0, i1 = int((min(ax, bx) - reach - ox) / pixel), int((max(ax, bx) + reach - ox) / pixel) + 1
                j0, j1 = int((min(az, bz) - reach - oz) / pixel), int((max(az, bz) + reach - oz) / pixel) + 1
                for j in range(max(j0, 0), min(j1, side - 1) + 1):
                    for i in range(max(i0, 0), min(i1, side - 1) + 1):
                        x, z = ox + (i + 0.5) * pixel, oz + (j + 0.5) * pixel
                        dist = segment_distance(x, z, ax, az, bx, bz)
                        road_mask[j][i] = max(road_mask[j][i], smoothstep(ROAD_WIDTH * 0.5 + 1.0, ROAD_WIDTH * 0.5 - 0.5, dist))
        sand, wet_sand, grass_a, grass_b = (0.80, 0.74, 0.55), (0.55, 0.50, 0.38), (0.34, 0.52, 0.21), (0.45, 0.58, 0.25)
        rock, dirt, road_colour, square = (0.47, 0.45, 0.42), (0.45, 0.37, 0.26), (0.42, 0.40, 0.37), (0.52, 0.46, 0.36)
        dry, forest_floor = (0.60, 0.60, 0.32), (0.22, 0.36, 0.14)
        rows = []
        for row in range(side):
            j = side - 1 - row
            z = oz + (j + 0.5) * pixel
            out = bytearray()
            for i in range(side):
                x = ox + (i + 0.5) * pixel
                h = self.at(x, z)
                s = self.slope(x, z) if h > -2 else 0.0
                n = self.detail.noise(x / 9.0, z / 9.0)
                grass = mix(grass_a, grass_b, self.noise.noise(x / 40.0, z / 40.0))
                colour = mix(grass, dry, smoothstep(0.55, 0.8, self.detail.noise(x / 90.0 - 7.0, z / 90.0)) * 0.6)
                colour = mix(colour, dirt, smoothstep(0.35, 0.55, s) * 0.8)
                colour = mix(colour, rock, smoothstep(0.55, 0.85, s))
                colour = mix(colour, forest_floor, smoothstep(0.5, 0.62, self.noise.fbm(x / 140.0 + 40.0, z / 140.0 - 11.0, 3)) * 0.5)
                colour = self.field_colour(x, z, colour)
                colour = mix(colour, rock, smoothstep(38.0, 52.0, h) * 0.6)
                colour = mix(colour, sand, smoothstep(2.6, 1.4, h))
                colour = mix(colour, wet_sand, smoothstep(0.2, -2.5, h))
                weight, _ = self.village_blend(x, z)
                patches = 0.3 + 0.5 * self.detail.noise(x / 7.0 + 5.0, z / 7.0)
                colour = mix(colour, square, smoothstep(0.8, 0.98, weight) * patches)
                colour = mix(colour, road_colour, road_mask[j][i])
                shade = 0.92 + 0.16 * n
                out += bytes(int(min(max(c * shade, 0.0), 1.0) * 255) for c in colour)
            rows.append(bytes(out))
        write_png(path, side, side, rows, 2, 8)


def mix(a, b, t):
    return tuple(lerp(x, y, t) for x, y in zip(a, b))


def segment_distance(px, pz, ax, az, bx, bz):
    dx, dz = bx - ax, bz - az
    length2 = dx * dx + dz * dz
    t = 0.0 if length2 == 0 else min(max(((px - ax) * dx + (pz - az) * dz) / length2, 0.0), 1.0)
    return math.hypot(px - (ax + t * dx), pz - (az + t * dz))


def road_distance(x, z):
    return min(segment_distance(x, z, ax, az, bx, bz) for road in ROADS for (ax, az), (bx, bz) in zip(road, road[1:]))


def place_buildings(island, rng):
    """Buildings ring each village square, fronts facing its centre; none on a road."""
    villages, loot = [], []
    kinds = ["buildings/House", "buildings/HouseBlue", "buildings/LongHouse", "buildings/TwoStorey", "buildings/Shed"]
    weights = [4, 3, 2, 2, 1]
    for village in VILLAGES:
        vx, vz = village["centre"]
        placed = []
        children = []
        ring = village["radius"] * 0.55
        attempts = 0
        while len(placed) < 9 and attempts < 400:
            attempts += 1
            kind = rng.choices(kinds, weights)[0]
            angle = rng.uniform(0, 2 * math.pi)
            dist = ring + rng.uniform(-8.0, 14.0)
            x, z = vx + dist * math.cos(angle), vz + dist * math.sin(angle)
            radius = FOOTPRINT[kind]
            if road_distance(x, z) < radius + ROAD_WIDTH * 0.5 + 1.0:
                continue
            if any(math.hypot(x - px, z - pz) < radius + pr + 3.0 for px, pz, pr in placed):
                continue
            placed.append((x, z, radius))
            # Face the square: the front (-Z) points at the centre.
            yaw = math.degrees(math.atan2(-(vx - x), -(vz - z)))
            y = village["height"]
            name = "%s%d" % (kind.split("/")[1], len(children) + 1)
            children.append({"name": name, "template": kind, "position": vec(x, y, z), "rotation": vec(0, yaw, 0)})
            # Loot inside: the floor's middle and a corner, turned with the building.
            cos_y, sin_y = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
            spots = [(0.0, 0.5)] if kind == "buildings/Shed" else [(0.0, 0.8), (-radius * 0.35, 1.2)]
            if kind == "buildings/TwoStorey":
                spots.append((-1.5, 0.5, 3.2))
            for spot in spots:
                lx, lz = spot[0], spot[1]
                ly = spot[2] if len(spot) > 2 else 0.0
                wx, wz = x + lx * cos_y + lz * sin_y, z - lx * sin_y + lz * cos_y
                loot.append(vec(wx, y + 0.25 + ly, wz))
        villages.append({"name": "Village" + village["name"], "position": vec(vx, village["height"], vz), "children": [
            dict(child, position=vec(child["position"][0] - vx, 0, child["position"][2] - vz)) for child in children]})
    return villages, loot


def place_trees(island, rng, avoid):
    """Forests where the noise says so, open fields elsewhere; rocks on slopes and beaches."""
    trees = []
    ox, oz = TERRAIN_ORIGIN[0], TERRAIN_ORIGIN[2]
    spacing = 11.0
    cells = int(TERRAIN_SIZE / spacing)
    for cj in range(cells):
        for ci in range(cells):
            x = ox + (ci + rng.uniform(0.1, 0.9)) * spacing
            z = oz + (cj + rng.uniform(0.1, 0.9)) * spacing
            h = island.at(x, z)
            if h < 2.2:
                continue
            s = island.slope(x, z)
            if any(math.hypot(x - ax, z - az) < ar for ax, az, ar in avoid):
                continue
            if road_distance(x, z) < ROAD_WIDTH * 0.5 + 3.0 or island.in_field(x, z, 2.0):
                continue
            forest = island.noise.fbm(x / 140.0 + 40.0, z / 140.0 - 11.0, 3)
            roll = rng.random()
            if s < 0.7 and forest > 0.5 and roll < 0.55 + (forest - 0.5) * 1.5:
                kind = PINE if h > 16 or rng.random() < 0.5 else rng.choice([OAK, OAK, BIRCH])
                trees.append((x, z, kind, rng.uniform(0.8, 1.35)))
            elif s < 0.6 and roll < 0.035:
                trees.append((x, z, rng.choice([OAK, BIRCH, BUSH, BUSH]), rng.uniform(0.8, 1.2)))
            elif s > 0.45 and roll < 0.12:
                trees.append((x, z, rng.choice([ROCK, BOULDER]), rng.uniform(0.9, 2.2)))
            elif h < 3.0 and roll < 0.02:
                trees.append((x, z, ROCK, rng.uniform(0.6, 1.2)))
    instances = []
    for x, z, kind, scale in trees:
        sink = -0.3 * scale if kind in (ROCK, BOULDER) else -0.15
        instances.append({"Position": vec(x - ox, sink, z - oz), "Prototype": kind, "Scale": r2(scale),
                          "Rotation": r2(rng.uniform(0, 360))})
    return instances


def island_scene(island, data_dir):
    rng = random.Random(11)
    villages, loot = place_buildings(island, rng)
    avoid = [(v["centre"][0], v["centre"][1], v["radius"] + 8.0) for v in VILLAGES]
    trees = place_trees(island, rng, avoid)

    # Loot also lies in the open: along the roads and on hill tops.
    for _ in range(24):
        road = rng.choice(ROADS)
        k = rng.randrange(len(road) - 1)
        (ax, az), (bx, bz) = road[k], road[k + 1]
        t = rng.random()
        side = rng.choice([-1, 1]) * (ROAD_WIDTH * 0.5 + 2.5)
        length = math.hypot(bx - ax, bz - az) or 1.0
        x = ax + (bx - ax) * t + side * -(bz - az) / length
        z = az + (bz - az) * t + side * (bx - ax) / length
        loot.append(vec(x, island.at(x, z) + 0.3, z))

    # Spawn points around the island, on land, away from the villages.
    spawns = []
    while len(spawns) < 24:
        angle = len(spawns) / 24 * 2 * math.pi + rng.uniform(-0.1, 0.1)
        dist = island.coast_radius(angle) * rng.uniform(0.45, 0.8)
        x, z = dist * math.cos(angle), dist * math.sin(angle)
        if island.at(x, z) < 2.5 or island.slope(x, z) > 0.5:
            continue
        spawns.append(vec(x, island.at(x, z) + 1.0, z))

    centre = VILLAGES[1]["centre"]
    objects = [
        {"name": "RenderSettings", "components": [{
            "type": "RenderSettings", "SkyTint": [0.30, 0.50, 0.82], "HorizonColour": [0.72, 0.82, 0.92],
            "Fog": True, "FogColour": [0.70, 0.78, 0.86], "FogMode": "Linear", "FogStartDistance": 400,
            "FogEndDistance": 2000, "AmbientLight": [0.50, 0.53, 0.60]}]},
        {"name": "Sun", "rotation": [48, -35, 0], "components": [
            {"type": "Light", "Type": "Directional", "Colour": [1.0, 0.95, 0.85], "Intensity": 0.95}]},
        {"name": "Main Camera", "tag": "MainCamera", "position": [-420, 140, -430], "rotation": [22, 42, 0],
         "components": [{"type": "Camera", "FieldOfView": 60, "NearClipPlane": 0.3, "FarClipPlane": 2000}]},
        {"name": "Terrain", "position": vec(*TERRAIN_ORIGIN), "components": [
            {"type": "Terrain", "HeightMap": "Terrain/IslandHeight", "ColourMap": "Terrain/IslandColour",
             "DetailMap": "Terrain/GroundDetail", "DetailSize": 6,
             "Size": vec(TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SIZE),
             "TreePrototypes": [{"Template": name, "ColliderRadius": radius, "ColliderHeight": height}
                                for name, radius, height in TREE_PROTOTYPES],
             "Trees": trees},
            {"type": "MeshRenderer", "Mesh": "Terrain"},
            {"type": "TerrainCollider"}]},
        # Beyond the terrain the sea needs a floor too, or the terrain's edge shows through the water.
        {"name": "SeaFloor", "position": [0, -11.6, 0], "components": [mesh("Plane", (6000, 1, 6000), (0.50, 0.46, 0.35))]},
        {"name": "Sea", "position": [0, SEA_LEVEL, 0], "components": [
            mesh("Plane", (6000, 1, 6000), (0.16, 0.36, 0.50, 0.82))]},
        {"name": "CentreOfBattle", "position": vec(centre[0], island.at(*centre), centre[1])},
    ]
    objects += villages
    objects.append({"name": "SpawnPoints", "children": [
        {"name": "SpawnPoint%d" % (i + 1), "tag": "SpawnPoint", "position": p} for i, p in enumerate(spawns)]})
    objects.append({"name": "LootSpots", "children": [
        {"name": "LootSpot%d" % (i + 1), "tag": "LootSpot", "position": p} for i, p in enumerate(loot)]})
    write_json(os.path.join(data_dir, "scenes", "island.json"), {"objects": objects})
    return len(trees), len(loot), len(spawns), sum(len(v["children"]) for v in villages)


# ---------------------------------------------------------------------------
# The arena: 90 x 60 m, walled, with two bases (team 1 spawns at spawn point 0 in the
# west, team 2 at spawn point 1 in the east) and cover between them.
# ---------------------------------------------------------------------------


def arena_templates():
    crate, concrete = (0.55, 0.42, 0.25), (0.62, 0.62, 0.60)
    return {
        "arena/Crate": {"name": "Crate", "children": [part("Box", (0, 0.6, 0), "Box", (1.2, 1.2, 1.2), crate)]},
        "arena/CoverWall": {"name": "CoverWall", "children": [part("Wall", (0, 0.7, 0), "Box", (4.0, 1.4, 0.5), concrete)]},
        "arena/Pillar": {"name": "Pillar", "children": [part("Column", (0, 2.0, 0), "Cylinder", (1.4, 4.0, 1.4), concrete)]},
    }


def arena_scene(data_dir):
    rng = random.Random(5)
    length, width, height = 90.0, 60.0, 5.0
    wall_colour, floor = (0.58, 0.56, 0.52), (0.38, 0.40, 0.36)
    objects = [
        {"name": "RenderSettings", "components": [{
            "type": "RenderSettings", "SkyTint": [0.36, 0.52, 0.78], "HorizonColour": [0.78, 0.80, 0.84],
            "Fog": True, "FogColour": [0.75, 0.78, 0.82], "FogStartDistance": 80, "FogEndDistance": 400,
            "AmbientLight": [0.45, 0.46, 0.50]}]},
        {"name": "Sun", "rotation": [55, 20, 0], "components": [{"type": "Light", "Type": "Directional", "Intensity": 0.95}]},
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 38, -62], "rotation": [34, 0, 0],
         "components": [{"type": "Camera", "FarClipPlane": 800}]},
        part("Ground", (0, -0.25, 0), "Box", (3000, 0.5, 3000), (0.36, 0.46, 0.28)),
        part("Floor", (0, 0.05, 0), "Box", (length, 0.1, width), floor),
    ]
    walls = []
    for name, position, size in (("WallNorth", (0, height / 2, width / 2), (length + 1, height, 1)),
                                 ("WallSouth", (0, height / 2, -width / 2), (length + 1, height, 1)),
                                 ("WallWest", (-length / 2, height / 2, 0), (1, height, width)),
                                 ("WallEast", (length / 2, height / 2, 0), (1, height, width))):
        walls.append(part(name, position, "Box", size, wall_colour))
    objects.append({"name": "Walls", "children": walls})

    bases = []
    for team, (x, colour) in enumerate(((-length / 2 + 8, (0.70, 0.25, 0.20)), (length / 2 - 8, (0.22, 0.35, 0.72)))):
        sign = -1 if team == 0 else 1
        bases.append({"name": "BaseTeam%s" % "AB"[team], "position": vec(x, 0, 0), "children": [
            part("Pad", (0, 0.12, 0), "Box", (10, 0.15, 14), colour),
            part("Shelter", (sign * 2.5, 3.2, 0), "Box", (5, 0.3, 14), colour),
            part("ShelterPostA", (sign * 0.2, 1.6, -6.5), "Box", (0.4, 3.2, 0.4), (0.5, 0.5, 0.5)),
            part("ShelterPostB", (sign * 0.2, 1.6, 6.5), "Box", (0.4, 3.2, 0.4), (0.5, 0.5, 0.5))]})
    objects.append({"name": "Bases", "children": bases})

    cover = []
    layout = [("arena/Pillar", 0, 0, 0), ("arena/CoverWall", -6, 10, 0), ("arena/CoverWall", 6, -10, 0),
              ("arena/CoverWall", 4, 8, 90), ("arena/CoverWall", -4, -8, 90), ("arena/CoverWall", 0, 20, 0),
              ("arena/CoverWall", 0, -20, 0), ("arena/Pillar", -26, 18, 0), ("arena/Pillar", 26, -18, 0),
              ("arena/Pillar", -28, 4, 0), ("arena/Pillar", 28, -4, 0)]
    keep_clear = [(-18, -16, 8), (18, 16, 8), (-8, 24, 5), (8, -24, 5), (-34, 18, 5), (34, -18, 5)]
    for _ in range(24):
        x, z = rng.uniform(-30, 30), rng.uniform(-24, 24)
        if all(math.hypot(x - lx, z - lz) > 5 for _, lx, lz, _ in layout) and \
                all(math.hypot(x - cx, z - cz) > r for cx, cz, r in keep_clear):
            layout.append(("arena/Crate", r2(x), r2(z), r2(rng.uniform(0, 90))))
    for i, (template, x, z, yaw) in enumerate(layout):
        cover.append({"name": "%s%d" % (template.split("/")[1], i + 1), "template": template,
                      "position": vec(x, 0.1, z), "rotation": vec(0, yaw, 0)})
    # Shipping containers along the long sides, and two houses to fight through.
    for i, (x, z, yaw, colour) in enumerate(((-8, 24, 0, (0.62, 0.24, 0.16)), (8, -24, 0, (0.18, 0.40, 0.52)),
                                               (-34, 18, 90, (0.25, 0.45, 0.25)), (34, -18, 90, (0.62, 0.24, 0.16)))):
        cover.append({"name": "Container%d" % (i + 1), "position": vec(x, 0.1 + 1.3, z), "rotation": vec(0, yaw, 0),
                      "components": [mesh("Box", (6.1, 2.6, 2.4), colour)]})
    for i, (x, z, yaw) in enumerate(((-18, -16, 90), (18, 16, -90))):
        cover.append({"name": "House%d" % (i + 1), "template": "buildings/TwoStorey", "position": vec(x, 0.1, z),
                      "rotation": vec(0, yaw, 0)})
    objects.append({"name": "Cover", "children": cover})

    # Spawn point order matters: team 1 uses the first, team 2 the second.
    spawns = [("SpawnPointTeamA", (-length / 2 + 8, 1.0, 0)), ("SpawnPointTeamB", (length / 2 - 8, 1.0, 0))]
    for side, x in (("A", -length / 2 + 8), ("B", length / 2 - 8)):
        for k, dz in enumerate((-5, 5)):
            spawns.append(("SpawnPointTeam%s%d" % (side, k + 2), (x, 1.0, dz)))
    objects.append({"name": "SpawnPoints", "children": [
        {"name": name, "tag": "SpawnPoint", "position": vec(*p)} for name, p in spawns]})
    loot = [(0, 0.4, 3), (-20, 0.4, 0), (20, 0.4, 0), (0, 0.4, -26), (0, 0.4, 26), (-30, 0.4, 24), (30, 0.4, -24)]
    objects.append({"name": "LootSpots", "children": [
        {"name": "LootSpot%d" % (i + 1), "tag": "LootSpot", "position": vec(*p)} for i, p in enumerate(loot)]})
    write_json(os.path.join(data_dir, "scenes", "arena.json"), {"objects": objects})


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(here, "..", "data"), help="the data folder to write into")
    args = parser.parse_args()
    data_dir = os.path.normpath(args.data)

    templates = {}
    templates.update(building_templates())
    templates.update(nature_templates())
    templates.update(arena_templates())
    for name, obj in templates.items():
        write_json(os.path.join(data_dir, "templates", name + ".json"), obj)

    island = Island()
    island.build_heights()
    island.plan_fields(random.Random(3))
    island.write_detail_map(os.path.join(data_dir, "Terrain", "GroundDetail.png"))
    island.write_height_map(os.path.join(data_dir, "Terrain", "IslandHeight.png"))
    island.write_colour_map(os.path.join(data_dir, "Terrain", "IslandColour.png"))
    trees, loot, spawns, buildings = island_scene(island, data_dir)
    arena_scene(data_dir)
    print("make-levels: island with %d buildings, %d trees and rocks, %d loot spots, %d spawn points; arena; %d templates"
          % (buildings, trees, loot, spawns, len(templates)))


if __name__ == "__main__":
    main()
