#!/usr/bin/env python3
"""Makes varkel.voc, the speaker test file: a few spoken words, 8-bit
unsigned mono at time constant 152 (9615 samples per second), in the same
one-block VOC layout the suite's converters write.

Run once by hand (needs espeak-ng and sox); the result is committed:
    python3 player/make_varkel_voc.py player/varkel.voc
"""

import os
import struct
import subprocess
import sys
import tempfile

WORDS = "Varkel speaker test. One, two, three."
TIME_CONSTANT = 152
RATE = round(1_000_000 / (256 - TIME_CONSTANT))  # 9615


def voc(samples: bytes) -> bytes:
    head = b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x010A, 0x1129)
    length = len(samples) + 2
    block = bytes([1]) + length.to_bytes(3, "little") + bytes([TIME_CONSTANT, 0])
    return head + block + samples + b"\x00"


def main(target: str) -> None:
    with tempfile.TemporaryDirectory() as tmp:
        spoken = os.path.join(tmp, "spoken.wav")
        raw = os.path.join(tmp, "spoken.raw")
        subprocess.run(["espeak-ng", "-v", "en", "-s", "140", "-w", spoken, WORDS], check=True)
        # Normalised to just below full scale, a tenth of a second of
        # silence around it, no dither so that the pauses stay at 128.
        subprocess.run(["sox", "-D", spoken, "-t", "raw", "-r", str(RATE), "-c", "1", "-b", "8",
                        "-e", "unsigned-integer", raw, "gain", "-n", "-1",
                        "pad", "0.1", "0.1"], check=True)
        with open(raw, "rb") as f:
            samples = f.read()
    with open(target, "wb") as f:
        f.write(voc(samples))
    print(f"{target}: {len(samples)} samples, {len(samples) / RATE:.2f} s")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "varkel.voc"))
