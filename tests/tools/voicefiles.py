"""Builders of small voice files for the tools' end-to-end tests."""

import math
import random
import struct


def voc(samples, tc=152, pack=0, terminator=True):
    head = b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x10A, 0x1129)
    block = bytes([1]) + struct.pack("<I", len(samples) + 2)[:3] + bytes([tc, pack]) + bytes(samples)
    return head + block + (b"\0" if terminator else b"")


def zvd(compression, data, byte5=2):
    return b"ZyXEL" + bytes([byte5, 0, 0, 0, 0, compression, 0, 0, 0, 0, 0]) + bytes(data)


def wav(samples, rate=11025, byte_rate=None):
    byte_rate = rate if byte_rate is None else byte_rate
    n = len(samples)
    return (b"RIFF" + struct.pack("<I", n + 36) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, byte_rate, 1, 8) +
            b"data" + struct.pack("<I", n) + bytes(samples))


def tone(n, freq=440.0, rate=9600, amplitude=60):
    return bytes(int(128 + amplitude * math.sin(i * 2 * math.pi * freq / rate)) for i in range(n))


def noise(n, seed=1):
    r = random.Random(seed)
    return bytes(r.randrange(256) for _ in range(n))


def le32(b, off):
    return struct.unpack_from("<I", b, off)[0]
