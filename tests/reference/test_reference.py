"""The real converters, run as processes over small generated files, against
the plain model in voicemodel.py: every output byte and every --info field.

Run one class alone with:  test_reference.py ZvdToVocCase
"""

import copy
import json
import math
import os
import random
import struct
import sys
import unittest

import varkeltest as vt
import voicemodel as m

# --- sample generators -------------------------------------------------------


def silence(n, seed=0):
    return [128] * n


def square(n, seed=0):
    """Full-scale square wave, 8 samples up and 8 down."""
    return [255 if (i // 8) % 2 == 0 else 0 for i in range(n)]


def ramp(n, seed=0):
    return [i % 256 for i in range(n)]


def alternating(n, seed=0):
    """Full scale at every other sample: at volume 15 this drives the
    encoder's predictor past the 16-bit range."""
    return [255 * (i % 2) for i in range(n)]


def noise(n, seed=0):
    r = random.Random(seed)
    return [r.randrange(256) for _ in range(n)]


def speech(n, seed=0):
    """Voiced bursts with a drifting pitch, an envelope and some hiss."""
    r = random.Random(seed)
    out = []
    for i in range(n):
        envelope = 0.5 + 0.5 * math.sin(i / 700.0)
        pitch = 140 + 40 * math.sin(i / 2000.0)
        phase = 2 * math.pi * pitch * i / 9600
        v = (math.sin(phase) + 0.5 * math.sin(3 * phase + 1)) * 70 * envelope
        v += r.gauss(0, 6)
        out.append(max(0, min(255, int(round(128 + v)))))
    return out


KINDS = [silence, square, alternating, ramp, noise, speech]
# Around the 3-byte groups, the coder's 4- and 8-code bytes, and the 1024-
# and 4096-byte buffers of the converters.
SAMPLE_LENGTHS = [0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20,
                  127, 128, 129, 1023, 1024, 1025, 4095, 4096, 4097, 9000]
# 1009, 1010, 8177 and 8178 end a file one or two bytes into a new buffer,
# with the last 3-bit group cut there.
DATA_LENGTHS = [0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 31, 32, 33,
                1007, 1008, 1009, 1010, 1023, 1024, 1025, 4095, 4096, 4097, 4098,
                8176, 8177, 8178, 9001]
VOLUMES = [0, 5, 10, 15]
BITS = {2: 1, 3: 2}     # --bits switch to the ZVD compression byte

# --- file builders -----------------------------------------------------------


def voc_head():
    return b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x010A, 0x1129)


def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + bytes(body)


def sound(samples, tc=152, pack=0):
    return block(1, bytes([tc, pack]) + bytes(samples))


def cont(samples):
    return block(2, bytes(samples))


def quiet(n, tc=152):
    return block(3, struct.pack("<HB", n, tc))


def marker(n):
    return block(4, struct.pack("<H", n))


def text(s):
    return block(5, s)


def repeat(n):
    return block(6, struct.pack("<H", n))


def repeat_end():
    return block(7, b"")


def voc(*blocks, end=b"\0"):
    return voc_head() + b"".join(blocks) + end


def wav(samples, rate=11025, byte_rate=None, announced=None):
    head = bytearray(m.wav_header(len(samples) if announced is None else announced,
                                  rate))
    struct.pack_into("<i", head, 28, rate if byte_rate is None else byte_rate)
    return bytes(head) + bytes(samples)


def zvd(compression, data, magic=b"ZyXEL\x02"):
    return magic + m.zvd_header(compression)[6:] + bytes(data)


# --- running the programs ----------------------------------------------------

MESSAGES = {
    "zvd": {3: "is not a valid ZyXEL File !", 4: "uses an unsupported compression!"},
    "voc": {2: "is not a valid VoiceFile !", 1: "has an invalid samplingrate!"},
    "wav": {2: "is not a valid WAVE-File !", 1: "has an invalid samplingrate!"},
}

class ReferenceCase(vt.TempDirCase):

    def setUp(self):
        super().setUp()
        self.zvdconv = vt.program("zvdconv")

    def convert(self, src_name, src, dst_name, *options):
        """Runs zvdconv SRC DST; returns (exit code, DST bytes or None)."""
        self.write(src_name, src)
        if os.path.exists(self.path(dst_name)):
            os.remove(self.path(dst_name))
        # --strict: the suite's own conversion for every VOC and WAV source,
        # its refusals included, which is what the model describes.
        p = vt.run([self.zvdconv, "--strict", *options, src_name, dst_name], cwd=self.dir,
                   env=self.env)
        self.stderr = p.stderr.decode("utf-8", "replace")
        out = self.read(dst_name) if os.path.exists(self.path(dst_name)) else None
        return p.returncode, out

    def check(self, got, want, status, kind):
        """Compares a conversion with the model's (status, bytes)."""
        code, out = got
        model_status, model_out = want
        if model_status == m.OK:
            self.assertEqual(code, 0, self.stderr)
            self.assertIsNotNone(out)
            self.assertEqual(len(out), len(model_out))
            if out != model_out:
                at = next(i for i in range(len(out)) if out[i] != model_out[i])
                self.fail(f"first difference at byte {at}: {out[at]} != "
                          f"{model_out[at]} (model)")
        else:
            self.assertEqual(code, 3, self.stderr)
            self.assertIsNone(out, "a refused source leaves no output")
            self.assertIn(MESSAGES[kind][model_status], self.stderr)
        if status is not None:
            self.assertEqual(model_status, status, "the model's own status")

    def info(self, name, data):
        self.write(name, data)
        p = vt.run([self.zvdconv, "--info", name], cwd=self.dir, env=self.env)
        self.assertEqual(p.returncode, 0, p.stderr)
        record = json.loads(p.stdout)
        self.assertEqual(record.pop("file"), name)
        # The fields every kind has beside the suite's own.
        for common in ("valid", "error", "seconds", "sample_rate", "channels", "bits", "format"):
            record.pop(common, None)
        return record


def zvd_sources():
    """(name, compression, data bytes): random bytes as codes, and the model
    encoder's own output for speech, square waves and ramps."""
    cases = []
    for bits, compression in BITS.items():
        for n in DATA_LENGTHS:
            cases.append((f"noise-{bits}bit-{n}", compression,
                          bytes(noise(n, seed=n))))
        per_byte = 4 if compression == 1 else 8 / 3
        for kind in (speech, square, ramp):
            for n in (1, 2, 3, 14, 4097):
                data = m.encode_samples(kind(int(n * per_byte) + 3), compression)
                cases.append((f"{kind.__name__}-{bits}bit-{n}", compression, data))
    return cases


BAD_ZVDS = [
    ("empty", b"", m.NOT_ZVD),
    ("magic-only", b"ZyXEL", m.NOT_ZVD),
    ("wrong-magic", zvd(1, b"\x55" * 40, magic=b"XyXEL\x02"), m.NOT_ZVD),
    ("byte5-not-2", zvd(1, b"\x55" * 40, magic=b"ZyXEL\x03"), m.NOT_ZVD),
    ("celp", zvd(0, bytes(48)), m.UNSUPPORTED),
    ("compression-3", zvd(3, b"\x55" * 40), m.UNSUPPORTED),
    ("compression-255", zvd(255, b"\x55" * 40), m.UNSUPPORTED),
    ("short-header", zvd(1, b"")[:15], m.NOT_ZVD),
    ("wrong-magic-celp", zvd(0, bytes(48), magic=b"XyXEL\x02"), m.NOT_ZVD),
    ("wrong-magic-celp-11-bytes", b"XyXEL\x02\0\0\0\0\0", m.NOT_ZVD),
]

# zvdconv decodes CELP itself; the other converters refuse it.
ZVDCONV_BAD_ZVDS = [case for case in BAD_ZVDS if case[0] != "celp"]


ZVD_INFO_CASES = [
    ("2bit-10s", zvd(1, bytes(24000))),
    ("3bit-3599", zvd(2, bytes(3599))),
    ("3bit-3600", zvd(2, bytes(3600))),
    ("celp-1s", zvd(0, bytes(1200))),
    ("wider-than-its-fields", zvd(1, bytes(24001234))),
    ("compression-3", zvd(3, bytes(5000))),
    ("twelve-bytes", zvd(1, b"")[:12]),
    ("header-only", zvd(1, b"")),
    ("byte5-not-2", zvd(2, bytes(7200), magic=b"ZyXEL\x07")),
    ("ends-before-10", b"ZyXEL\x02\0\0"),
    ("ends-at-10", b"ZyXEL\x02\0\0\0\0"),
    ("eleven-bytes", b"ZyXEL\x02\0\0\0\0\x02"),
    ("not-zvd", b"RIFF" + bytes(100)),
    ("short", b"ZyX"),
    ("empty", b""),
]


class ZvdToVocCase(ReferenceCase):

    def test_decoding_to_voc(self):
        for name, compression, data in zvd_sources():
            src = zvd(compression, data)
            volumes = VOLUMES if len(data) in (14, 4097) else [10]
            for volume in volumes:
                with self.subTest(name, volume=volume):
                    got = self.convert("in.zvd", src, "out.voc",
                                       "--volume", str(volume))
                    self.check(got, m.zvd_to_voc(src, volume), m.OK, "zvd")

    def test_refused_sources(self):
        for name, src, status in ZVDCONV_BAD_ZVDS:
            with self.subTest(name):
                got = self.convert("in.zvd", src, "out.voc")
                self.check(got, m.zvd_to_voc(src), status, "zvd")

    def test_standard_output(self):
        z = zvd(2, m.encode_samples(speech(3000), 2))
        v = voc(sound(speech(3000)), cont(noise(500)))
        w = wav(speech(3001))
        cases = [
            ("in.zvd", z, [], m.zvd_to_voc(z)),
            ("in.zvd", z, ["--to", "wav", "--volume", "15"], m.zvd_to_wav(z, 15)),
            ("in.voc", v, ["--bits", "3"], m.voc_to_zvd(v, 2)),
            ("in.wav", w, ["--volume", "5"], m.wav_to_zvd(w, 1, 5)),
        ]
        for name, src, options, (_, want) in cases:
            with self.subTest(name, options=options):
                self.write(name, src)
                p = vt.run([self.zvdconv, *options, name, "-"], cwd=self.dir,
                           env=self.env)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, want)

    def test_batch_form_writes_the_same_bytes(self):
        # --to converts next to each source, several at once.
        sources = {f"f{i}.zvd": zvd(c, d) for i, (_, c, d) in
                   enumerate(zvd_sources()) if len(d) in (3, 4097)}
        for kind, convert in (("voc", m.zvd_to_voc), ("wav", m.zvd_to_wav)):
            with self.subTest(kind):
                for name, src in sources.items():
                    self.write(name, src)
                p = vt.run([self.zvdconv, "--to", kind, "--jobs", "3", "--volume",
                            "13", *sources], cwd=self.dir, env=self.env)
                self.assertEqual(p.returncode, 0, p.stderr)
                for name, src in sources.items():
                    want = convert(src, 13)[1]
                    self.assertEqual(self.read(name[:-3] + kind), want, name)


class ZvdToWavCase(ReferenceCase):

    def test_decoding_to_wav(self):
        for name, compression, data in zvd_sources():
            src = zvd(compression, data)
            volumes = VOLUMES if len(data) in (13, 4097) else [10]
            for volume in volumes:
                with self.subTest(name, volume=volume):
                    got = self.convert("in.zvd", src, "out.wav",
                                       "--volume", str(volume))
                    self.check(got, m.zvd_to_wav(src, volume), m.OK, "zvd")

    def test_count_past_32_bits(self):
        # 81 seconds of 2-bit data and more: the reckoned size must not wrap.
        data = bytes(noise(200000, seed=7))
        src = zvd(1, data)
        got = self.convert("in.zvd", src, "out.wav")
        self.check(got, m.zvd_to_wav(src), m.OK, "zvd")

    def test_refused_sources(self):
        for name, src, status in ZVDCONV_BAD_ZVDS:
            with self.subTest(name):
                got = self.convert("in.zvd", src, "out.wav")
                self.check(got, m.zvd_to_wav(src), status, "zvd")


def voc_sources():
    """(name, VOC bytes, model status): single blocks of every kind and
    length, multi-block files, and the refused ones."""
    cases = []
    for kind in KINDS:
        for n in SAMPLE_LENGTHS:
            cases.append((f"{kind.__name__}-{n}", voc(sound(kind(n, seed=n))), m.OK))
    s = speech(6000, seed=3)
    cases += [
        ("sound-silence-sound",
         voc(sound(s[:3000]), quiet(1000), sound(ramp(500))), m.OK),
        ("sound-continuations",
         voc(sound(s[:100]), cont(s[100:4200]), cont(s[4200:])), m.OK),
        ("every-block-kind",
         voc(sound(s[:700], tc=147), marker(7), text(b"hello\0" * 30), repeat(3),
             sound(s[700:2000], tc=157), repeat_end(), block(9, b"\x01" * 20),
             cont(s[2000:2500]), quiet(300), block(200, b""), cont(square(64))),
         m.OK),
        ("no-terminator", voc(sound(s[:2000]), end=b""), m.OK),
        ("after-terminator-ignored",
         voc(sound(s[:100])) + sound(s[100:900]), m.OK),
        ("empty-sound-block", voc(sound([]), sound(s[:50])), m.OK),
        ("sound-length-0", voc(b"\x01\0\0\0\x98\0", sound(s[:50])), m.OK),
        ("sound-length-1", voc(b"\x01\x01\0\0\x98\0", sound(s[:50])), m.OK),
        ("silence-length-5",
         voc(block(3, struct.pack("<HB", 100, 152) + b"\xaa\xbb"), sound(s[:50])),
         m.OK),
        ("no-blocks", voc_head(), m.OK),
        ("only-silence", voc(quiet(5000)), m.OK),
        ("promises-more-than-held", voc_head() + block(1, bytes([152, 0]) +
                                                       bytes(s[:6000]))[:1000],
         m.OK),
        ("continuation-promises-more",
         voc(sound(s[:10]), end=b"") + cont(s[10:3000])[:2000], m.OK),
        ("cut-in-length-field", voc(sound(s[:30]), end=b"\x01\x20"), m.OK),
        ("tc-146", voc(sound(s[:10], tc=146)), m.BAD_RATE),
        ("tc-158", voc(sound(s[:10], tc=158)), m.BAD_RATE),
        ("tc-bad-in-second-block",
         voc(sound(s[:5000]), sound(s[:10], tc=166)), m.BAD_RATE),
        ("packed", voc(sound(s[:10], pack=1)), m.BAD_LAYOUT),
        ("packed-in-second-block",
         voc(sound(s[:10]), sound(s[:10], pack=3)), m.BAD_LAYOUT),
        ("signature", b"Creative Voice Fj" + voc(sound(s[:10]))[17:], m.BAD_LAYOUT),
        ("empty-file", b"", m.BAD_LAYOUT),
        ("signature-cut-short", b"Creative Voice Fi", m.BAD_LAYOUT),
    ]
    return cases


class VocToZvdCase(ReferenceCase):

    lead_in = {}

    def model(self, src, compression, volume):
        """voc_to_zvd of the model, with the lead-in's coder state kept."""
        if compression not in self.lead_in:
            coder = m.Coder(compression)
            for _ in range(m.LEAD_IN):
                coder.encode(127)
            self.lead_in[compression] = coder
        status, samples = m.voc_samples(src)
        coder = copy.deepcopy(self.lead_in[compression])
        for x in samples:
            coder.encode(m.scale(x, volume))
        return status, m.zvd_header(compression) + bytes(coder.out)

    def test_lead_in_model_is_the_plain_one(self):
        src = voc(sound(speech(300)))
        self.assertEqual(self.model(src, 2, 5), m.voc_to_zvd(src, 2, 5))

    def test_encoding_from_voc(self):
        for name, src, status in voc_sources():
            for bits, compression in BITS.items():
                many = name.startswith(("speech-4097", "square-4097", "noise-13",
                                        "alternating-4097", "sound-", "every-"))
                for volume in VOLUMES if many else [10]:
                    with self.subTest(name, bits=bits, volume=volume):
                        got = self.convert("in.voc", src, "out.zvd", "--bits",
                                           str(bits), "--volume", str(volume))
                        self.check(got, self.model(src, compression, volume),
                                   status, "voc")


def wav_sources():
    cases = []
    for kind in KINDS:
        for n in SAMPLE_LENGTHS:
            cases.append((f"{kind.__name__}-{n}", wav(kind(n, seed=n)), m.OK))
    s = speech(3000)
    for rate in (10000, 11025, 12000):
        cases.append((f"rate-{rate}", wav(s, rate), m.OK))
    stereo = bytearray(wav(s[:40], 11025, byte_rate=11025))
    struct.pack_into("<H", stereo, 22, 2)
    sixteen = bytearray(wav(s[:40]))
    struct.pack_into("<H", sixteen, 34, 16)
    fmt18 = (b"RIFF" + struct.pack("<I", 76) + b"WAVEfmt "
             + struct.pack("<IHHIIHHH", 18, 1, 1, 11025, 11025, 1, 8, 0)
             + b"data" + struct.pack("<I", 40) + bytes(s[:40]))
    extra_chunk = wav(s[:40])[:36] + b"LIST" + struct.pack("<I", 4) + b"abcd" \
        + wav(s[:40])[36:]
    cases += [
        # Longer than one run of the coder's array loop.
        ("speech-40000", wav(speech(40000)), m.OK),
        ("announced-size-ignored", wav(s[:100], announced=7), m.OK),
        ("trailing-chunk-read-as-samples",
         wav(s[:100]) + b"LIST" + struct.pack("<I", 4) + b"abcd", m.OK),
        ("rate-9999", wav(s, 9999), m.BAD_RATE),
        ("rate-12001", wav(s, 12001), m.BAD_RATE),
        ("rate-22050", wav(s, 22050), m.BAD_RATE),
        ("byte-rate-22050", wav(s, 11025, byte_rate=22050), m.BAD_RATE),
        ("rate-negative", wav(s, -11025), m.BAD_RATE),
        ("stereo", bytes(stereo), m.BAD_LAYOUT),
        ("16-bit", bytes(sixteen), m.BAD_LAYOUT),
        ("format-chunk-18", fmt18, m.BAD_LAYOUT),
        ("chunk-before-data", extra_chunk, m.BAD_LAYOUT),
        ("not-riff", b"RIFX" + wav(s)[4:], m.BAD_LAYOUT),
        ("not-pcm", wav(s)[:20] + b"\x03\x00" + wav(s)[22:], m.BAD_LAYOUT),
        ("header-cut-short", wav(s)[:40], m.BAD_LAYOUT),
        ("header-cut-before-rates", wav(s)[:20], m.BAD_LAYOUT),
        ("empty-file", b"", m.BAD_LAYOUT),
    ]
    return cases


class WavToZvdCase(ReferenceCase):

    def test_encoding_from_wav(self):
        for name, src, status in wav_sources():
            for bits, compression in BITS.items():
                many = name.startswith(("speech-4097", "square-4097",
                                        "alternating-4097", "noise-19", "rate-"))
                for volume in VOLUMES if many else [10]:
                    with self.subTest(name, bits=bits, volume=volume):
                        got = self.convert("in.wav", src, "out.zvd", "--bits",
                                           str(bits), "--volume", str(volume))
                        self.check(got, m.wav_to_zvd(src, compression, volume),
                                   status, "wav")


class InfoCase(ReferenceCase):

    def compare(self, record, want):
        want = {k: v for k, v in want.items() if k != "Blocktyp2"}
        self.assertEqual(record, want)

    def test_voc_information(self):
        s = speech(20000, seed=5)
        cases = [(name, src) for name, src, _ in voc_sources() if len(src) > 26]
        cases += [
            ("one-second", voc(sound(bytes(9600)))),
            ("one-second-no-terminator", voc(sound(bytes(9600)), end=b"")),
            ("silence-1000", voc(quiet(1000))),
            ("silence-then-sound", voc(quiet(100), sound(s[:50]))),
            ("half-rounds-up", voc(block(1, bytes([156, 0]) + bytes(48)))),
            ("one-and-a-half", voc(block(1, bytes([156, 0]) + bytes(148)))),
            ("silence-half", voc(quiet(50, tc=156))),
            ("two-and-a-half-seconds", voc(sound(bytes(24038)))),
            ("pack-1", voc(sound(s[:1000], pack=1))),
            ("pack-2", voc(sound(s[:1000], pack=2))),
            ("pack-10", voc(sound(s[:1000], pack=10))),
            ("pack-11", voc(sound(s[:1000], pack=11))),
            ("pack-255-then-cont", voc(sound(s[:100], pack=255), cont(s[:300]))),
            ("packed-continuations", voc(sound(s[:100], pack=3), cont(s[:300]))),
            ("continuation-first", voc(cont(s[:1000]), sound(s[:100]))),
            ("continuation-after-silence", voc(quiet(100, tc=100), cont(s[:1000]))),
            ("rate-is-the-highest", voc(sound(s[:100], tc=200), quiet(10, tc=56),
                                        sound(s[:100], tc=100))),
            ("repeats", voc(repeat(65535), sound(s[:100]), repeat_end(),
                            repeat(4), repeat_end())),
            ("markers-and-text", voc(marker(1), text(b"x" * 70000), marker(2),
                                     sound(s[:10]))),
            ("unknown-block", voc(block(9, b"\x01" * 300), sound(s[:10]))),
            ("long-block", voc(sound(bytes(200000), tc=56))),
            ("max-length", voc(cont(b""), block(2, b"")[:1] + b"\xff\xff\xff",
                               end=b"")),
            ("cut-before-pack", voc(sound(s[:10]), end=b"\x01\x20\0\0\x98")),
            ("cut-in-silence", voc(sound(s[:10]), end=quiet(100)[:6])),
            ("cut-in-repeat", voc(sound(s[:10]), end=repeat(9)[:5])),
            ("cut-in-text-length", voc(sound(s[:10]), end=b"\x05\x01")),
        ]
        for name, src in cases:
            with self.subTest(name):
                record = self.info("a.voc", src)
                self.assertEqual(record.pop("kind"), "voc")
                self.compare(record, m.read_voc_info(src))

    def test_voc_information_of_the_spoken_cases(self):
        # The model's own reading of three fixed files, as a check on both.
        self.assertEqual(m.read_voc_info(voc(sound(bytes(9600))))["Duration"], 100)
        self.assertEqual(m.read_voc_info(voc(quiet(1000)))["Duration"], 10)
        self.assertEqual(m.read_voc_info(voc(sound(bytes(24038))))["Duration"], 250)

    def test_zvd_information(self):
        cases = ZVD_INFO_CASES + [(name, zvd(c, d)) for name, c, d in zvd_sources()]
        for name, src in cases:
            with self.subTest(name):
                record = self.info("a.zvd", src)
                self.assertEqual(record.pop("kind"), "zvd")
                self.assertEqual(record, m.read_zvd_info(src))

    def test_wav_information(self):
        cases = [(name, src) for name, src, _ in wav_sources()]
        cases += [
            ("ten-seconds", wav(bytes(110250))),
            ("byte-rate-cut", wav(b"")[:30]),
            ("data-size-cut", wav(b"")[:42]),
            ("empty", b""),
            ("byte-rate-0", wav(bytes(10), byte_rate=0)),
            ("negative-size", wav(bytes(10), announced=-1)),
            ("any-file", bytes(range(44))),
        ]
        for name, src in cases:
            with self.subTest(name):
                record = self.info("a.wav", src)
                self.assertEqual(record.pop("kind"), "wav")
                self.assertEqual(record, m.read_wav_info(src))


class ToolsCase(ReferenceCase):
    """Zvdpack and Zvdunpak with plain output: the same converters, at
    volume 10, with the names of their own rules."""

    def setUp(self):
        super().setUp()
        self.zvdpack = vt.program("zvdpack")
        self.zvdunpak = vt.program("zvdunpak")

    def tool(self, *args):
        p = vt.run(list(args), cwd=self.dir, env=self.env)
        return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")

    def test_zvdpack(self):
        for name, src, status in voc_sources():
            if name.startswith(tuple(k.__name__ for k in KINDS)) \
                    and not name.endswith(("-0", "-13", "-4097")):
                continue
            for switch, compression in (("/2", 1), ("/3", 2)):
                with self.subTest(name, switch=switch):
                    self.write("IN.VOC", src)
                    if os.path.exists(self.path("IN.ZVD")):
                        os.remove(self.path("IN.ZVD"))
                    code, out, err = self.tool(self.zvdpack, "in.voc", switch)
                    want_status, want = m.voc_to_zvd(src, compression)
                    if want_status == m.OK:
                        self.assertEqual(code, 0, err)
                        self.assertEqual(self.read("IN.ZVD"), want)
                    else:
                        self.assertEqual(code, 3, err)
                        self.assertFalse(os.path.exists(self.path("IN.ZVD")))
                        self.assertIn(MESSAGES["voc"][want_status], err)
                    if len(src) > 26:
                        lines = [f"Blocktyp 2 Datenlänge : {n} Byte" for n in
                                 m.read_voc_info(src)["Blocktyp2"]]
                        self.assertEqual([ln for ln in out.splitlines()
                                          if ln.startswith("Blocktyp")], lines)

    def test_zvdlist(self):
        files = {f"z{i:02}.zvd": src for i, (_, src) in enumerate(ZVD_INFO_CASES)}
        for name, src in files.items():
            self.write(name, src)
        code, out, err = self.tool(vt.program("zvdlist"))
        self.assertEqual(code, 0, err)
        lines, total = [], 0
        for name, src in files.items():
            info = m.read_zvd_info(src)
            if info["DataBytes"] > 0:
                total += info["DataBytes"]
                lines.append(f"{name:<15}{info['CompressionName']:<15}"
                             f"{info['DataBytes']:>6} Bytes {info['Seconds']:>4} sec.")
        rule = "\u2500" * 57
        self.assertEqual(out.split("\n"), [
            "", " Varkel Directory Lister  V1.0", "",
            "   Filename      Algorythm     Filesize    Playing Time", rule,
            *lines, rule, f"{total} bytes in {len(lines)} files.", ""])

    def test_zvdunpak(self):
        sources = [(n, zvd(c, d)) for n, c, d in zvd_sources()
                   if len(d) in (0, 1, 2, 3, 14, 4097)]
        sources += [(n, src) for n, src, _ in BAD_ZVDS]
        for name, src in sources:
            with self.subTest(name):
                self.write("IN.ZVD", src)
                if os.path.exists(self.path("IN.VOC")):
                    os.remove(self.path("IN.VOC"))
                code, out, err = self.tool(self.zvdunpak, "in.zvd")
                want_status, want = m.zvd_to_voc(src, celp_first=True)
                if want_status == m.OK:
                    self.assertEqual(code, 0, err)
                    self.assertEqual(self.read("IN.VOC"), want)
                else:
                    self.assertEqual(code, 3, err)
                    self.assertFalse(os.path.exists(self.path("IN.VOC")))
                    self.assertIn(MESSAGES["zvd"][want_status], err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=1)
