"""Hostile input: lengths that promise more than the file holds, a repeat
loop without its end, a WAVE announcing 4 GB, CELP frames of pure noise.
Every program must end, and what it writes must follow from the bytes the
file really holds, never from what its headers promise."""

import os
import struct
import subprocess
import unittest

import varkeltest
from voicefiles import VOC_HEAD, block, noise, sound, tone, voc, wav, zvd


def celp_zvd(data):
    return zvd(0, data)


# A bound on the output of any conversion of the suite: a VOC sample becomes
# at most 4 WAVE bytes (44100 stereo from 11025), a 2-bit ADPCM byte 4 VOC
# samples, a CELP frame of 24 bytes 192 samples. Silence blocks are left
# alone here, they rightly expand.
def bound(size):
    return 8 * size + 64 * 1024


HOSTILE = {
    # A block that promises 16 MB and holds 300 bytes, then nothing.
    "promising.voc": VOC_HEAD + sound(tone(300), length=0xFFFFFF),
    # A continuation block promising 16 MB in the middle of a file.
    "continued.voc": VOC_HEAD + sound(tone(200)) + block(2, tone(100), 0xFFFFFF),
    # A repeat loop whose end block is missing, and an endless one.
    "open_loop.voc": VOC_HEAD + sound(tone(100)) + block(6, struct.pack("<H", 3)) + sound(tone(400)),
    "endless_loop.voc": VOC_HEAD + block(6, b"\xff\xff") + sound(tone(400)),
    # Random bytes after a valid header.
    "noise.voc": VOC_HEAD + noise(20000, seed=7),
    # A WAVE that announces 4 GB of data and holds 2000 bytes.
    "huge.wav": wav(tone(2000, rate=11025))[:40] + struct.pack("<I", 0xFFFFFFFF) + tone(2000, rate=11025),
    # A RIFF size and chunk sizes past the end.
    "chunks.wav": b"RIFF\xff\xff\xff\xffWAVEfmt \x10\x00\x00\x00" + struct.pack("<HHIIHH", 1, 1, 11025, 11025, 1, 8)
                  + b"LIST\xf0\xff\xff\xff" + tone(500),
    # CELP frames of pure noise, with a partial frame at the end.
    "noise.zvd": celp_zvd(noise(24 * 500 + 7, seed=3)),
    # 2-bit and 3-bit ADPCM data of pure noise.
    "noise2.zvd": b"ZyXEL\x02" + bytes(4) + b"\x01" + bytes(5) + noise(6000, seed=4),
    "noise3.zvd": b"ZyXEL\x02" + bytes(4) + b"\x02" + bytes(5) + noise(6000, seed=5),
}


def of(*exts):
    return [n for n in HOSTILE if n.endswith(exts)]


# (program, arguments with SRC and DST or None for names on standard input,
# target name, sources)
RUNS = [
    ("zvdconv", ["SRC", "DST"], "dst.zvd", of(".voc", ".wav")),
    ("zvdconv", ["--bits", "celp", "SRC", "DST"], "dst.zvd", of(".voc")),
    ("zvdconv", ["SRC", "DST"], "dst.voc", of(".zvd")),
    ("zvdconv", ["SRC", "DST"], "dst.wav", of(".zvd")),
    ("zvdpack", ["SRC", "DST"], "dst.zvd", of(".voc")),
    ("zvdunpak", ["SRC", "DST"], "dst.voc", of(".zvd")),
    # Loops played out: the open loop repeats the rest of the file 4 times.
    ("wavmaker", ["SRC", "DST", "/LON", "/C2", "/R44"], "dst.wav", of(".voc")),
    ("wav2voc", ["SRC", "DST"], "dst.voc", of(".wav")),
    ("celpin", None, "dst.zvd", of(".voc")),
    ("celpout", None, "dst.voc", of(".zvd")),
]


class HostileInput(varkeltest.TempDirCase):
    def test_every_program_ends_with_output_bounded_by_the_real_size(self):
        for name, data in HOSTILE.items():
            self.write(name, data)
        for program, args, dst, sources in RUNS:
            exe = varkeltest.program(program)
            for src in sources:
                with self.subTest(program=program, args=args, source=src):
                    if args is None:
                        argv, stdin = [exe], f"{src}\n{dst}\n".encode()
                    else:
                        argv = [exe] + [{"SRC": src, "DST": dst}.get(a, a) for a in args]
                        stdin = b""
                    # The timeout only guards against a hang; the bound below is the check.
                    r = subprocess.run(argv, input=stdin, cwd=self.dir, env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
                    self.assertGreaterEqual(r.returncode, 0, f"killed by signal {-r.returncode}")
                    made = [n for n in os.listdir(self.dir) if n.lower() == dst]
                    for n in made:
                        size = os.path.getsize(self.path(n))
                        os.remove(self.path(n))
                        self.assertLessEqual(size, bound(len(HOSTILE[src])), "output follows a promise")
                    self.assertEqual(self.read(src), HOSTILE[src])


if __name__ == "__main__":
    unittest.main()
