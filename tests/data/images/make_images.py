#!/usr/bin/env python3
"""Writes one small picture per image format the player decodes (standard library only).

    python3 tests/data/images/make_images.py

Every picture is 4 x 2 texels of the same pattern, top row first:
    red    green  blue    white
    black  grey   yellow  cyan (half transparent where the format has alpha)
tests/gfx/image_formats_test.cpp knows the pattern; fuzz/corpus/image holds copies.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 4, 2
PATTERN = [
    [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)],
    [(0, 0, 0, 255), (128, 128, 128, 255), (255, 255, 0, 255), (0, 255, 255, 128)],
]
OPAQUE = [[(r, g, b, 255) for (r, g, b, _) in row] for row in PATTERN]
# A second frame for the animated GIF, which must not be shown.
SECOND_FRAME = [[(255, 0, 255, 255)] * WIDTH for _ in range(HEIGHT)]


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def texels(rows):
    return [texel for row in rows for texel in row]


# --- BMP ------------------------------------------------------------------------------

def bmp(bits, rows, palette=None):
    """Bottom-up BMP with a BITMAPINFOHEADER; rows padded to four bytes."""
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for (r, g, b, a) in row:
            if bits == 8:
                line.append(palette.index((r, g, b)))
            elif bits == 24:
                line += bytes((b, g, r))
            else:
                line += bytes((b, g, r, a))
        while len(line) % 4:
            line.append(0)
        body += line
    colours = bytearray()
    if palette:
        for (r, g, b) in palette:
            colours += bytes((b, g, r, 0))
    offset = 14 + 40 + len(colours)
    header = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, bits, 0, len(body), 2835, 2835,
                       len(palette or []), 0)
    return header + info + bytes(colours) + bytes(body)


# --- TGA ------------------------------------------------------------------------------

def tga(bits, rows, rle):
    """Top-down TGA (descriptor bit 5), true colour, raw or run-length encoded."""
    alpha_bits = 8 if bits == 32 else 0
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, WIDTH, HEIGHT,
                         bits, 0x20 | alpha_bits)

    def pixel(t):
        r, g, b, a = t
        return bytes((b, g, r, a)) if bits == 32 else bytes((b, g, r))

    body = bytearray()
    for row in rows:
        if not rle:
            for t in row:
                body += pixel(t)
            continue
        # Runs of equal texels as repeat packets, the rest as raw packets of one texel.
        i = 0
        while i < len(row):
            run = 1
            while i + run < len(row) and row[i + run] == row[i] and run < 128:
                run += 1
            body.append(0x80 | (run - 1) if run > 1 else 0)
            body += pixel(row[i])
            i += run
    return header + bytes(body)


# --- GIF ------------------------------------------------------------------------------

def lzw(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {(i,): i for i in range(clear)}
    next_code, size = end + 1, min_code_size + 1
    bits, count, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, count
        bits |= code << count
        count += size
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    emit(clear)
    word = ()
    for index in indices:
        longer = word + (index,)
        if longer in table:
            word = longer
            continue
        emit(table[word])
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            # The reader widens its codes once its table reaches the next power of two,
            # which it does one code after us.
            if next_code - 1 == 1 << size and size < 12:
                size += 1
        word = (index,)
    emit(table[word])
    emit(end)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(frames):
    palette = []
    for frame in frames:
        for (r, g, b, _) in texels(frame):
            if (r, g, b) not in palette:
                palette.append((r, g, b))
    while len(palette) < 16:
        palette.append((0, 0, 0))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", WIDTH, HEIGHT, 0x80 | 0x03, 0, 0)  # 16-colour global table
    for (r, g, b) in palette:
        data += bytes((r, g, b))
    for frame in frames:
        data += bytes((0x21, 0xF9, 4, 0, 10, 0, 0, 0))  # graphic control: 0.1 s
        data += b"," + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
        indices = [palette.index((r, g, b)) for (r, g, b, _) in texels(frame)]
        data.append(4)
        encoded = lzw(indices, 4)
        for i in range(0, len(encoded), 255):
            block = encoded[i:i + 255]
            data.append(len(block))
            data += block
        data.append(0)
    data += b";"
    return bytes(data)


# --- PNM ------------------------------------------------------------------------------

def ppm(rows):
    return b"P6\n# quenlow\n4 2\n255\n" + bytes(c for (r, g, b, _) in texels(rows) for c in (r, g, b))


def pgm(rows):
    return b"P5\n4 2\n255\n" + bytes((r + g + b) // 3 for (r, g, b, _) in texels(rows))


# --- DDS ------------------------------------------------------------------------------

DDPF_ALPHAPIXELS, DDPF_RGB, DDPF_LUMINANCE, DDPF_BUMPDUDV = 0x1, 0x40, 0x20000, 0x80000


def dds(flags, bits, masks, texel_bytes):
    r, g, b, a = masks
    header = struct.pack("<4sIIIIIII44x", b"DDS ", 124, 0x100F, HEIGHT, WIDTH,
                         WIDTH * bits // 8, 0, 1)
    header += struct.pack("<IIIIIIII", 32, flags, 0, bits, r, g, b, a)
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    assert len(header) == 128
    return header + b"".join(texel_bytes)


def packed(t, masks, size):
    """A texel packed into the bit fields of `masks` (r, g, b, a), little-endian."""
    value = 0
    for channel, mask in zip(t, masks):
        if not mask:
            continue
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        value |= (channel * top + 127) // 255 << shift
    return value.to_bytes(size, "little")


def dds_masked(name, flags, bits, masks, rows):
    write(name, dds(flags, bits, masks, [packed(t, masks, bits // 8) for t in texels(rows)]))


def main():
    palette = sorted({(r, g, b) for (r, g, b, _) in texels(OPAQUE)})
    write("bmp_8bit_palette.bmp", bmp(8, OPAQUE, palette))
    write("bmp_24bit.bmp", bmp(24, OPAQUE))
    write("bmp_32bit.bmp", bmp(32, PATTERN))
    write("tga_24bit.tga", tga(24, OPAQUE, rle=False))
    write("tga_rle_32bit.tga", tga(32, PATTERN, rle=True))
    write("gif_first_frame.gif", gif([OPAQUE, SECOND_FRAME]))
    write("ppm_rgb.ppm", ppm(OPAQUE))
    write("pgm_grey.pgm", pgm(OPAQUE))

    dds_masked("dds_r5g6b5.dds", DDPF_RGB, 16, (0xF800, 0x7E0, 0x1F, 0), OPAQUE)
    dds_masked("dds_x1r5g5b5.dds", DDPF_RGB, 16, (0x7C00, 0x3E0, 0x1F, 0), OPAQUE)
    # One bit of alpha: the half-transparent texel rounds to opaque.
    dds_masked("dds_a1r5g5b5.dds", DDPF_RGB | DDPF_ALPHAPIXELS, 16,
               (0x7C00, 0x3E0, 0x1F, 0x8000), PATTERN)
    dds_masked("dds_a4r4g4b4.dds", DDPF_RGB | DDPF_ALPHAPIXELS, 16,
               (0xF00, 0xF0, 0xF, 0xF000), PATTERN)
    dds_masked("dds_r8g8b8.dds", DDPF_RGB, 24, (0xFF0000, 0xFF00, 0xFF, 0), OPAQUE)
    grey = [[((r + g + b) // 3,) * 3 + (a,) for (r, g, b, a) in row] for row in PATTERN]
    write("dds_l8.dds", dds(DDPF_LUMINANCE, 8, (0xFF, 0, 0, 0),
                            [bytes((t[0],)) for t in texels(grey)]))
    write("dds_a8l8.dds", dds(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, (0xFF, 0, 0, 0xFF00),
                              [bytes((t[0], t[3])) for t in texels(grey)]))
    # Bump maps: signed (du, dv) pairs, -1 to +1 across the row and down the column.
    offsets = [(-128, -64), (-64, 0), (0, 64), (127, 127), (100, -100), (50, -50), (-50, 50),
               (0, 0)]
    write("dds_v8u8.dds", dds(DDPF_BUMPDUDV, 16, (0xFF, 0xFF00, 0, 0),
                              [struct.pack("<bb", u, v) for (u, v) in offsets]))
    write("dds_v16u16.dds", dds(DDPF_BUMPDUDV, 32, (0xFFFF, 0xFFFF0000, 0, 0),
                                [struct.pack("<hh", u * 256, v * 256) for (u, v) in offsets]))


if __name__ == "__main__":
    main()
