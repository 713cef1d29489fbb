#!/usr/bin/env python3
"""Sound files for the sound cases, made here rather than shipped:
  make_sound.py tone OUT SECONDS HZ AMPLITUDE [CHANNELS]  16-bit 44100 Hz sine
  make_sound.py damaged OUT        a WAVE whose format chunk lies
  make_sound.py truncated-ogg OUT  an Ogg file cut inside its first page"""
import math
import struct
import sys


def wave(channels, rate, bits, data, tag=1):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tone(seconds, hz, amplitude, channels):
    frames = int(seconds * 44100)
    out = bytearray()
    for i in range(frames):
        v = int(round(32767 * amplitude * math.sin(2 * math.pi * hz * i / 44100)))
        out += struct.pack("<h", v) * channels
    return wave(channels, 44100, 16, bytes(out))


def main():
    kind, out = sys.argv[1], sys.argv[2]
    if kind == "tone":
        channels = int(sys.argv[6]) if len(sys.argv) > 6 else 2
        data = tone(float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), channels)
    elif kind == "damaged":
        # Nine channels of 13 bits: no device plays that.
        data = wave(9, 44100, 13, b"\x01\x02" * 4000)
    elif kind == "truncated-ogg":
        page = b"OggS" + bytes([0, 2]) + bytes(8) + struct.pack("<II", 1, 0) + bytes(4) + bytes([1, 30])
        data = page + b"\x01vorbis" + bytes(6)
    else:
        sys.exit("unknown kind " + kind)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
