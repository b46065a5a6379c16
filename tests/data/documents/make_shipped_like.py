#!/usr/bin/env python3
"""Writes shipped_like.json and its assets: a document built like the wallpapers people own.

    python3 tests/data/documents/make_shipped_like.py

Two slides, each a picture with its brushes (a blinking light, a drift and a water brush
on the first; three drifts and a water brush on the second), seven masks, one MP3 under
both slides. As in the original's documents, the three effects are embedded as compiled
Direct3D effect records ("common_res.dll" 76, 90, 91, bytes starting 01 09 FF FE), which
this player cannot use, and the water bump map "common_res.dll" 89 is embedded as a PNG.
The brushes come from scenes/default/scene.json; pictures, masks and bump map are small
ones made here with detail everywhere, so that every brush visibly moves its region; the
masks do not overlap, so that each region shows one brush. The build packs the document
(tests/app/CMakeLists.txt).
"""
import copy
import json
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
ASSETS = os.path.join(HERE, "assets", "shipped_like")
sys.path.insert(0, HERE)
from make_pictures import write_png  # noqa: E402

WIDTH, HEIGHT = 192, 108
MASK_SIDE = 64
COMPILED_EFFECT = bytes((0x01, 0x09, 0xFF, 0xFE)) + b"compiled effect placeholder".ljust(60, b".")


def detail(x, y, seed):
    """Texture in 0..1 that changes within a few pixels in every direction."""
    return 0.5 + 0.25 * math.sin(0.9 * x + seed) * math.cos(0.7 * y - seed) + \
        0.25 * math.sin(0.31 * x + 0.47 * y + 2 * seed)


def lake(x, y):
    v = y / HEIGHT
    d = detail(x, y, 1.0)
    if v < 0.4:  # evening sky with clouds
        r, g, b = 200 * d + 40, 120 * d + 40, 140 + 80 * d
    elif v < 0.62:  # shore and a house
        r, g, b = 60 + 40 * d, 80 + 50 * d, 40 + 20 * d
    else:  # lake
        r, g, b = 30 + 40 * d, 60 + 60 * d, 120 + 100 * d
    return bytes(int(max(0, min(255, c))) for c in (r, g, b))


def river(x, y):
    v = y / HEIGHT
    d = detail(x, y, 2.5)
    if v < 0.3:
        r, g, b = 150 + 90 * d, 170 + 70 * d, 220 + 30 * d
    elif v < 0.55:
        r, g, b = 90 + 60 * d, 100 + 60 * d, 110 + 60 * d
    elif x < WIDTH * 0.42:
        r, g, b = 50 + 50 * d, 120 + 80 * d, 30 + 30 * d
    else:
        r, g, b = 40 + 60 * d, 90 + 70 * d, 140 + 90 * d
    return bytes(int(max(0, min(255, c))) for c in (r, g, b))


def bump(x, y):
    # Unsigned offsets around 128 (the water effect reads them as 2 * value - 1).
    u = 128 + 100 * math.sin(2 * math.pi * (x + 0.5 * y) / 16)
    v = 128 + 100 * math.cos(2 * math.pi * (y - 0.3 * x) / 21)
    return bytes((int(u), int(v), 128))


# Mask regions in picture fractions (left, top, right, bottom), one per brush in order.
REGIONS = [
    (0.10, 0.44, 0.30, 0.60),  # lake: window light
    (0.00, 0.00, 1.00, 0.36),  # lake: drifting clouds
    (0.00, 0.66, 1.00, 1.00),  # lake: water
    (0.00, 0.34, 1.00, 0.52),  # river: valley mist
    (0.00, 0.00, 1.00, 0.28),  # river: drifting clouds
    (0.00, 0.58, 0.40, 1.00),  # river: grass
    (0.46, 0.60, 1.00, 1.00),  # river: water
]


def mask_dds(region):
    """An A8 DDS with a full mip chain, like the original's masks (which are 512 wide)."""
    left, top, right, bottom = region
    levels = []
    side = MASK_SIDE
    while side >= 1:
        level = bytearray()
        for y in range(side):
            for x in range(side):
                u, v = (x + 0.5) / side, (y + 0.5) / side
                level.append(255 if left <= u < right and top <= v < bottom else 0)
        levels.append(bytes(level))
        side //= 2
    header = struct.pack("<4sIIIIIII44x", b"DDS ", 124, 0x2100F, MASK_SIDE, MASK_SIDE,
                         MASK_SIDE, 0, len(levels))
    header += struct.pack("<IIIIIIII", 32, 0x2, 0, 8, 0, 0, 0, 0xFF)
    header += struct.pack("<IIIII", 0x401008, 0, 0, 0, 0)
    return header + b"".join(levels)


def node_list(node, name):
    for field in node["fields"]:
        if field.get("list") == name:
            return field["items"]
    raise KeyError(name)


def record(name, file_name):
    return {"name": "record", "link": {"id": 0, "library": "", "name": name, "file": file_name}}


def library_record(key, data_field):
    link = {"id": key, "library": "common_res.dll", "name": ""}
    link.update(data_field)
    return {"name": "record", "link": link}


def entry(path, key, records):
    return [{"name": "link", "string": path}, {"name": "key", "int64": key},
            {"list": "values", "items": records}]


def main():
    os.makedirs(ASSETS, exist_ok=True)
    write_png(os.path.join(ASSETS, "lake.png"), WIDTH, HEIGHT, lake)
    write_png(os.path.join(ASSETS, "river.png"), WIDTH, HEIGHT, river)
    write_png(os.path.join(ASSETS, "water_bump.png"), 64, 64, bump)
    for index, region in enumerate(REGIONS):
        with open(os.path.join(ASSETS, "mask%d.dds" % (index + 1)), "wb") as out:
            out.write(mask_dds(region))

    with open(os.path.join(ROOT, "scenes", "default", "scene.json")) as source:
        scene = json.load(source)
    document = copy.deepcopy(scene)
    slides = node_list(document["show"], "slides")
    pictures = ["lake.png", "river.png"]
    for slide, picture in zip(slides, pictures):
        layer = next(f for f in slide["fields"] if f.get("class") == "DS_2D_Light")
        layer["fields"][0]["string"] = picture
        # The original's shipped document carries no sound effects.
        node_list(slide, "second constructors").clear()
        # The light flickers (blink mode 2), so that any two frames differ; on and off
        # would look the same at most pairs of times.
        for brush in node_list(slide, "first constructors"):
            if brush["class"] == "DS_LightFX":
                next(f for f in brush["fields"] if f.get("name") == "blink mode")["int"] = 2
    soundtrack = node_list(document["show"], "soundtrack")
    for audio in soundtrack:
        for field in audio["fields"]:
            if "blob" in field:
                field["blob"]["file"] = "../../../scenes/default/assets/soundtrack.mp3"

    store = document["store"]
    node_list(store, "images")[:] = [
        entry("lake.png", 1, [record("lake.png", "assets/shipped_like/lake.png")]),
        entry("river.png", 1, [record("river.png", "assets/shipped_like/river.png")]),
        entry("common_res.dll", 89,
              [library_record(89, {"file": "assets/shipped_like/water_bump.png"})]),
    ]
    node_list(store, "effects")[:] = [
        entry("common_res.dll", key, [library_record(key, {"hex": COMPILED_EFFECT.hex()})])
        for key in (76, 90, 91)
    ]
    for index, mask in enumerate(node_list(store, "masks")):
        mask[3]["blob"]["file"] = "assets/shipped_like/mask%d.dds" % (index + 1)

    with open(os.path.join(HERE, "shipped_like.json"), "w") as out:
        json.dump(document, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
