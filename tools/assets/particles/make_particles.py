#!/usr/bin/env python3
"""Generates the particle sprites and the particle showcase picture (standard library only).

    python3 tools/assets/particles/make_particles.py

writes, deterministically:
    scenes/library/particles/fish_strip.png    4 frames of 64 x 32, a fish facing right
    scenes/library/particles/bird_strip.png    4 frames of 64 x 32, a gull flapping, facing right
    scenes/library/particles/ghost.png         64 x 64, a soft white ghost
    scenes/showcase/particles/seaside.png      480 x 320, sky above a sea seen from below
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


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) floats 0..1 or None; averaged over SUPERSAMPLE^2 samples
    per pixel with premultiplied colour, stored straight (not premultiplied)."""
    rgba = bytearray(width * height * 4)
    step = 1.0 / SUPERSAMPLE
    for py in range(height):
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    c = shade(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if c:
                        r += c[0] * c[3]
                        g += c[1] * c[3]
                        b += c[2] * c[3]
                        a += c[3]
            n = SUPERSAMPLE * SUPERSAMPLE
            i = (py * width + px) * 4
            if a > 0:
                rgba[i:i + 4] = bytes((round(255 * r / a), round(255 * g / a), round(255 * b / a),
                                       round(255 * a / n)))
    return rgba


def strip(frames, width, height, shade_frame):
    """Frames side by side: shade_frame(frame, x, y) in frame-local pixels."""
    return render(width * frames, height,
                  lambda x, y: shade_frame(int(x // width), x % width, y))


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


def main():
    library = os.path.join(ROOT, "scenes", "library", "particles")
    showcase = os.path.join(ROOT, "scenes", "showcase", "particles")
    write_png(os.path.join(library, "fish_strip.png"), 256, 32, strip(4, 64, 32, fish))
    write_png(os.path.join(library, "bird_strip.png"), 256, 32, strip(4, 64, 32, bird))
    write_png(os.path.join(library, "ghost.png"), 64, 64, render(64, 64, ghost))
    write_png(os.path.join(showcase, "seaside.png"), 480, 320, seaside_picture(480, 320))


if __name__ == "__main__":
    main()
