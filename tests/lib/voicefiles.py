"""Builders of small voice files for the tests: VOC, WAVE and ZVD files laid
out as their readers expect them, made here independently of the programs."""

import math
import random
import struct


# ---- VOC

def voc_header(first=26):
    """The file header: "Creative Voice File", the first block at `first`,
    version 1.10 and its check word."""
    return b"Creative Voice File\x1a" + struct.pack("<HHH", first, 0x010A, 0x1129)


VOC_HEAD = voc_header()


def block(kind, body, length=None):
    """A block of type `kind`; `length` overrides the stored 24-bit length."""
    n = len(body) if length is None else length
    return bytes([kind]) + n.to_bytes(3, "little") + bytes(body)


def sound(samples, tc=152, pack=0, length=None):
    """A sound data block (type 1): time constant, pack byte, samples."""
    return block(1, bytes([tc, pack]) + bytes(samples), length)


def silence(count, tc):
    return block(3, struct.pack("<HB", count, tc))


def text(s):
    return block(5, s + b"\0")


def repeat(count):
    return block(6, struct.pack("<H", count))


REPEAT_END = block(7, b"")
END = b"\0"


def voc(*blocks, terminator=True):
    """A VOC file of the given blocks, ended by a terminator."""
    return VOC_HEAD + b"".join(blocks) + (END if terminator else b"")


# ---- WAVE

def wav(samples, rate=11025, byte_rate=None, channels=1, bits=8, data_size=None):
    """A RIFF WAVE file of PCM samples: the 44-byte header, then the data.
    `byte_rate` and `data_size` override what the header announces."""
    align = channels * bits // 8
    byte_rate = rate * align if byte_rate is None else byte_rate
    size = len(samples) if data_size is None else data_size
    return (b"RIFF" + struct.pack("<I", len(samples) + 36) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, channels, rate, byte_rate, align, bits) +
            b"data" + struct.pack("<I", size) + bytes(samples))


# ---- ZVD

def zvd_header(compression, byte5=2):
    """The 16-byte header: "ZyXEL", byte 5, the compression at byte 10."""
    return b"ZyXEL" + bytes([byte5, 0, 0, 0, 0, compression, 0, 0, 0, 0, 0])


def zvd(compression, data, byte5=2):
    return zvd_header(compression, byte5) + bytes(data)


# ---- samples and fields

def tone(n, freq=440.0, rate=9600, amplitude=60):
    return bytes(int(128 + amplitude * math.sin(i * 2 * math.pi * freq / rate)) for i in range(n))


def noise(n, seed=1):
    r = random.Random(seed)
    return bytes(r.randrange(256) for _ in range(n))


def le32(b, off):
    return struct.unpack_from("<I", b, off)[0]
