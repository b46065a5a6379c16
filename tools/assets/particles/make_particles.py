#!/usr/bin/env python3
"""Generates the particle sprites and the particle showcase picture (standard library only).

    python3 tools/assets/particles/make_particles.py

writes, deterministically:
    scenes/library/particles/fish_strip.png    4 frames of 64 x 32, a fish facing right
    scenes/library/particles/bird_strip.png    4 frames of 64 x 32, a gull flapping, facing right
    scenes/library/particles/ghost.png         64 x 64, a soft white ghost
    scenes/library/particles/bubble.png        32 x 32, an air bubble (flows)
    scenes/library/particles/rain.png          8 x 64, a rain streak, head at the bottom
    scenes/library/particles/lantern_strip.png 4 frames of 32 x 64, a lantern whose flame flickers
    scenes/library/particles/flower.png        32 x 64, a flower on its stem, root at the bottom
    scenes/library/particles/spark_strip.png   4 frames of 64 x 64, an electric discharge
    scenes/library/particles/fog.png           64 x 64, a soft puff of fog
    scenes/library/particles/god_ray.png       32 x 128, a shaft of light
    scenes/library/particles/sparkle.png       32 x 32, a four-pointed glint
    scenes/library/particles/lightning.png     64 x 128, a forked lightning bolt
    scenes/library/particles/grass.png         16 x 64, a grass blade, root at the bottom
    scenes/library/particles/glow.png          64 x 64, the glow of an arc: a soft band in each half
    scenes/library/particles/arc_thin.png      256 x 64, two thin arc variants stacked
    scenes/library/particles/arc_plasma.png    256 x 64, two thick arc variants stacked
    scenes/showcase/particles/seaside.png      480 x 320, sky above a sea seen from below
    scenes/showcase/particles/storm.png        480 x 320, a village street on a stormy night
    scenes/showcase/particles/glade.png        480 x 320, a forest glade in the morning
"""

import math
import os
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SUPERSAMPLE = 4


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


def render(width, height, shade, supersample=SUPERSAMPLE):
    """shade(x, y) -> (r, g, b, a) floats 0..1 or None; averaged over supersample^2 samples
    per pixel with premultiplied colour, stored straight (not premultiplied)."""
    rgba = bytearray(width * height * 4)
    step = 1.0 / supersample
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
            n = supersample * supersample
            i = (py * width + px) * 4
            if a > 0:
                rgba[i:i + 4] = bytes((round(255 * r / a), round(255 * g / a), round(255 * b / a),
                                       round(255 * a / n)))
    return rgba


def strip(frames, width, height, shade_frame, supersample=SUPERSAMPLE):
    """Frames side by side: shade_frame(frame, x, y) in frame-local pixels."""
    return render(width * frames, height,
                  lambda x, y: shade_frame(int(x // width), x % width, y), supersample)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def fish(frame, x, y):
    # Body: an ellipse centred at (36, 16); tail: a triangle that swings with the frame.
    cx, cy = 36.0, 16.0
    swing = math.sin(frame * math.pi / 2) * 4.0
    dx, dy = (x - cx) / 22.0, (y - cy) / 10.0
    inside_body = dx * dx + dy * dy <= 1.0
    tx = x - 4.0
    tail_y = y - (cy + swing * (1 - tx / 12.0))
    inside_tail = 0.0 <= tx <= 12.0 and abs(tail_y) <= 9.0 * (1 - tx / 12.0) + 1.0
    fin = 30 <= x <= 40 and 4 + (x - 30) * 0.4 <= y <= 8 and not inside_body
    if not (inside_body or inside_tail or fin):
        return None
    if (x - 50.0) ** 2 + (y - 13.5) ** 2 <= 4.0:
        return (0.05, 0.05, 0.1, 1.0)  # eye
    stripe = (int((x + 2 * y) / 6) % 2) == 0 and inside_body
    top = (0.98, 0.55, 0.12)
    belly = (1.0, 0.86, 0.45)
    colour = mix(top, belly, max(0.0, min(1.0, (y - 8) / 14.0)))
    if stripe:
        colour = mix(colour, (1.0, 1.0, 1.0), 0.45)
    if inside_tail and not inside_body:
        colour = (0.95, 0.42, 0.08)
    return colour + (1.0,)


def bird(frame, x, y):
    # A gull seen from the side: body ellipse, head, beak and a wing whose tip rises and
    # falls with the frame.
    lift = [-13.0, -5.0, 8.0, -5.0][frame]
    if ((x - 30.0) / 14.0) ** 2 + ((y - 18.0) / 4.5) ** 2 <= 1.0:
        return (0.96, 0.96, 0.98, 1.0)
    if (x - 45.0) ** 2 + (y - 15.5) ** 2 <= 16.0:
        if (x - 46.5) ** 2 + (y - 14.5) ** 2 <= 1.2:
            return (0.05, 0.05, 0.05, 1.0)
        return (0.96, 0.96, 0.98, 1.0)
    if 48.0 <= x <= 55.0 and abs(y - 16.5 - (x - 48.0) * 0.1) <= 1.2 - (x - 48.0) * 0.15:
        return (0.98, 0.72, 0.1, 1.0)
    # Wing: from the shoulder (28, 17) towards the tip (14, 17 + lift), thick at the root.
    for t in (i / 20.0 for i in range(21)):
        wx = 28.0 - 16.0 * t
        wy = 17.0 + lift * t
        radius = 4.5 * (1.0 - t) + 1.0
        if (x - wx) ** 2 + (y - wy) ** 2 <= radius * radius:
            return (0.55, 0.58, 0.64, 1.0) if t > 0.6 else (0.85, 0.86, 0.9, 1.0)
    if 10.0 <= x <= 17.0 and abs(y - 18.0) <= (x - 10.0) * 0.35:
        return (0.3, 0.3, 0.32, 1.0)  # tail
    return None


def ghost(x, y):
    # A rounded head over a skirt with a wavy hem, fading at the edges.
    cx = 32.0
    if y < 30.0:
        d = math.hypot(x - cx, y - 30.0)
        inside = d <= 22.0
        edge = max(0.0, min(1.0, (22.0 - d) / 4.0))
    else:
        hem = 58.0 + 3.0 * math.sin((x - 10.0) / 44.0 * 3 * 2 * math.pi)
        inside = abs(x - cx) <= 22.0 and y <= hem
        edge = max(0.0, min(1.0, min(22.0 - abs(x - cx), hem - y) / 4.0))
    if not inside:
        return None
    for ex in (24.0, 40.0):
        if ((x - ex) / 3.5) ** 2 + ((y - 26.0) / 5.0) ** 2 <= 1.0:
            return (0.1, 0.12, 0.2, 0.9)
    if ((x - cx) / 4.0) ** 2 + ((y - 38.0) / 3.0) ** 2 <= 1.0:
        return (0.1, 0.12, 0.2, 0.8)
    return (0.92, 0.95, 1.0, 0.35 + 0.6 * edge)


def seaside_picture(width, height):
    # Upper 45 %: a sky with a low sun; below: the sea seen from under the surface, with
    # light shafts, a sandy floor and a few rocks. One sample per pixel (it is large).
    horizon = int(height * 0.45)
    rgba = bytearray(width * height * 4)
    for y in range(height):
        for x in range(width):
            if y < horizon:
                t = y / horizon
                c = mix((0.30, 0.55, 0.92), (0.98, 0.82, 0.62), t ** 1.6)
                sun = math.hypot(x - width * 0.72, y - horizon * 0.78)
                glow = max(0.0, 1.0 - sun / (height * 0.18))
                c = mix(c, (1.0, 0.95, 0.75), glow ** 2)
                cloud = math.sin(x / 37.0) + math.sin(x / 13.0 + y / 9.0) * 0.5
                if y < horizon * 0.4 and cloud > 1.1:
                    c = mix(c, (1.0, 1.0, 1.0), min(1.0, (cloud - 1.1) * 2.0) * 0.6)
            else:
                t = (y - horizon) / (height - horizon)
                c = mix((0.10, 0.55, 0.70), (0.02, 0.14, 0.30), t)
                shaft = math.sin((x + (y - horizon) * 0.45) / 23.0) * math.sin(x / 71.0)
                if shaft > 0.55:
                    c = mix(c, (0.55, 0.85, 0.90), (shaft - 0.55) * 0.6 * (1.0 - t))
                if y < horizon + 3:
                    c = mix(c, (0.85, 0.95, 1.0), 0.5)
                floor = height - 28 + 6 * math.sin(x / 40.0) + 3 * math.sin(x / 11.0)
                if y > floor:
                    c = mix((0.62, 0.55, 0.38), (0.40, 0.34, 0.22), min(1.0, (y - floor) / 30.0))
                for rx, ry, rr in ((70, height - 20, 26), (400, height - 14, 34)):
                    if math.hypot((x - rx) * 0.8, y - ry) < rr:
                        c = (0.18, 0.20, 0.22)
            i = (y * width + x) * 4
            rgba[i:i + 4] = bytes((round(255 * c[0]), round(255 * c[1]), round(255 * c[2]), 255))
    return rgba


# --- Helpers for the families of flows, static objects, atmosphere and arcs -------------


def clamp(v, lo=0.0, hi=1.0):
    return max(lo, min(hi, v))


def smooth(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def hash01(i, seed):
    """A repeatable value in [0, 1] for an integer and a seed."""
    h = (i * 374761393 + seed * 668265263 + 0x9E3779B9) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def noise1(x, seed):
    i = math.floor(x)
    f = x - i
    t = f * f * (3.0 - 2.0 * f)
    return hash01(i, seed) * (1.0 - t) + hash01(i + 1, seed) * t


def noise2(x, y, seed):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    tx, ty = fx * fx * (3.0 - 2.0 * fx), fy * fy * (3.0 - 2.0 * fy)

    def corner(cx, cy):
        return hash01(cx * 7919 + cy * 104729, seed)

    top = corner(ix, iy) * (1.0 - tx) + corner(ix + 1, iy) * tx
    bottom = corner(ix, iy + 1) * (1.0 - tx) + corner(ix + 1, iy + 1) * tx
    return top * (1.0 - ty) + bottom * ty


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else clamp(((px - ax) * dx + (py - ay) * dy) / length2)
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def polyline_distance(px, py, points):
    return min(segment_distance(px, py, *points[i], *points[i + 1]) for i in range(len(points) - 1))


def jagged(start, end, pieces, spread, seed):
    """A zigzag from start to end: interior points pushed sideways by up to `spread`."""
    (ax, ay), (bx, by) = start, end
    nx, ny = ay - by, bx - ax
    length = math.hypot(nx, ny) or 1.0
    nx, ny = nx / length, ny / length
    points = [start]
    for i in range(1, pieces):
        t = i / pieces
        push = (hash01(i, seed) * 2.0 - 1.0) * spread
        points.append((ax + (bx - ax) * t + nx * push, ay + (by - ay) * t + ny * push))
    points.append(end)
    return points


def electric(d, core, glow, tint):
    """Shade of a bolt at distance d: a white core inside `core`, a tinted halo beyond."""
    if d <= core:
        return (1.0, 1.0, 1.0, 1.0)
    halo = math.exp(-((d - core) / glow) ** 2)
    if halo < 0.01:
        return None
    white = math.exp(-((d - core) / (0.35 * glow)) ** 2)
    return mix(tint, (1.0, 1.0, 1.0), white) + (halo,)


# --- Sprites -----------------------------------------------------------------------------


def bubble(x, y):
    d = math.hypot(x - 16.0, y - 16.0) / 13.5
    if d > 1.0:
        return None
    if math.hypot((x - 11.0) / 1.3, y - 10.0) <= 3.0:
        return (1.0, 1.0, 1.0, 0.95)  # the window's reflection
    if math.hypot(x - 21.0, y - 22.0) <= 1.4:
        return (1.0, 1.0, 1.0, 0.6)
    rim = smooth(0.72, 0.97, d)
    return (0.78 + 0.2 * rim, 0.93, 1.0, 0.12 + 0.7 * rim)


def rain_streak(x, y):
    across = math.exp(-((x - 4.0) / 1.3) ** 2)
    along = smooth(0.0, 64.0, y) ** 1.6  # a faint tail above a brighter head
    head = smooth(50.0, 62.0, y) * (1.0 - smooth(62.0, 64.0, y))
    a = across * (0.05 + 0.6 * along + 0.3 * head)
    return (0.82, 0.9, 1.0, clamp(a)) if a > 0.004 else None


def lantern(frame, x, y):
    # A hanging lantern: ring, roof, glass with a flame that flickers from frame to
    # frame, a base and a soft halo of its light.
    flicker = (1.0, 0.82, 0.94, 0.72)[frame]
    sway = (0.0, 0.6, -0.4, 0.3)[frame]
    cx = 16.0
    dark = (0.12, 0.1, 0.09, 1.0)
    if 2.0 <= y <= 7.0 and 2.0 <= math.hypot(x - cx, y - 4.5) <= 3.0:
        return dark
    if 7.0 <= y <= 14.0 and abs(x - cx) <= 3.0 + (y - 7.0) * 1.3:
        return (0.2, 0.16, 0.13, 1.0) if y > 12.5 else dark
    if 50.0 <= y <= 55.0 and abs(x - cx) <= 10.0 - (y - 50.0) * 0.6:
        return dark
    if 55.0 <= y <= 60.0 and abs(x - cx) <= 2.0:
        return dark
    if 14.0 <= y <= 50.0 and abs(x - cx) <= 9.0:
        if abs(x - cx) >= 8.0 or abs(x - cx) <= 0.6 and y < 24.0:
            return dark  # the frame and the wick's holder
        fx, fy = (x - cx - sway) / 3.2, (y - 36.0) / 7.5
        flame = fx * fx + fy * fy * (1.0 if fy > 0 else 0.55)
        if flame <= 1.0:
            return mix((1.0, 0.98, 0.8), (1.0, 0.62, 0.12), clamp(flame)) + (1.0,)
        light = flicker * (0.55 + 0.45 * math.exp(-((x - cx) ** 2 + (y - 34.0) ** 2) / 90.0))
        return (1.0, 0.72 * light + 0.2, 0.3 * light, 0.55 + 0.4 * light)
    halo = math.exp(-((x - cx) ** 2 + (y - 34.0) ** 2) / 130.0) * 0.45 * flicker
    return (1.0, 0.78, 0.4, halo) if halo > 0.01 else None


def flower(x, y):
    # Root at the middle of the bottom edge: the sprite sways about it.
    stem_x = 16.0 + 1.2 * math.sin((64.0 - y) / 40.0 * math.pi)
    bx, by = 16.0, 15.0
    r = math.hypot(x - bx, y - by)
    if r <= 3.2:
        dots = 0.15 * (noise2(x * 1.7, y * 1.7, 5) - 0.5)
        return (0.98, 0.72 + dots, 0.15, 1.0)
    angle = math.atan2(y - by, x - bx)
    petal = 7.0 + 5.0 * abs(math.cos(2.5 * angle))
    if r <= petal:
        t = r / petal
        return mix((0.98, 0.95, 1.0), (0.92, 0.32, 0.62), t ** 0.8) + (1.0,)
    for lx, ly, tilt in ((11.5, 44.0, 0.6), (20.5, 36.0, -0.6)):
        u = (x - lx) * math.cos(tilt) + (y - ly) * math.sin(tilt)
        v = -(x - lx) * math.sin(tilt) + (y - ly) * math.cos(tilt)
        if (u / 5.5) ** 2 + (v / 2.0) ** 2 <= 1.0:
            return (0.25, 0.6 + 0.05 * u / 5.5, 0.18, 1.0)
    if y >= 20.0 and abs(x - stem_x) <= 1.1:
        return (0.22, 0.52, 0.16, 1.0)
    return None


SPARK_BOLTS = []
for _frame in range(4):
    _bolts = []
    for _b in range(5):
        _angle = (_b + hash01(_b, 40 + _frame)) / 5.0 * 2.0 * math.pi
        _reach = 19.0 + 10.0 * hash01(_b, 50 + _frame)
        _end = (32.0 + math.cos(_angle) * _reach, 32.0 + math.sin(_angle) * _reach)
        _bolts.append(jagged((32.0, 32.0), _end, 5, 4.5, 60 + 7 * _frame + _b))
    SPARK_BOLTS.append(_bolts)


def spark(frame, x, y):
    d = min(polyline_distance(x, y, bolt) for bolt in SPARK_BOLTS[frame])
    core = electric(d, 0.6, 4.5, (0.45, 0.65, 1.0))
    ball = math.hypot(x - 32.0, y - 32.0)
    if ball <= 2.5:
        return (1.0, 1.0, 1.0, 1.0)
    return core


FOG_BLOBS = [(32.0 + 17.0 * math.cos(i * 2.4) * (0.3 + 0.7 * hash01(i, 13)),
              32.0 + 13.0 * math.sin(i * 2.4) * (0.3 + 0.7 * hash01(i, 14)),
              6.0 + 5.0 * hash01(i, 15)) for i in range(11)]


def fog(x, y):
    # Overlapping soft blobs, thinning out towards the edge of the sprite.
    d = math.hypot(x - 32.0, y - 32.0) / 31.0
    if d >= 1.0:
        return None
    density = sum(math.exp(-((x - bx) ** 2 + (y - by) ** 2) / (r * r)) for bx, by, r in FOG_BLOBS)
    a = clamp(0.5 * density) ** 1.3 * (1.0 - smooth(0.2, 1.0, d)) * 0.8
    return (0.9, 0.92, 0.96, a) if a > 0.003 else None


def god_ray(x, y):
    across = math.exp(-((x - 16.0) / 7.0) ** 2) * (1.0 - smooth(13.0, 16.0, abs(x - 16.0)))
    streaks = 0.8 + 0.2 * noise1(x / 2.5, 21)
    along = smooth(0.0, 14.0, y) * (1.0 - 0.75 * smooth(20.0, 128.0, y))
    a = across * streaks * along * 0.6
    return (1.0, 0.95, 0.78, a) if a > 0.003 else None


def sparkle(x, y):
    dx, dy = x - 16.0, y - 16.0
    r = math.hypot(dx, dy)
    core = math.exp(-(r / 2.2) ** 2)
    spikes = (math.exp(-(dx / 0.9) ** 2) * max(0.0, 1.0 - abs(dy) / 15.5) ** 2 +
              math.exp(-(dy / 0.9) ** 2) * max(0.0, 1.0 - abs(dx) / 15.5) ** 2)
    u, v = (dx + dy) * 0.7071, (dx - dy) * 0.7071
    diagonals = 0.45 * (math.exp(-(u / 0.8) ** 2) * max(0.0, 1.0 - abs(v) / 8.0) ** 2 +
                        math.exp(-(v / 0.8) ** 2) * max(0.0, 1.0 - abs(u) / 8.0) ** 2)
    halo = 0.25 * math.exp(-(r / 6.0) ** 2)
    a = clamp(core + spikes + diagonals + halo)
    return (1.0, 0.97, 0.86, a) if a > 0.003 else None


LIGHTNING_BOLTS = [jagged((31.0, 4.0), (27.0, 122.0), 11, 7.0, 70)]
LIGHTNING_BOLTS.append(jagged(LIGHTNING_BOLTS[0][4], (52.0, 86.0), 5, 4.0, 71))
LIGHTNING_BOLTS.append(jagged(LIGHTNING_BOLTS[0][7], (12.0, 108.0), 4, 3.0, 72))


def lightning(x, y):
    d = polyline_distance(x, y, LIGHTNING_BOLTS[0])
    branches = min(polyline_distance(x, y, bolt) for bolt in LIGHTNING_BOLTS[1:])
    main = electric(d, 1.1, 7.0, (0.62, 0.6, 1.0))
    side = electric(branches, 0.5, 4.0, (0.62, 0.6, 1.0))
    shade = (main if main[3] >= side[3] else side) if main and side else (main or side)
    if not shade:
        return None
    # Both ends taper off inside the sprite, so that no edge of it shows.
    ends = smooth(0.0, 16.0, y) * (1.0 - smooth(104.0, 126.0, y))
    return shade[:3] + (shade[3] * ends,)


def grass(x, y):
    # Root at the middle of the bottom edge, the tip leaning a little to the right.
    t = 1.0 - y / 64.0  # 0 at the root, 1 at the tip
    centre = 8.0 + 3.0 * t * t
    half = 2.8 * (1.0 - t) ** 0.8 + 0.15
    if abs(x - centre) > half:
        return None
    c = mix((0.12, 0.34, 0.07), (0.6, 0.82, 0.28), t)
    if abs(x - centre) < half * 0.25:
        c = mix(c, (0.75, 0.9, 0.45), 0.3)
    return c + (1.0,)


def glow(x, y):
    # The glow of an arc, laid out like the arc textures: the same soft band in each half,
    # fading out before the edges of its half. Along its middle part (u 0.195 to 0.805) it
    # dims a little towards both ends, so that where the segments of a moving arc do not
    # quite meet, their glows blend into each other instead of showing steps; it fades out
    # over the end caps.
    u, v = x / 64.0, y % 32.0
    across = (1.0 - smooth(0.0, 1.0, abs(v - 16.0) / 15.0)) ** 1.6
    if 0.195 <= u <= 0.805:
        w = (u - 0.5) / 0.305
        along = 1.0 - 0.45 * w * w
    else:
        along = 0.55 * smooth(0.03, 0.195, u) * (1.0 - smooth(0.805, 0.97, u))
    a = across * along
    return (1.0, 1.0, 1.0, a) if a > 0.002 else None


def arc_variant(u, v, variant, thick, seed):
    """One arc variant at u (0..1 along the arc) and v (0..32 across its half). The middle
    part (u 0.195 to 0.805) starts and ends on the centre line, so that segments join;
    outside it the arc narrows to rounded end caps."""
    inner = smooth(0.0, 1.0, (u - 0.195) / 0.61) if 0.195 < u < 0.805 else 0.0
    bend = math.sin(math.pi * clamp((u - 0.195) / 0.61))
    wiggle = (noise1(u * 9.0, seed + variant) - 0.5) * 7.0 + (noise1(u * 27.0, seed + 9 + variant) - 0.5) * 2.5
    centre = 16.0 + wiggle * bend * (1.0 if inner >= 0.0 else 0.0)
    cap = smooth(0.02, 0.16, u) * (1.0 - smooth(0.84, 0.98, u))
    d = abs(v - centre)
    core = (2.2 if thick else 0.8) * (0.4 + 0.6 * cap)
    halo = (7.5 if thick else 4.5) * (0.5 + 0.5 * cap)
    shade = electric(d, core, halo, (0.55, 0.75, 1.0) if not thick else (0.75, 0.6, 1.0))
    if not shade:
        return None
    return shade[:3] + (shade[3] * (0.25 + 0.75 * cap),)


def arc(thick):
    seed = 80 if thick else 90

    def shade(x, y):
        variant = 0 if y < 32.0 else 1
        return arc_variant(x / 256.0, y - 32.0 * variant, variant, thick, seed)
    return shade


# --- Showcase pictures -----------------------------------------------------------------


def storm_picture(width, height):
    # A village street at night under storm clouds: house silhouettes with lit windows,
    # a wet street that mirrors the sky.
    horizon = int(height * 0.62)
    rgba = bytearray(width * height * 4)
    roofs = []
    x0 = 0
    for i in range(9):
        w = 40 + int(hash01(i, 3) * 40)
        roofs.append((x0, x0 + w, horizon - 40 - int(hash01(i, 4) * 70), hash01(i, 5) > 0.4))
        x0 += w
    for y in range(height):
        for x in range(width):
            if y < horizon:
                t = y / horizon
                c = mix((0.05, 0.06, 0.12), (0.16, 0.18, 0.26), t)
                cloud = noise2(x / 60.0, y / 26.0, 31) * 0.7 + noise2(x / 19.0, y / 11.0, 32) * 0.3
                c = mix(c, (0.28, 0.3, 0.38), smooth(0.45, 0.85, cloud) * (1.0 - t * 0.6))
                for left, right, top, gable in roofs:
                    if left <= x < right:
                        peak = top - (min(x - left, right - x) * 0.6 if gable else 0.0)
                        if y >= peak:
                            c = (0.04, 0.04, 0.06)
                            wx, wy = (x - left) % 18, (y - top) % 22
                            lit = hash01((x - left) // 18 * 31 + (y - top) // 22 + left, 6) > 0.55
                            if y > top + 6 and 5 <= wx <= 12 and 6 <= wy <= 15 and lit:
                                c = (0.95, 0.72, 0.32)
            else:
                t = (y - horizon) / (height - horizon)
                c = mix((0.1, 0.1, 0.14), (0.05, 0.05, 0.07), t)
                sheen = noise2(x / 30.0, y / 4.0, 33)
                c = mix(c, (0.22, 0.24, 0.32), smooth(0.55, 0.9, sheen) * (1.0 - t) * 0.8)
                if horizon <= y < horizon + 3:
                    c = (0.08, 0.08, 0.1)
            i = (y * width + x) * 4
            rgba[i:i + 4] = bytes((round(255 * c[0]), round(255 * c[1]), round(255 * c[2]), 255))
    return rgba


def glade_picture(width, height):
    # A forest glade in the morning: a bright sky between trunks under a soft canopy,
    # paler trees in the distance, a meadow below.
    meadow = int(height * 0.7)
    trunks = [(28, 22), (95, 14), (372, 18), (440, 26), (190, 8), (300, 9)]
    distant = [(60, 5), (140, 4), (236, 6), (262, 4), (340, 5), (410, 4)]
    rgba = bytearray(width * height * 4)
    for y in range(height):
        for x in range(width):
            if y < meadow:
                t = y / meadow
                c = mix((0.72, 0.84, 0.9), (0.94, 0.92, 0.74), t)
                for tx, tw in distant:
                    if abs(x - tx) < tw / 2 and y > meadow * 0.3:
                        c = mix(c, (0.55, 0.6, 0.5), 0.45)
                leaves = noise2(x / 22.0, y / 18.0, 41) * 0.7 + noise2(x / 7.0, y / 6.0, 42) * 0.3
                canopy = smooth(0.2, 0.75, 1.0 - t) * 0.9 + 0.25 * (abs(x - width / 2) / (width / 2))
                cover = smooth(-0.05, 0.05, canopy - leaves)
                leaf = mix((0.12, 0.3, 0.12), (0.34, 0.54, 0.2), leaves)
                c = mix(c, leaf, cover)
                for tx, tw in trunks:
                    across = (x - tx - math.sin(y / 40.0) * 2.0) / (tw / 2)
                    if abs(across) < 1.0:
                        bark = noise2(x / 3.0, y / 14.0, 43)
                        lit = 0.75 + 0.25 * (1.0 - across) / 2.0
                        c = tuple(v * lit for v in mix((0.16, 0.11, 0.07), (0.32, 0.23, 0.15), bark))
            else:
                t = (y - meadow) / (height - meadow)
                c = mix((0.42, 0.64, 0.22), (0.18, 0.38, 0.1), t)
                c = mix(c, (0.58, 0.74, 0.3), noise2(x / 5.0, y / 3.0, 44) * 0.35)
            i = (y * width + x) * 4
            rgba[i:i + 4] = bytes((round(255 * c[0]), round(255 * c[1]), round(255 * c[2]), 255))
    return rgba


def main():
    library = os.path.join(ROOT, "scenes", "library", "particles")
    showcase = os.path.join(ROOT, "scenes", "showcase", "particles")
    write_png(os.path.join(library, "fish_strip.png"), 256, 32, strip(4, 64, 32, fish))
    write_png(os.path.join(library, "bird_strip.png"), 256, 32, strip(4, 64, 32, bird))
    write_png(os.path.join(library, "ghost.png"), 64, 64, render(64, 64, ghost))
    write_png(os.path.join(showcase, "seaside.png"), 480, 320, seaside_picture(480, 320))
    write_png(os.path.join(library, "bubble.png"), 32, 32, render(32, 32, bubble))
    write_png(os.path.join(library, "rain.png"), 8, 64, render(8, 64, rain_streak))
    write_png(os.path.join(library, "lantern_strip.png"), 128, 64, strip(4, 32, 64, lantern))
    write_png(os.path.join(library, "flower.png"), 32, 64, render(32, 64, flower))
    write_png(os.path.join(library, "spark_strip.png"), 256, 64, strip(4, 64, 64, spark, 2))
    write_png(os.path.join(library, "fog.png"), 64, 64, render(64, 64, fog))
    write_png(os.path.join(library, "god_ray.png"), 32, 128, render(32, 128, god_ray))
    write_png(os.path.join(library, "sparkle.png"), 32, 32, render(32, 32, sparkle))
    write_png(os.path.join(library, "lightning.png"), 64, 128, render(64, 128, lightning, 2))
    write_png(os.path.join(library, "grass.png"), 16, 64, render(16, 64, grass))
    write_png(os.path.join(library, "glow.png"), 64, 64, render(64, 64, glow))
    write_png(os.path.join(library, "arc_thin.png"), 256, 64, render(256, 64, arc(False), 2))
    write_png(os.path.join(library, "arc_plasma.png"), 256, 64, render(256, 64, arc(True), 2))
    write_png(os.path.join(showcase, "storm.png"), 480, 320, storm_picture(480, 320))
    write_png(os.path.join(showcase, "glade.png"), 480, 320, glade_picture(480, 320))


if __name__ == "__main__":
    main()
