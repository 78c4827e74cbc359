"""Voice data for the end-to-end tests of the modem programs."""

import random

from voicefiles import zvd  # noqa: F401  (the modem tests take it from here too)


def voice_data(n, seed):
    """n bytes of every value, DLE at both ends and ETX after the first."""
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(n))
    data[0] = data[-1] = 0x10
    data[1] = 0x03
    return bytes(data)
