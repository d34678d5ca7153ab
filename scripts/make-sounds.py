#!/usr/bin/env python3
"""Synthesises the game's sound clips into data/sounds/ (22050 Hz, mono, 16-bit WAV).

Every clip is built from noise, oscillators and simple filters with a fixed random seed, so
running the script again writes the same files. Usage: scripts/make-sounds.py [output-dir]
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 22050


def frames(seconds):
    return int(seconds * RATE)


def envelope(n, attack, decay):
    """Exponential decay after a linear attack; `decay` is the time constant in seconds."""
    a = max(1, frames(attack))
    out = []
    for i in range(n):
        t = i / RATE
        rise = min(1.0, i / a)
        out.append(rise * math.exp(-max(0.0, t - attack) / decay))
    return out


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def lowpass(samples, cutoff):
    """One-pole low-pass; `cutoff` in Hz may be a number or a per-sample list."""
    y = 0.0
    out = []
    for i, x in enumerate(samples):
        c = cutoff[i] if isinstance(cutoff, list) else cutoff
        a = 1.0 - math.exp(-2.0 * math.pi * c / RATE)
        y += a * (x - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [x - l for x, l in zip(samples, low)]


def bandpass(samples, centre, q):
    """A two-pole resonator (the ring of metal parts)."""
    w = 2.0 * math.pi * centre / RATE
    alpha = math.sin(w) / (2.0 * q)
    b0, b2 = alpha, -alpha
    a0, a1, a2 = 1.0 + alpha, -2.0 * math.cos(w), 1.0 - alpha
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for x in samples:
        y = (b0 * x + b2 * x2 - a1 * y1 - a2 * y2) / a0
        x2, x1 = x1, x
        y2, y1 = y1, y
        out.append(y)
    return out


def sweep(n, f0, f1, shape="sine"):
    """An oscillator gliding exponentially from f0 to f1 Hz."""
    phase = 0.0
    out = []
    for i in range(n):
        f = f0 * (f1 / f0) ** (i / max(1, n - 1))
        phase += f / RATE
        p = phase % 1.0
        if shape == "saw":
            out.append(2.0 * p - 1.0)
        elif shape == "square":
            out.append(1.0 if p < 0.5 else -1.0)
        else:
            out.append(math.sin(2.0 * math.pi * p))
    return out


def mix(*parts):
    n = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(n)]


def mul(a, b):
    return [x * y for x, y in zip(a, b)]


def gain(samples, g):
    return [x * g for x in samples]


def normalise(samples, peak=0.9):
    top = max(abs(x) for x in samples) or 1.0
    return [x * peak / top for x in samples]


def fade(samples, seconds=0.003):
    """Short fades at both ends, so a clip never starts or stops with a click."""
    n = min(len(samples) // 2, frames(seconds))
    out = list(samples)
    for i in range(n):
        out[i] *= i / n
        out[-1 - i] *= i / n
    return out


def loopable(samples, overlap):
    """Cross-fades the tail into the head so the clip repeats without a seam."""
    k = frames(overlap)
    body = samples[: len(samples) - k]
    tail = samples[len(samples) - k:]
    for i in range(k):
        t = i / k
        body[i] = body[i] * t + tail[i] * (1.0 - t)
    return body


def shot(rng, length, crack_cutoff, crack_decay, thump_from, thump_to, body_decay, tail_cutoff):
    n = frames(length)
    crack = mul(highpass(noise(n, rng), crack_cutoff), envelope(n, 0.0005, crack_decay))
    body = mul(lowpass(noise(n, rng), tail_cutoff), envelope(n, 0.001, body_decay))
    thump = mul(sweep(n, thump_from, thump_to), envelope(n, 0.001, body_decay * 0.6))
    return fade(normalise(mix(gain(crack, 0.8), body, gain(thump, 0.9))))


def pistol(rng):
    return shot(rng, 0.35, 2500, 0.012, 180, 60, 0.06, 2500)


def rifle(rng):
    return shot(rng, 0.5, 3500, 0.008, 220, 50, 0.09, 3500)


def shotgun(rng):
    return shot(rng, 0.75, 1500, 0.02, 120, 40, 0.16, 1600)


def footstep(rng, tone):
    n = frames(0.16)
    scuff = mul(bandpass(noise(n, rng), 900 * tone, 1.2), envelope(n, 0.004, 0.03))
    thud = mul(sweep(n, 110 * tone, 60 * tone), envelope(n, 0.002, 0.025))
    return fade(normalise(mix(gain(scuff, 2.0), thud), 0.7))


def pain(rng, pitch):
    n = frames(0.45)
    vibrato = [1.0 + 0.03 * math.sin(2 * math.pi * 7 * i / RATE) for i in range(n)]
    phase = 0.0
    voice = []
    for i in range(n):
        t = i / n
        f = pitch * (1.25 - 0.45 * t) * vibrato[i]
        phase += f / RATE
        voice.append(2.0 * (phase % 1.0) - 1.0)
    # Two formants of an open vowel, with breath.
    formed = mix(bandpass(voice, 700, 4), gain(bandpass(voice, 1200, 5), 0.6),
                 gain(bandpass(noise(n, rng), 1500, 1), 0.15))
    env = [min(1.0, i / frames(0.03)) * (1.0 - (i / n) ** 2) for i in range(n)]
    return fade(normalise(mul(formed, env), 0.8))


def explosion(rng):
    n = frames(2.0)
    cutoff = [80 + 2200 * math.exp(-i / RATE / 0.15) for i in range(n)]
    blast = mul(lowpass(noise(n, rng), cutoff), envelope(n, 0.004, 0.45))
    rumble = mul(sweep(n, 70, 28), envelope(n, 0.01, 0.6))
    debris = mul(highpass(noise(n, rng), 3000), [0.15 * math.exp(-abs(i / RATE - 0.3) / 0.2) for i in range(n)])
    return fade(normalise(mix(gain(blast, 1.4), rumble, debris)), 0.02)


def engine_loop(rng):
    # 40 Hz firing with harmonics and an 8 Hz throb: whole cycles in one second, so it loops.
    n = frames(1.0)
    out = []
    for i in range(n):
        t = i / RATE
        s = sum(math.sin(2 * math.pi * 40 * k * t + k) / k for k in range(1, 9))
        out.append(s * (0.75 + 0.25 * math.sin(2 * math.pi * 8 * t)))
    grit = loopable(lowpass(noise(n + frames(0.1), rng), 600), 0.1)
    return normalise(mix(out, gain(grit, 0.6)), 0.7)


def wind_loop(rng):
    n = frames(2.0) + frames(0.4)
    gust = [900 + 700 * math.sin(2 * math.pi * i / RATE / 1.2) ** 2 for i in range(n)]
    air = bandpass(lowpass(noise(n, rng), gust), 500, 0.7)
    swell = [0.6 + 0.4 * math.sin(2 * math.pi * i / RATE / 2.4) for i in range(n)]
    return normalise(loopable(mul(air, swell), 0.4), 0.6)


def ui_click(rng):
    n = frames(0.05)
    tick = mul(sweep(n, 2200, 1400), envelope(n, 0.0005, 0.008))
    return fade(normalise(mix(tick, gain(mul(noise(n, rng), envelope(n, 0.0, 0.003)), 0.3)), 0.6), 0.001)


def ui_confirm(rng):
    n = frames(0.16)
    first = mul(sweep(frames(0.08), 880, 880), envelope(frames(0.08), 0.002, 0.03))
    second = [0.0] * frames(0.06) + mul(sweep(frames(0.1), 1320, 1320), envelope(frames(0.1), 0.002, 0.04))
    return fade(normalise(mix(first, second, [0.0] * n), 0.6))


def pickup(rng):
    n = frames(0.3)
    chime = mul(mix(sweep(n, 660, 990), gain(sweep(n, 1320, 1980), 0.4)), envelope(n, 0.005, 0.09))
    rustle = mul(bandpass(noise(n, rng), 2500, 0.8), envelope(n, 0.002, 0.03))
    return fade(normalise(mix(chime, gain(rustle, 0.8)), 0.7))


def metal_click(rng, n, at, ring):
    hit = [0.0] * frames(at) + mul(noise(frames(0.01), rng), envelope(frames(0.01), 0.0, 0.002))
    hit += [0.0] * (n - len(hit))
    return mix(bandpass(hit, ring, 12), gain(bandpass(hit, ring * 2.7, 10), 0.5), gain(hit, 0.3))


def reload(rng):
    n = frames(0.6)
    slide = mul(bandpass(noise(n, rng), 1800, 2),
                [0.25 if 0.12 < i / RATE < 0.3 else 0.0 for i in range(n)])
    return fade(normalise(mix(metal_click(rng, n, 0.02, 1900), gain(slide, 0.6), metal_click(rng, n, 0.38, 2400))))


def dry_fire(rng):
    n = frames(0.09)
    return fade(normalise(metal_click(rng, n, 0.005, 2600), 0.6))


CLIPS = {
    "shot_pistol": pistol,
    "shot_rifle": rifle,
    "shot_shotgun": shotgun,
    "footstep_1": lambda rng: footstep(rng, 1.0),
    "footstep_2": lambda rng: footstep(rng, 0.9),
    "footstep_3": lambda rng: footstep(rng, 1.12),
    "pain_1": lambda rng: pain(rng, 180),
    "pain_2": lambda rng: pain(rng, 230),
    "explosion": explosion,
    "engine_loop": engine_loop,
    "wind_loop": wind_loop,
    "ui_click": ui_click,
    "ui_confirm": ui_confirm,
    "pickup": pickup,
    "reload": reload,
    "dry_fire": dry_fire,
}


def write(path, samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(x * 32767))))) for x in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(here, "..", "data", "sounds"))
    os.makedirs(out, exist_ok=True)
    for index, (name, make) in enumerate(sorted(CLIPS.items())):
        rng = random.Random(1000 + index)
        samples = make(rng)
        path = os.path.join(out, name + ".wav")
        write(path, samples)
        print(f"{path}: {len(samples) / RATE:.2f} s")


if __name__ == "__main__":
    main()
