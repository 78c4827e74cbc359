"""zvdconv with today's sound files: round trips through ZVD at true speed,
the suite's own layouts kept, RMD files that pvftools reads and writes,
standard input, the new --info fields, the progress line, and bad input.

The material is made here with espeak-ng and sox."""

import json
import os
import pty
import select
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave

import varkeltest
import voicemodel
from varkeltest import run
from voicefiles import zvd

ZVDCONV = varkeltest.program("zvdconv")
ZVDPACK = varkeltest.program("zvdpack")
SOUNDCOMPARE = os.path.join(varkeltest.TEST_BIN, "soundcompare")

TEXT = ("Hello. You have reached the voice mailbox. Please leave a message "
        "after the tone, and speak slowly and clearly.")

# Floors measured on the speech above and set a little below what the coders
# reach: segmental SNR in dB against the source at the same rate, and the
# correlation of the loudness envelopes. CELP keeps the sound, not the
# waveform: its segmental SNR lies near -1.3 dB (below even silence), so its
# envelope is what shows a fault.
FLOORS = {"2": (9.0, 0.98), "3": (13.0, 0.99), "celp": (-4.0, 0.6)}
# Lossy targets add their own noise on top of the modem's.
LOSSY_FLOORS = {"2": (7.5, 0.97), "3": (10.5, 0.97)}


def sox(*args):
    subprocess.run(["sox", *args], check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def sox_writes(kind):
    r = subprocess.run(["sox", "-h"], stdout=subprocess.PIPE, text=True)
    line = next((l for l in r.stdout.splitlines() if l.startswith("AUDIO FILE FORMATS")), "")
    return kind in line.split()


class Material:
    """espeak-ng speech in the forms the tests need, made once."""
    dir = None

    @classmethod
    def make(cls):
        if cls.dir:
            return cls.dir
        if not shutil.which("espeak-ng") or not shutil.which("sox"):
            raise unittest.SkipTest("espeak-ng and sox make the material")
        cls.dir = tempfile.mkdtemp(prefix="varkel-sound-")
        d = lambda n: os.path.join(cls.dir, n)
        subprocess.run(["espeak-ng", "-w", d("speech.wav"), TEXT], check=True,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        sox(d("speech.wav"), d("speech.flac"))
        sox(d("speech.wav"), "-r", "44100", "-c", "2", d("speech44s.flac"))
        sox(d("speech.wav"), d("speech.ogg"))
        if sox_writes("mp3"):
            sox(d("speech.wav"), d("speech.mp3"))
        sox(d("speech.wav"), "-r", "8000", "-b", "16", d("speech8k.wav"))
        sox(d("speech.wav"), "-r", "22050", "-c", "2", "-b", "16", d("speech22s.wav"))
        sox(d("speech.wav"), "-r", "44100", "-b", "16", d("speech44.wav"))
        sox(d("speech.wav"), "-D", "-r", "9600", "-b", "16", d("speech9600.wav"))
        # The suite's own layouts: 8-bit mono WAV at 11025, VOC at time constant 152.
        sox(d("speech.wav"), "-r", "11025", "-b", "8", "-e", "unsigned", d("suite.wav"))
        sox(d("speech.wav"), "-r", "9615", "-b", "8", "-e", "unsigned", d("suite.voc"))
        cls.seconds = float(sox_info(d("speech.wav"), "-D"))
        return cls.dir


def tearDownModule():
    if Material.dir:
        shutil.rmtree(Material.dir, True)


def compare(reference, test, max_lag=6000, as_is=False):
    if not os.path.exists(SOUNDCOMPARE):
        raise unittest.SkipTest("soundcompare is not built")
    env = dict(os.environ)
    if as_is:
        env["SOUNDCOMPARE_AS_IS"] = "1"
    r = subprocess.run([SOUNDCOMPARE, reference, test, str(max_lag)], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env, check=True, text=True)
    return json.loads(r.stdout)


def sox_info(path, flag):
    return subprocess.run(["sox", "--i", flag, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=True, text=True).stdout.strip()


class SoundCase(varkeltest.TempDirCase):
    def setUp(self):
        super().setUp()
        self.material = Material.make()

    def source(self, name):
        path = self.path(name)
        shutil.copy(os.path.join(self.material, name), path)
        return path

    def zvdconv(self, *args, **kw):
        return run([ZVDCONV, *args], cwd=self.dir, env=self.env, **kw)

    def ok(self, *args, **kw):
        r = self.zvdconv(*args, **kw)
        self.assertEqual(r.returncode, 0, (args, r.stderr))
        return r

    def assertRefused(self, r, *words, leaves=()):
        self.assertEqual(r.returncode, 3, r.stderr)
        for w in words:
            self.assertIn(w, r.stderr.decode())
        for name in leaves:
            self.assertFalse(os.path.exists(self.path(name)), name)
        self.assertEqual([f for f in os.listdir(self.dir) if ".varkel-" in f], [])


class RoundTrips(SoundCase):
    # source, --bits, target of the way back, options of the way back, the
    # rate of the way back, whether the suite's path (and its lead-in) ran.
    ROWS = [
        ("speech.flac", "2", "back.flac", [], 9600, False),
        ("speech44s.flac", "3", "back.flac", [], 9600, False),
        ("speech.ogg", "2", "back.ogg", [], 9600, False),
        ("speech.mp3", "3", "back.mp3", [], 11025, False),
        ("speech8k.wav", "3", "back.wav", ["--rate", "8000"], 8000, False),
        ("speech22s.wav", "2", "back.wav", ["--rate", "22050"], 22050, False),
        ("speech44.wav", "celp", "back.wav", ["--native"], 9600, False),
        ("speech.flac", "celp", "back.flac", [], 9600, False),
        ("suite.voc", "2", "back.voc", [], 9615, True),
        ("suite.voc", "3", "back.voc", [], 9615, True),
    ]

    def test_playing_time_and_quality(self):
        for src, bits, back, back_options, rate, suite in self.ROWS:
            with self.subTest(src=src, bits=bits):
                if not os.path.exists(os.path.join(self.material, src)):
                    continue  # no MP3 in this sox
                self.source(src)
                r = self.ok("--bits", bits, src, "mid.zvd")
                took_true_speed = src.endswith((".wav", ".voc")) and not suite
                self.assertEqual(b"true speed" in r.stderr, took_true_speed, r.stderr)
                self.ok(*back_options, "mid.zvd", back)
                # The reference: the source at the way back's rate (the suite
                # takes its 9615 samples/s as they are).
                reference = self.path("reference.wav")
                sox(self.path(src), "-c", "1", "-b", "16", *([] if suite else ["-r", str(rate)]), reference)
                m = compare(reference, self.path(back), as_is=suite)
                expected = m["seconds_reference"] + (4801 / 9600 if suite else 0)
                self.assertLess(abs(m["seconds_test"] - expected), 0.005 * m["seconds_reference"] + 0.02, m)
                snr, envelope = (LOSSY_FLOORS if back.endswith((".ogg", ".mp3")) and bits != "celp"
                                 else FLOORS)[bits]
                self.assertGreater(m["segmental_snr"], snr, m)
                self.assertGreater(m["envelope_correlation"], envelope, m)
                if suite:
                    self.assertEqual(m["lag"], 4801, m)

    def test_sound_targets_of_each_format(self):
        # 16-bit where the format has it, the data's 9600 samples/s where the
        # format takes it, else the next rate it takes.
        self.source("speech.flac")
        self.ok("speech.flac", "s.zvd")
        for target, rate, bits in [("s.flac", 9600, "16"), ("s.aiff", 9600, "16"), ("s.au", 9600, "16"),
                                   ("s.ogg", 9600, None), ("s.opus", 12000, None), ("s.mp3", 11025, None),
                                   ("s.wav", 44100, "16")]:
            with self.subTest(target=target):
                options = ["--rate", "44100"] if target == "s.wav" else []
                self.ok(*options, "s.zvd", target)
                info = json.loads(self.ok("--info", target).stdout)
                self.assertTrue(info["valid"], info)
                self.assertEqual(info["sample_rate"], rate)
                if not target.endswith(".opus"):  # this sox reads no Opus
                    self.assertEqual(int(float(sox_info(self.path(target), "-r"))), rate)
                if bits:
                    self.assertEqual(sox_info(self.path(target), "-b"), bits)
                self.assertAlmostEqual(info["seconds"], Material.seconds, delta=0.01)

    def test_sound_targets_through_a_pipe_are_whole(self):
        # Most formats go back to their header at the end; a pipe cannot.
        self.write("n.zvd", zvd(1, bytes(range(256)) * 40))
        for kind in ("flac", "aiff", "wav", "mp3"):
            with self.subTest(kind=kind):
                self.ok("--rate", "11025", "n.zvd", "file." + kind)
                r = self.ok("--rate", "11025", "--to", kind, "n.zvd", "-")
                self.write("piped." + kind, r.stdout)
                self.assertEqual(sox_info(self.path("piped." + kind), "-D"),
                                 sox_info(self.path("file." + kind), "-D"))

    def test_16_bit_targets_hold_the_decoded_values_exactly(self):
        # The suite's VOC holds the decoder's 8-bit values; FLAC the same
        # values shifted up by 8 bits.
        self.source("speech.flac")
        for compression in (1, 2):
            with self.subTest(compression=compression):
                self.write("n.zvd", zvd(compression, bytes(range(256)) * 40))
                self.ok("n.zvd", "n.voc")
                self.ok("n.zvd", "n.flac")
                voc = self.read("n.voc")
                raw = subprocess.run(["sox", self.path("n.flac"), "-t", "s16", "-"], stdout=subprocess.PIPE,
                                     check=True).stdout
                flac = struct.unpack("<%dh" % (len(raw) // 2), raw)
                decoded = voc[32:32 + len(flac)]
                self.assertEqual(list(flac), [(v - 128) << 8 for v in decoded])

    def test_rate_refused_where_the_format_cannot_have_it(self):
        self.write("n.zvd", zvd(1, bytes(2400)))
        for args in (["--rate", "9600", "n.zvd", "n.opus"], ["--rate", "8000", "n.zvd", "n.voc"],
                     ["--rate", "8000", "n.zvd", "n.rmd"]):
            r = self.zvdconv(*args)
            self.assertEqual(r.returncode, 1, args)
            self.assertFalse(os.path.exists(self.path(args[-1])))


class SuiteLayouts(SoundCase):
    def test_suite_voc_keeps_the_suites_bytes(self):
        self.source("suite.voc")
        self.ok("suite.voc", "conv.zvd")
        self.assertEqual(run([ZVDPACK, "suite.voc"], cwd=self.dir, env=self.env).returncode, 0)
        self.assertEqual(self.read("conv.zvd"), self.read("SUITE.ZVD"))

    def test_resample_sends_the_suite_layouts_through_the_true_speed_path(self):
        for src in ("suite.wav", "suite.voc"):
            with self.subTest(src=src):
                self.source(src)
                self.ok(src, "suite.zvd")
                r = self.ok("--resample", src, "true.zvd")
                self.assertNotIn(b"true speed", r.stderr)
                self.assertNotEqual(self.read("suite.zvd"), self.read("true.zvd"))
                seconds = json.loads(self.ok("--info", "true.zvd").stdout)["seconds"]
                self.assertAlmostEqual(seconds, json.loads(self.ok("--info", src).stdout)["seconds"], delta=0.02)

    def test_strict_keeps_the_refusal(self):
        for src, message in [("speech44.wav", "has an invalid samplingrate!"),
                             ("speech22s.wav", "has an invalid samplingrate!")]:
            with self.subTest(src=src):
                self.source(src)
                self.assertRefused(self.zvdconv("--strict", src, "x.zvd"), src, message, leaves=["x.zvd"])
        r = self.zvdconv("--strict", "--resample", "speech44.wav", "x.zvd")
        self.assertEqual(r.returncode, 1)

    def test_quiet_drops_the_note(self):
        self.source("speech44.wav")
        r = self.ok("-q", "speech44.wav", "x.zvd")
        self.assertEqual(r.stderr, b"")


@unittest.skipUnless(shutil.which("pvftormd") and shutil.which("rmdtopvf"), "pvftools are not installed")
class Search(SoundCase):
    """The searching encoder: on by default at true speed, asked for on the
    suite's layouts, plain ZVD data either way."""

    def info(self, name):
        fields = json.loads(self.ok("--info", name).stdout)
        del fields["file"]
        return fields

    def snr(self, zvd, reference, suite=False):
        self.ok("--native", zvd, "back.wav")
        return compare(reference, self.path("back.wav"), as_is=suite)["segmental_snr"]

    def test_true_speed_levels(self):
        self.source("speech9600.wav")
        with open(self.path("speech9600.wav"), "rb") as f:
            wav = f.read()
        data = wav[wav.index(b"data") + 8:]
        # What the plain encoder takes: each sample rounded to 8 bits.
        rounded = [min(255, max(0, round(x / 256) + 128)) for (x,) in struct.iter_unpack("<h", data)]
        for bits in ("2", "3"):
            with self.subTest(bits=bits):
                self.ok("--bits", bits, "--search", "0", "speech9600.wav", "plain.zvd")
                self.ok("--bits", bits, "speech9600.wav", "default.zvd")
                self.ok("--bits", bits, "--search", "best", "speech9600.wav", "best.zvd")
                plain = self.read("plain.zvd")
                self.assertEqual(plain[16:], voicemodel.encode_samples(rounded, int(bits) - 1))
                self.assertNotEqual(self.read("default.zvd"), plain)
                self.assertEqual(self.info("default.zvd"), self.info("plain.zvd"))
                self.assertEqual(self.info("best.zvd"), self.info("plain.zvd"))
                snr = [self.snr(n, self.path("speech9600.wav")) for n in ("plain.zvd", "default.zvd", "best.zvd")]
                self.assertLess(snr[0] + 1.0, snr[1], snr)
                self.assertLess(snr[1], snr[2], snr)

    def test_suite_layouts_search_only_when_asked(self):
        for src in ("suite.voc", "suite.wav"):
            with self.subTest(src=src):
                self.source(src)
                self.ok(src, "plain.zvd")
                self.ok("--search", "0", src, "zero.zvd")
                self.ok("--search", "2", src, "searched.zvd")
                plain, searched = self.read("plain.zvd"), self.read("searched.zvd")
                self.assertEqual(self.read("zero.zvd"), plain)
                self.assertNotEqual(searched, plain)
                self.assertEqual(len(searched), len(plain))
                self.assertEqual(searched[:16], plain[:16])
                reference = self.path("reference.wav")
                self.suite_samples(src, reference)
                self.assertLess(self.snr("plain.zvd", reference, suite=True) + 1.0,
                                self.snr("searched.zvd", reference, suite=True))

    def suite_samples(self, src, out):
        """The samples the suite codes from its own VOC or WAV, in 16 bits:
        the VOC's as they are, of the WAV's ten bytes nine samples, the ninth
        the mean of two."""
        if src.endswith(".voc"):
            return sox(self.path(src), "-b", "16", out)
        with wave.open(self.path(src), "rb") as w:
            data = w.readframes(w.getnframes())
        samples = []
        for i in range(0, len(data) - 9, 10):
            samples += data[i:i + 8] + bytes([data[i + 8] // 2 + data[i + 9] // 2])
        with wave.open(out, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(9600)
            w.writeframes(b"".join(struct.pack("<h", (x - 128) * 256) for x in samples))

    def test_refused_where_it_does_not_apply(self):
        self.source("speech.flac")
        for args in (["--search", "7"], ["--search", "x"], ["--search"], ["--search", "2", "--bits", "celp"]):
            with self.subTest(args=args):
                r = self.zvdconv(*args, "speech.flac", "out.zvd")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"--search", r.stderr)
                self.assertFalse(os.path.exists(self.path("out.zvd")))


class Rmd(SoundCase):
    HEADER = {1: b"RMD1ZyXEL 1496\0\0\0\0\0\0\x00\x02\x25\x80\x02" + bytes(7),
              2: b"RMD1ZyXEL 1496\0\0\0\0\0\0\x00\x03\x25\x80\x03" + bytes(7)}

    def pvf_decode(self, rmd, wav):
        subprocess.run(["rmdtopvf", rmd, self.path("x.pvf")], check=True, stderr=subprocess.PIPE)
        subprocess.run(["pvftolin", "-W", "-S", "-I", self.path("x.pvf"), self.path("x.raw")], check=True,
                       stderr=subprocess.PIPE)
        sox("-t", "s16", "-r", "9600", "-c", "1", self.path("x.raw"), wav)

    def test_zvd_and_rmd_swap_their_headers_and_keep_every_data_byte(self):
        for compression in (1, 2):
            with self.subTest(compression=compression):
                data = bytes((i * 37) & 0xFF for i in range(5000))
                self.write("a.zvd", zvd(compression, data))
                self.ok("a.zvd", "a.rmd")
                self.assertEqual(self.read("a.rmd"), self.HEADER[compression] + data)
                self.ok("a.rmd", "b.zvd")
                self.assertEqual(self.read("b.zvd"), zvd(compression, data))

    def test_pvftools_read_what_zvdconv_writes(self):
        self.source("speech.flac")
        sox(self.path("speech.flac"), "-r", "9600", "-b", "16", self.path("reference.wav"))
        # pvftools' own 2-bit decoder rounds otherwise: it follows less closely,
        # and least the codes searched for the modem's decoder, which it is not.
        for bits, correlation, search in (("2", 0.85, "0"), ("3", 0.95, "2")):
            with self.subTest(bits=bits):
                self.ok("--bits", bits, "--search", search, "speech.flac", "s.rmd")
                self.pvf_decode(self.path("s.rmd"), self.path("pvf.wav"))
                m = compare(self.path("reference.wav"), self.path("pvf.wav"), max_lag=100)
                self.assertGreater(m["correlation"], correlation, m)
                self.assertGreater(m["envelope_correlation"], 0.9, m)
                self.assertAlmostEqual(m["seconds_test"], m["seconds_reference"], delta=0.01)

    def test_what_pvftools_write_converts_with_the_data_unchanged(self):
        self.source("speech.wav")
        sox(self.path("speech.wav"), "-r", "9600", "-t", "s16", self.path("s.raw"))
        subprocess.run(["lintopvf", "-W", "-S", "-I", "-s", "9600", self.path("s.raw"), self.path("s.pvf")],
                       check=True, stderr=subprocess.PIPE)
        for bits in ("2", "3"):
            with self.subTest(bits=bits):
                subprocess.run(["pvftormd", "ZyXEL_1496", bits, self.path("s.pvf"), self.path("p.rmd")],
                               check=True, stderr=subprocess.PIPE)
                self.ok("p.rmd", "p.zvd")
                rmd, z = self.read("p.rmd"), self.read("p.zvd")
                self.assertEqual(z[:16], zvd(int(bits) - 1, b""))
                self.assertEqual(z[16:], rmd[32:])
                # And on to the suite's VOC as any ZVD.
                self.ok("p.rmd", "p.voc")
                self.ok("p.zvd", "q.voc")
                self.assertEqual(self.read("p.voc"), self.read("q.voc"))

    def test_rmd_of_another_modem_is_refused_naming_what_it_holds(self):
        self.source("speech.wav")
        sox(self.path("speech.wav"), "-r", "9600", "-t", "s16", self.path("s.raw"))
        subprocess.run(["lintopvf", "-W", "-S", "-I", "-s", "9600", self.path("s.raw"), self.path("s.pvf")],
                       check=True, stderr=subprocess.PIPE)
        for modem, compression, name in [("ZyXEL_2864", "2", "ZyXEL 2864"), ("ZyXEL_1496", "4", "ZyXEL 1496"),
                                         ("V253modem", "2", "V253modem")]:
            with self.subTest(modem=modem, compression=compression):
                subprocess.run(["pvftormd", modem, compression, self.path("s.pvf"), self.path("o.rmd")],
                               check=True, stderr=subprocess.PIPE)
                for target in ("o.zvd", "o.flac", "o.voc"):
                    self.assertRefused(self.zvdconv("o.rmd", target), "o.rmd", name,
                                       "compression " + compression, leaves=[target])
                info = json.loads(self.ok("--info", "o.rmd").stdout)
                self.assertFalse(info["valid"])
                self.assertIn(name, info["error"])

    def test_celp_does_not_go_into_rmd(self):
        self.write("c.zvd", zvd(0, bytes(2400)))
        self.assertRefused(self.zvdconv("c.zvd", "c.rmd"), "CELP", leaves=["c.rmd"])
        self.source("speech.flac")
        r = self.zvdconv("--bits", "celp", "speech.flac", "c.rmd")
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(self.path("c.rmd")))


class StandardInput(SoundCase):
    def test_any_kind_from_standard_input(self):
        os.mkdir(self.path("tmp"))
        self.env["TMPDIR"] = self.path("tmp")
        self.source("speech.flac")
        self.source("suite.voc")
        self.write("a.zvd", zvd(1, bytes(range(256)) * 10))
        for src, target, options in [("speech.flac", "x.zvd", []), ("suite.voc", "x.zvd", []),
                                     ("a.zvd", "x.voc", []), ("a.zvd", "x.flac", []),
                                     ("a.zvd", "x.voc", ["--from", "zvd"])]:
            with self.subTest(src=src, target=target):
                self.ok(src, "direct" + target[1:])
                with open(self.path(src), "rb") as f:
                    self.ok(*options, "-", target, stdin=f.read())
                self.assertEqual(self.read(target), self.read("direct" + target[1:]))
        # No working copy stays behind.
        self.assertEqual(os.listdir(self.path("tmp")), [])

    def test_from_names_the_kind_the_bytes_do_not(self):
        r = self.zvdconv("--from", "zvd", "-", "x.voc", stdin=b"not a voice file")
        self.assertRefused(r, "standard input", "is not a valid ZyXEL File !", leaves=["x.voc"])
        self.assertEqual(self.zvdconv("--from", "txt", "-", "x.voc").returncode, 1)


class Info(SoundCase):
    FIELDS = ("valid", "seconds", "sample_rate", "channels", "bits", "format")

    def test_every_kind_gains_the_same_fields(self):
        for name in ("speech.flac", "speech44s.flac", "speech.ogg", "speech22s.wav", "suite.wav", "suite.voc"):
            self.source(name)
        self.write("a.zvd", zvd(1, bytes(24000)))
        self.write("b.zvd", zvd(2, bytes(3600)))
        self.write("c.zvd", zvd(0, bytes(1200)))
        self.ok("a.zvd", "a.rmd")
        self.write("bad.flac", b"no sound at all")
        self.write("bad.zvd", b"ZyXEL" + bytes(11))
        cases = [
            ("a.zvd", dict(valid=True, seconds=10.0, sample_rate=9600, channels=1, bits=2, format="2-Bit-ADPCM")),
            ("b.zvd", dict(valid=True, seconds=1.0, sample_rate=9600, channels=1, bits=3, format="3-Bit-ADPCM")),
            ("c.zvd", dict(valid=True, seconds=1.0, sample_rate=9600, channels=1, bits=None, format="CELP")),
            ("a.rmd", dict(valid=True, seconds=10.0, sample_rate=9600, channels=1, bits=2, format="2-Bit-ADPCM")),
            ("speech44s.flac", dict(valid=True, sample_rate=44100, channels=2, bits=16)),
            ("speech.ogg", dict(valid=True, sample_rate=22050, channels=1, bits=None)),
            ("speech22s.wav", dict(valid=True, sample_rate=22050, channels=2, bits=16)),
            ("suite.wav", dict(valid=True, sample_rate=11025, channels=1, bits=8)),
            ("suite.voc", dict(valid=True, sample_rate=9615, channels=1, bits=8)),
            ("bad.flac", dict(valid=False, seconds=None, sample_rate=None, channels=None, bits=None, format=None)),
            ("bad.zvd", dict(valid=False, seconds=None)),
        ]
        r = self.zvdconv("--info", *[c[0] for c in cases])
        self.assertEqual(r.returncode, 0, r.stderr)
        records = [json.loads(line) for line in r.stdout.decode().splitlines()]
        for (name, expected), got in zip(cases, records):
            with self.subTest(name=name):
                self.assertEqual(got["file"], name)
                for k in self.FIELDS:
                    self.assertIn(k, got)
                for k, v in expected.items():
                    self.assertEqual(got[k], v, k)
                self.assertEqual("error" in got, not got["valid"])
                if got["valid"] and name.endswith((".flac", ".ogg", ".wav", ".voc")):
                    self.assertAlmostEqual(got["seconds"], Material.seconds, delta=0.01)
        # The suite's own fields stay.
        self.assertEqual(records[0]["CompressionName"], "2-Bit-ADPCM")
        self.assertIn("ByteRate", records[7])
        self.assertIn("PackName", records[8])

    def test_the_fields_are_explained_in_help(self):
        help_text = self.ok("--help").stdout.decode()
        for k in self.FIELDS + ("error",):
            self.assertRegex(help_text, r"\n  %s\s" % k)


class Progress(SoundCase):
    def on_terminal(self, *args):
        """Runs zvdconv with standard error on a pseudo-terminal; returns what it showed."""
        master, slave = pty.openpty()
        p = subprocess.Popen([ZVDCONV, *args], cwd=self.dir, env=self.env, stdout=subprocess.PIPE,
                             stderr=slave)
        os.close(slave)
        shown = b""
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        p.wait(timeout=60)
        self.assertEqual(p.returncode, 0, shown)
        return shown.decode(errors="replace")

    def test_progress_only_on_a_terminal_and_not_with_q(self):
        self.source("speech.flac")
        for i in range(3):
            shutil.copy(self.path("speech.flac"), self.path("s%d.flac" % i))
        shown = self.on_terminal("speech.flac", "one.zvd")
        self.assertIn("speech.flac: 100 %", shown)
        shown = self.on_terminal("--to", "zvd", "s0.flac", "s1.flac", "s2.flac")
        self.assertIn("3 of 3 files", shown)
        self.assertIn(" MB", shown)
        self.assertEqual(self.on_terminal("-q", "-f", "--to", "zvd", "s0.flac", "s1.flac"), "")
        self.assertEqual(self.on_terminal("-q", "speech.flac", "one.zvd"), "")
        r = self.ok("speech.flac", "one.zvd")  # standard error no terminal
        self.assertEqual(r.stderr, b"")


class BadInput(SoundCase):
    def test_clear_message_exit_3_nothing_left(self):
        self.source("speech.flac")
        with open(self.path("speech.flac"), "rb") as f:
            data = f.read()
        self.write("cut.flac", data[:len(data) // 2])
        self.write("text.mp3", b"this is no sound\n" * 100)
        self.write("zvd.flac", zvd(1, bytes(1000)))
        self.write("flac.zvd", data)
        cases = [("cut.flac", "x.zvd", "cut short"),
                 ("text.mp3", "x.zvd", "is no sound file"),
                 ("zvd.flac", "x.zvd", "is no sound file"),
                 ("flac.zvd", "x.flac", "is not a valid ZyXEL File !"),
                 ("cut.flac", "x.rmd", "cut short")]
        for src, target, message in cases:
            with self.subTest(src=src, target=target):
                self.assertRefused(self.zvdconv(src, target), src, message, leaves=[target])
        # An earlier target stays as it was.
        self.write("old.zvd", b"earlier")
        self.assertRefused(self.zvdconv("cut.flac", "old.zvd"), "cut.flac")
        self.assertEqual(self.read("old.zvd"), b"earlier")


if __name__ == "__main__":
    unittest.main()
