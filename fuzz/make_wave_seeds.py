#!/usr/bin/env python3
"""Writes the seed inputs of the WAV fuzzer: one small file per accepted sample format.

    python3 fuzz/make_wave_seeds.py
"""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "wave")


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(tag, channels, rate, bits, block, extra=b""):
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    return chunk(b"fmt ", body + (struct.pack("<H", len(extra)) + extra if extra else b""))


def sine(frames, channels, pack):
    out = bytearray()
    for i in range(frames):
        value = 0.5 * math.sin(2 * math.pi * 440 * i / 8000)
        for _ in range(channels):
            out += pack(value)
    return bytes(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    s16 = lambda v: struct.pack("<h", int(v * 32767))
    s24 = lambda v: struct.pack("<i", int(v * 8388607))[:3]
    f32 = lambda v: struct.pack("<f", v)
    files = {
        "pcm16_mono.wav": riff(fmt(1, 1, 8000, 16, 2), chunk(b"data", sine(64, 1, s16))),
        "pcm24_stereo.wav": riff(fmt(1, 2, 8000, 24, 6), chunk(b"data", sine(64, 2, s24))),
        "float_stereo.wav": riff(fmt(3, 2, 8000, 32, 8), chunk(b"data", sine(64, 2, f32))),
        "alaw_mono.wav": riff(fmt(6, 1, 8000, 8, 1), chunk(b"data", bytes(range(64)))),
        "pcm16_six_channels.wav": riff(fmt(1, 6, 8000, 16, 12), chunk(b"data", sine(32, 6, s16))),
        "ima_adpcm_mono.wav": riff(fmt(0x11, 1, 8000, 4, 64, struct.pack("<H", 121)),
                                   chunk(b"data", bytes(range(128)))),
        "ms_adpcm_mono.wav": riff(
            fmt(2, 1, 8000, 4, 64,
                struct.pack("<HH", 116, 7) + struct.pack(
                    "<14h", 256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232)),
            chunk(b"data", (b"\0\x10\0" + bytes(61)) * 2)),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
