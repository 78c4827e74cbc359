"""Voice data for the end-to-end tests of the modem programs."""

import random


def zvd(compression, data):
    """A ZVD file: the 16-byte header of the compression, then the data."""
    return b"ZyXEL\x02\0\0\0\0" + bytes([compression]) + b"\0" * 5 + data


def voice_data(n, seed):
    """n bytes of every value, DLE at both ends and ETX after the first."""
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(n))
    data[0] = data[-1] = 0x10
    data[1] = 0x03
    return bytes(data)
