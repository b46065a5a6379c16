#!/usr/bin/env python3
"""Additive synthesis of the built-in scene's audio, standard library only.

    synth.py soundtrack OUT.wav   40 s ambient pad with bells, 44.1 kHz mono
    synth.py bird OUT.wav         a distant bird call, 22.05 kHz mono

Everything is computed from fixed tables, so the same bytes come out every time.
"""
import math
import struct
import sys
import wave


def write_wav(path, rate, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.5 / peak  # half of full scale leaves room for the player's mixing
    frames = b"".join(struct.pack("<h", int(round(s * scale * 32767))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames)


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def soundtrack():
    rate = 44100
    chord_seconds = 5.0
    # D major: Dmaj9, Bm7, Gmaj7, A6sus, F#m7, Gmaj9, Em9, Asus4 (MIDI notes).
    chords = [
        [50, 57, 62, 66, 69, 76],
        [47, 54, 62, 66, 69, 73],
        [43, 50, 59, 62, 66, 71],
        [45, 52, 59, 62, 66, 69],
        [42, 49, 57, 61, 64, 69],
        [43, 50, 57, 62, 66, 69],
        [40, 47, 55, 59, 62, 66],
        [45, 52, 57, 62, 64, 69],
    ]
    total = int(rate * chord_seconds * len(chords))
    out = [0.0] * total
    overlap = 1.5  # seconds of crossfade between chords
    for index, chord in enumerate(chords):
        start = index * chord_seconds - overlap / 2
        length = chord_seconds + overlap
        first = max(0, int(start * rate))
        last = min(total, int((start + length) * rate))
        for note_index, note in enumerate(chord):
            hz = midi_hz(note)
            level = 0.22 if note < 52 else 0.12
            detune = 1.0 + 0.0015 * (1 if note_index % 2 else -1)
            for i in range(first, last):
                t = i / rate - start
                # Raised-cosine crossfade at both ends of the chord.
                edge = min(t, length - t)
                env = 0.5 - 0.5 * math.cos(math.pi * min(1.0, edge / overlap))
                phase = 2.0 * math.pi * hz * (i / rate)
                tone = (math.sin(phase) + 0.6 * math.sin(phase * detune)
                        + 0.08 * math.sin(2.0 * phase))
                out[i] += level * env * tone
    # Bells: a slow arpeggio over each chord's upper notes.
    for index, chord in enumerate(chords):
        upper = chord[3:] + [chord[3] + 12]
        for step, note in enumerate(upper):
            onset = index * chord_seconds + 0.4 + step * 1.15
            hz = midi_hz(note + 12)
            first = int(onset * rate)
            last = min(total, first + int(2.5 * rate))
            for i in range(first, last):
                t = (i - first) / rate
                env = math.exp(-2.2 * t) * min(1.0, t / 0.004)
                phase = 2.0 * math.pi * hz * t
                out[i] += 0.07 * env * (math.sin(phase) + 0.25 * math.sin(2.76 * phase))
    # Swell in from silence and fade back to it, for a clean restart.
    fade = int(2.0 * rate)
    for i in range(fade):
        gain = 0.5 - 0.5 * math.cos(math.pi * i / fade)
        out[i] *= gain
        out[total - 1 - i] *= gain
    return rate, out


def bird():
    rate = 22050
    total = int(rate * 1.1)
    out = [0.0] * total
    # (onset s, duration s, start Hz, end Hz, level)
    chirps = [(0.05, 0.16, 2600, 4300, 1.0), (0.30, 0.14, 2800, 4100, 0.85),
              (0.55, 0.30, 4400, 2300, 0.9)]
    for onset, duration, f0, f1, level in chirps:
        first = int(onset * rate)
        count = int(duration * rate)
        phase = 0.0
        for k in range(count):
            t = k / count
            hz = f0 + (f1 - f0) * t + 180.0 * math.sin(2.0 * math.pi * 38.0 * k / rate)
            phase += 2.0 * math.pi * hz / rate
            env = math.sin(math.pi * t) ** 2
            out[first + k] += level * env * math.sin(phase)
    # Distance: a gentle one-pole low-pass.
    smoothed, previous = [], 0.0
    for s in out:
        previous += 0.45 * (s - previous)
        smoothed.append(previous)
    return rate, smoothed


def main():
    kind, path = sys.argv[1], sys.argv[2]
    rate, samples = {"soundtrack": soundtrack, "bird": bird}[kind]()
    write_wav(path, rate, samples)


if __name__ == "__main__":
    main()
