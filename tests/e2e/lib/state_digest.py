#!/usr/bin/env python3
"""Compares the state digests of clients with the server's (the "state digest:" lines that
`--digest-interval` makes korvo and korvo-server write, see src/net/StateDigest.h).

A client's digest at wall time t must agree with some server state between t - LAG and
t + LEAD (the server's own digests are samples, the client lags behind by the network's
delay and the objects' send intervals):
  - the registry text equals one the server had in that window;
  - (characters farther than NEAR from the client's own are updated at the far rate, so
    their positions are held to a window of FAR_LAG instead of LAG; the client's own
    character leads the server's copy, so it is held to the server's path up to FAR_LAG
    later);
  - each character the client sees, and the server knows in that window, has hit points
    within the server's range over the window, and while alive on both sides lies within
    TOLERANCE metres of the server's path (its samples and the segments between them).
A disagreement counts as a desync when the same item disagrees in two client digests in a
row; a single one is a late update and is only counted. Exit 1 on a desync.
Usage: state_digest.py SERVER_LOG CLIENT_LOG...
"""
import math
import re
import sys
from bisect import bisect_left, bisect_right

LAG_MS = 2500
LEAD_MS = 600
TOLERANCE = 3.0
FAR_LAG_MS = 5000
NEAR = 150.0  # metres: the server's interest radius; beyond it characters update at the far rate
LINE = re.compile(r"state digest: (\d+) (\S+) me (\S+) chars (\S+) registry (.*)$")


def parse(path):
    out = []
    with open(path, errors="replace") as f:
        for line in f:
            m = LINE.search(line.rstrip("\n"))
            if not m:
                continue
            chars = {}
            if m.group(4) != "-":
                for item in m.group(4).split(";"):
                    cid, hp, x, y, z = item.split(":")
                    chars[int(cid)] = (int(hp), float(x), float(y), float(z))
            me = None if m.group(3) == "-" else int(m.group(3))
            out.append((int(m.group(1)), m.group(2), chars, m.group(5), me))
    return out


def segment_distance(p, a, b):
    ab = [b[i] - a[i] for i in range(3)]
    ap = [p[i] - a[i] for i in range(3)]
    length = sum(v * v for v in ab)
    t = 0.0 if length == 0 else max(0.0, min(1.0, sum(ab[i] * ap[i] for i in range(3)) / length))
    return math.dist(p, [a[i] + t * ab[i] for i in range(3)])


def compare(server, client):
    times = [d[0] for d in server]
    figures = {"digests": 0, "checks": 0, "far": 0, "late": 0, "desync": 0}
    problems = []
    previous = set()
    for t, scene, chars, registry, me in client:
        wide = [d for d in server[bisect_left(times, t - FAR_LAG_MS):bisect_right(times, t + LEAD_MS)] if d[1] == scene]
        window = [d for d in wide if d[0] >= t - LAG_MS]
        # The client's own character leads: the server follows its reports, sent less often
        # while nobody is near, so the server may reach the client's position only later.
        ahead = [d for d in server[bisect_left(times, t - LAG_MS):bisect_right(times, t + FAR_LAG_MS)] if d[1] == scene]
        if not window:
            previous = set()
            continue
        figures["digests"] += 1
        current = set()
        figures["checks"] += 1
        if registry not in {d[3] for d in window}:
            current.add(("registry", registry))
        for cid, (hp, x, y, z) in chars.items():
            path = [d[2][cid] for d in window if cid in d[2]]
            if not path:
                continue
            figures["checks"] += 1
            hps = [s[0] for s in path]
            if not min(hps) <= hp <= max(hps):
                current.add(("hit points of", cid))
            if hp > 0 and min(hps) > 0:
                figures["checks"] += 1
                # A character far from this client's own one is updated at the far rate.
                mine = chars.get(me)
                if cid == me:
                    path = [d[2][cid] for d in ahead if cid in d[2]]
                elif mine is None or math.hypot(mine[1] - x, mine[3] - z) > NEAR:
                    path = [d[2][cid] for d in wide if cid in d[2]]
                    figures["far"] += 1
                points = [s[1:] for s in path]
                gap = min([math.dist((x, y, z), points[0])] +
                          [segment_distance((x, y, z), points[i], points[i + 1]) for i in range(len(points) - 1)])
                if gap > TOLERANCE:
                    current.add(("position of", cid))
        for item in current:
            if item in previous:
                figures["desync"] += 1
                if len(problems) < 5:
                    problems.append(f"at {t}: {item[0]} {item[1]}")
            else:
                figures["late"] += 1
        previous = current
    return figures, problems


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    server = parse(sys.argv[1])
    total = {"digests": 0, "checks": 0, "far": 0, "late": 0, "desync": 0}
    bad = False
    for path in sys.argv[2:]:
        figures, problems = compare(server, parse(path))
        for k in total:
            total[k] += figures[k]
        for p in problems:
            print(f"desync: {path}: {p}")
        bad = bad or figures["desync"] > 0
    print(f"digests compared {total['digests']}, checks {total['checks']} ({total['far']} of far characters), "
          f"late updates {total['late']}, "
          f"desyncs {total['desync']}")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
