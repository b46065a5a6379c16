#!/usr/bin/env python3
"""Generates the built-in pictures of the water surface and glass ball layers (standard
library only).

    python3 tools/assets/layers3d/make_layers3d.py

writes, deterministically, under scenes/library/layers3d/:
    lake.png         id 5   640 x 480, a mountain lake at dusk: the default picture of every
                            layer and the glass ball's background picture
    ball_shine.png   id 58  512 x 512, the glass ball's highlights: a soft window reflection
                            at the upper left and a small glint (white, mostly transparent)
    ball_rim.png     id 59  512 x 512, the ball's rim: a dark Fresnel edge and a warm
                            caustic at the bottom
    ball_stand.png   id 60  512 x 256, the front decoration: a turned wooden stand with a
                            brass band, seen from the front
and scenes/showcase/layers3d/harbour.png (480 x 320, portrait-free landscape for the water
slide) and scenes/showcase/layers3d/tower.png (240 x 360, a portrait picture for the ball).
"""

import math
import os
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
LIBRARY = os.path.join(ROOT, "scenes", "library", "layers3d")
SHOWCASE = os.path.join(ROOT, "scenes", "showcase", "layers3d")


def write_png(path, width, height, rgba):
    """rgba: a bytearray of width * height * 4 bytes, top row first."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = bytearray()
    stride = width * 4
    for y in range(height):
        rows.append(0)
        rows.extend(rgba[y * stride:(y + 1) * stride])
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png)


def render(width, height, shade, supersample=2):
    """shade(x, y) -> (r, g, b, a) floats 0..1 or None; averaged over supersample^2 samples
    with premultiplied colour, stored straight."""
    rgba = bytearray(width * height * 4)
    step = 1.0 / supersample
    n = supersample * supersample
    for py in range(height):
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(supersample):
                for sx in range(supersample):
                    c = shade(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if c:
                        r += c[0] * c[3]
                        g += c[1] * c[3]
                        b += c[2] * c[3]
                        a += c[3]
            i = (py * width + px) * 4
            if a > 0:
                rgba[i:i + 4] = bytes((clamp8(r / a), clamp8(g / a), clamp8(b / a), clamp8(a / n)))
    return rgba


def clamp8(v):
    return max(0, min(255, round(255 * v)))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def hash_noise(x, y, seed):
    """Smooth value noise in 0..1 from integer lattice hashes."""
    def lattice(ix, iy):
        h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
        h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx
    bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx
    return top + (bottom - top) * fy


def fractal(x, y, seed, octaves=4):
    total, amplitude, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += hash_noise(x * (2 ** o), y * (2 ** o), seed + o) * amplitude
        norm += amplitude
        amplitude *= 0.5
    return total / norm


# ---------------------------------------------------------------------------------------
# The lake at dusk (id 5)

def ridge(u, seed, base, height, scale):
    return base - height * fractal(u * scale, 0.5, seed, 5)


def lake_colour(u, v):
    """u, v in 0..1 over the whole picture; the shore line lies at v = 0.62."""
    shore = 0.62
    if v < shore:
        return landscape(u, v, shore)
    # The lake mirrors the landscape, darker and bluer, with soft horizontal streaks.
    depth = (v - shore) / (1 - shore)
    wobble = (fractal(u * 3, v * 40, 11) - 0.5) * 0.012 * (0.3 + depth)
    mirrored = landscape(u + wobble, shore - (v - shore) * 1.1, shore)
    water = mix((0.10, 0.20, 0.34), (0.03, 0.08, 0.16), depth)
    colour = mix(mirrored, water, 0.35 + 0.4 * depth)
    streak = fractal(u * 2, v * 90, 17)
    colour = mix(colour, (0.95, 0.75, 0.55), max(0.0, streak - 0.72) * 0.8 * (1 - depth))
    return colour


def landscape(u, v, shore):
    # Sky: deep blue overhead to a warm glow at the horizon, a low sun behind the peaks.
    sky = mix((0.16, 0.22, 0.45), (0.98, 0.62, 0.38), smooth(0.0, 0.55, v))
    sun = math.exp(-((u - 0.64) ** 2 + ((v - 0.40) * 1.3) ** 2) / 0.004)
    glow = math.exp(-((u - 0.64) ** 2 + (v - 0.42) ** 2) / 0.05)
    sky = mix(sky, (1.0, 0.92, 0.72), min(1.0, sun * 1.4 + glow * 0.35))
    cloud = fractal(u * 4 + 0.3, v * 10, 5)
    if v < 0.35:
        sky = mix(sky, (0.98, 0.70, 0.62), max(0.0, cloud - 0.58) * 2.2 * (1 - v / 0.35))
    colour = sky
    # Far peaks with snow, then nearer hills, then the dark shore with fir trees.
    far = ridge(u, 21, 0.50, 0.26, 2.2)
    if v > far:
        snow = smooth(far + 0.05, far, v) * smooth(0.34, 0.28, far)
        rock = mix((0.40, 0.38, 0.52), (0.26, 0.26, 0.40), (v - far) * 6)
        colour = mix(rock, (0.95, 0.88, 0.90), snow * 0.85)
    near = ridge(u, 33, 0.60, 0.14, 3.0)
    if v > near:
        colour = mix((0.16, 0.24, 0.26), (0.10, 0.16, 0.18), (v - near) * 10)
    # Firs along the shore: narrow triangles on a comb of positions.
    cell = u * 42
    i = math.floor(cell)
    tree_height = 0.05 + 0.06 * hash_noise(i * 1.7, 3.3, 41)
    offset = cell - i - 0.5
    top = shore - tree_height
    if v > top and abs(offset) < (v - top) / tree_height * 0.42:
        colour = mix((0.06, 0.12, 0.10), (0.03, 0.07, 0.06), (v - top) / tree_height)
    if v > shore - 0.006:
        colour = (0.05, 0.07, 0.07)
    return colour


def lake(x, y):
    return lake_colour(x / 640.0, y / 480.0) + (1.0,)


# ---------------------------------------------------------------------------------------
# The ball's decorations (ids 58, 59, 60): the ball fills the 512 x 512 square, radius 254

BALL_R = 254.0


def ball_shine(x, y):
    dx, dy = (x - 256) / BALL_R, (y - 256) / BALL_R
    r2 = dx * dx + dy * dy
    if r2 > 1:
        return None
    # A rounded window reflection in the upper left, fading towards the centre.
    wx, wy = (dx + 0.42) / 0.30, (dy + 0.45) / 0.22
    window = smooth(1.0, 0.55, (wx ** 4 + wy ** 4) ** 0.25)
    bar = 1.0 if abs(dx + 0.42) < 0.012 or abs(dy + 0.45) < 0.010 else 0.0
    window *= (1 - 0.7 * bar) * (0.55 + 0.45 * smooth(0.2, -0.6, dy))
    # A thin bright arc along the upper left edge and a small glint at the lower right.
    edge = smooth(0.80, 0.97, r2) * smooth(1.0, 0.985, r2) * smooth(0.3, -0.7, dx + dy)
    glint = math.exp(-((dx - 0.45) ** 2 + (dy - 0.52) ** 2) / 0.0016)
    a = min(1.0, window * 0.75 + edge * 0.55 + glint * 0.9)
    if a <= 0.004:
        return None
    return (1.0, 1.0, 1.0, a)


def ball_rim(x, y):
    dx, dy = (x - 256) / BALL_R, (y - 256) / BALL_R
    r2 = dx * dx + dy * dy
    if r2 > 1:
        return None
    r = math.sqrt(r2)
    # Glass darkens towards the edge where the view grazes it.
    fresnel = smooth(0.72, 1.0, r) ** 1.5
    rim = (0.05, 0.08, 0.12, 0.75 * fresnel)
    # Light focused through the ball pools warm at the bottom inside the rim.
    caustic = math.exp(-((dx * 1.3) ** 2 + ((dy - 0.78) * 4.0) ** 2) / 0.12) * smooth(1.0, 0.9, r)
    if caustic > 0.01:
        warm = (1.0, 0.86, 0.55, 0.5 * caustic)
        a = rim[3] + warm[3] * (1 - rim[3])
        if a <= 0:
            return None
        t = warm[3] / a
        return mix(rim[:3], warm[:3], t) + (a,)
    return rim if rim[3] > 0.004 else None


def ball_stand(x, y):
    """512 x 256: a turned wooden stand, widest at the foot, a brass band under the ball."""
    u = (x - 256) / 256.0  # -1..1
    v = y / 256.0          # 0 top .. 1 bottom
    # Profile: half-width along the height.
    if v < 0.16:
        half = 0.62 + 0.10 * v / 0.16          # the cup under the ball
    elif v < 0.30:
        half = 0.56                            # brass band
    elif v < 0.78:
        half = 0.56 + 0.30 * smooth(0.30, 0.78, v)
    else:
        half = 0.88 + 0.06 * smooth(0.78, 0.86, v)
    if v < 0.02 or v > 0.97 or abs(u) > half:
        return None
    # Cylinder shading across the width, light from the upper left.
    s = u / half
    light = 0.35 + 0.65 * max(0.0, math.sqrt(max(0.0, 1 - s * s)) * 0.8 - s * 0.35)
    if 0.16 <= v < 0.30:
        base = (0.86, 0.66, 0.26)
        shine = math.exp(-((s + 0.35) ** 2) / 0.01) * 0.8
        c = mix(tuple(ch * light for ch in base), (1.0, 0.95, 0.8), shine)
    else:
        grain = fractal(u * 3, v * 40 + math.sin(u * 6) * 0.5, 61, 3)
        base = mix((0.36, 0.20, 0.10), (0.52, 0.30, 0.15), grain)
        c = tuple(ch * light for ch in base)
        # Turned grooves.
        for groove in (0.40, 0.70, 0.90):
            if abs(v - groove) < 0.008:
                c = tuple(ch * 0.6 for ch in c)
    return c + (1.0,)


# ---------------------------------------------------------------------------------------
# Showcase pictures

def harbour(x, y):
    u, v = x / 480.0, y / 320.0
    sky = mix((0.45, 0.68, 0.92), (0.86, 0.93, 0.98), v / 0.45)
    colour = sky
    # Houses along the quay: coloured blocks with windows and red roofs.
    if 0.30 < v < 0.52:
        cell = math.floor(u * 12)
        top = 0.33 + 0.06 * hash_noise(cell * 2.1, 1.0, 7)
        if v > top:
            hues = [(0.92, 0.76, 0.42), (0.80, 0.42, 0.32), (0.95, 0.92, 0.84), (0.45, 0.62, 0.72)]
            colour = hues[cell % 4]
            fx, fy = (u * 12) % 1, (v - top) * 30 % 1
            if 0.25 < fx < 0.45 or 0.6 < fx < 0.8:
                if 0.3 < fy < 0.7:
                    colour = (0.20, 0.26, 0.34)
        elif v > top - 0.04 * (1 - abs((u * 12) % 1 - 0.5) * 2):
            colour = (0.70, 0.24, 0.18)
    if 0.50 <= v < 0.53:
        colour = (0.55, 0.52, 0.48)  # quay wall
    if v >= 0.53:
        depth = (v - 0.53) / 0.47
        colour = mix((0.20, 0.50, 0.62), (0.06, 0.24, 0.36), depth)
        # Boats: two hulls with masts.
        for bx, hue in ((0.28, (0.85, 0.20, 0.16)), (0.68, (0.95, 0.95, 0.92))):
            if abs(u - bx) < 0.08 - (v - 0.6) * 0.3 and 0.60 < v < 0.68:
                colour = hue
        stripe = (fractal(u * 8, v * 60, 3) - 0.5)
        colour = mix(colour, (0.9, 0.95, 1.0), max(0.0, stripe) * 0.6)
    for bx in (0.28, 0.68):
        if abs(u - bx) < 0.003 and 0.38 < v < 0.60:
            colour = (0.25, 0.2, 0.15)
    return colour + (1.0,)


def tower(x, y):
    u, v = x / 240.0, y / 360.0
    colour = mix((0.10, 0.12, 0.32), (0.55, 0.35, 0.55), v / 0.7)
    star = hash_noise(x * 0.9, y * 0.9, 91)
    if v < 0.5 and star > 0.985:
        colour = (1.0, 1.0, 0.9)
    moon = (u - 0.72) ** 2 + (v - 0.16) ** 2
    if moon < 0.004:
        colour = (0.98, 0.95, 0.80)
    # A lighthouse on a rock: white and red bands, a lit lantern.
    if abs(u - 0.42) < 0.09 - (v - 0.3) * 0.06 and 0.28 < v < 0.82:
        band = int((v - 0.28) / 0.09) % 2
        colour = (0.92, 0.90, 0.88) if band == 0 else (0.78, 0.18, 0.16)
        colour = tuple(c * (0.7 + 0.3 * (0.42 - u + 0.09) / 0.18) for c in colour)
    if abs(u - 0.42) < 0.06 and 0.22 < v <= 0.28:
        colour = (1.0, 0.92, 0.55)
    beam = math.exp(-((v - 0.25 - (u - 0.42) * 0.12) ** 2) / 0.0008) * smooth(0.42, 1.0, u)
    colour = mix(colour, (1.0, 0.95, 0.7), beam * 0.6)
    if v > 0.80:
        rock = fractal(u * 6, v * 6, 95)
        colour = mix((0.10, 0.10, 0.12), (0.25, 0.22, 0.24), rock)
        if v > 0.9:
            colour = mix(colour, (0.08, 0.14, 0.30), 0.6)
    return colour + (1.0,)


def main():
    jobs = [
        (os.path.join(LIBRARY, "lake.png"), 640, 480, lake),
        (os.path.join(LIBRARY, "ball_shine.png"), 512, 512, ball_shine),
        (os.path.join(LIBRARY, "ball_rim.png"), 512, 512, ball_rim),
        (os.path.join(LIBRARY, "ball_stand.png"), 512, 256, ball_stand),
        (os.path.join(SHOWCASE, "harbour.png"), 480, 320, harbour),
        (os.path.join(SHOWCASE, "tower.png"), 240, 360, tower),
    ]
    for path, width, height, shade in jobs:
        write_png(path, width, height, render(width, height, shade))
        print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
