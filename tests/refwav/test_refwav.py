"""wavmaker, wav2voc and the VOC resampler, run as processes over small
generated files, against the plain model in wavmodel.py: every output byte,
every console line and every exit code.

Run one class alone with:  test_refwav.py ConversionCase
"""

import itertools
from concurrent.futures import ThreadPoolExecutor
import os
import random
import resource
import signal
import struct
import unittest

import varkeltest as vt
import wavmodel as m


def noise(n, seed=0):
    r = random.Random(seed)
    return [r.randrange(256) for _ in range(n)]


def ramp(n, start=0):
    return [(start + 7 * i) % 256 for i in range(n)]


def banner_and_rest(test, stdout):
    """Checks the three banner lines and returns what follows them."""
    lines = stdout.decode("utf-8", "surrogateescape").split("\n")
    test.assertGreaterEqual(len(lines), 3, stdout)
    test.assertIn("VOC to WAVE", lines[0])
    test.assertIn("1.01", lines[0])
    test.assertEqual(lines[2], "", stdout)
    return "\n".join(lines[3:])


def find_nocase(base, name):
    """The file a name means when every component matches case-insensitively
    (None when there is none)."""
    path = "/" if name.startswith("/") else base
    for part in [p for p in name.split("/") if p]:
        if part in (".", ".."):
            path = os.path.join(path, part)
            continue
        try:
            entries = os.listdir(path)
        except OSError:
            return None
        if part in entries:
            path = os.path.join(path, part)
            continue
        hits = sorted(e for e in entries if e.lower() == part.lower())
        if not hits:
            return None
        path = os.path.join(path, hits[0])
    return path


def small_files():
    """In the child: files may not grow past 20000 bytes, and writing past
    that fails instead of ending the program."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))


# --- VOC fixtures for wavmaker -------------------------------------------------

H = m.voc_header()
T = m.TERMINATOR

# Extended-block time constants: stereo at about 11025, 22050 and 8000 frames
# per second, mono at 16000.
EXT_ST11 = 65536 - 256000000 // 22050
EXT_ST22 = 65536 - 256000000 // 44100
EXT_ST8 = 49536
EXT_MONO16 = 65536 - 16000

VOCS = {
    # one sound block at the rates of every case, odd and even lengths
    **{f"tc{tc}_{n}": H + m.sound(tc, noise(n, tc + n)) + T
       for tc in (20, 60, 131, 147, 152, 156, 157, 165, 166, 180, 200, 211, 233, 240)
       for n in (1, 2, 101, 600)},
    "empty_block": H + m.sound(152, []) + T,
    "two_rates": H + m.sound(152, noise(300, 1)) + m.sound(211, noise(301, 2)) + T,
    "continuation": H + m.sound(152, noise(257, 3)) + m.continuation(noise(99, 4))
    + m.continuation(noise(100, 5)) + T,
    "continuation_first": H + m.continuation(noise(120, 6)) + m.sound(211, noise(200, 7)) + T,
    "silence": H + m.sound(152, noise(50, 8)) + m.silence(1000, 156) + m.sound(152, noise(51, 9))
    + m.silence(0, 152) + m.silence(65535, 100) + T,
    "silence_long_fields": H + m.silence(77, 152, extra=b"\x05\x06") + m.sound(152, noise(90, 10)) + T,
    "marker_text": H + m.marker(3) + m.text(b"hello, world\x00" * 5) + m.sound(165, noise(140, 11))
    + m.marker(9, extra=b"\x01\x02\x03") + m.sound(165, noise(33, 12)) + T,
    "loop": H + m.sound(152, noise(40, 13)) + m.repeat_start(2) + m.sound(152, noise(30, 14))
    + m.silence(20, 152) + m.repeat_end() + m.sound(152, noise(20, 15)) + T,
    "loop_endless": H + m.repeat_start(65535) + m.sound(200, noise(61, 16)) + m.repeat_end()
    + m.sound(200, noise(10, 17)) + T,
    "loop_zero": H + m.repeat_start(0) + m.sound(200, noise(61, 18)) + m.repeat_end() + T,
    "loop_long_fields": H + m.repeat_start(1, extra=b"\xff\xff") + m.sound(152, noise(25, 19))
    + m.repeat_end() + T,
    "loop_nested_start": H + m.repeat_start(1) + m.sound(152, noise(25, 20)) + m.repeat_start(5)
    + m.text(b"in the body") + m.block(9, b"xyz") + m.repeat_end() + m.sound(152, noise(9, 21)) + T,
    "loop_unclosed": H + m.repeat_start(2) + m.sound(152, noise(45, 22)),
    # the terminator ends the file, also inside a loop body
    "loop_terminated": H + m.repeat_start(1) + m.sound(152, noise(45, 22)) + T + b"\x00\x00\x00"
    + m.sound(152, noise(20, 23)) + T,
    "stereo": H + m.extended(EXT_ST11, 1) + m.sound(0, noise(201, 23)) + T,
    "stereo22": H + m.extended(EXT_ST22, 1) + m.sound(0, noise(300, 24)) + T,
    "stereo8": H + m.extended(EXT_ST8, 1) + m.sound(0, noise(302, 25)) + T,
    "stereo_then_continuation": H + m.extended(EXT_ST11, 1) + m.sound(0, noise(100, 26))
    + m.continuation(noise(51, 27)) + T,
    "extended_mono": H + m.extended(EXT_MONO16, 0, extra=b"\x00") + m.sound(0, noise(160, 28)) + T,
    "extended_after_sound": H + m.sound(152, noise(70, 29)) + m.extended(EXT_ST22, 1)
    + m.sound(152, noise(70, 30)) + T,
    "packed": H + m.sound(152, noise(80, 31), pack=1) + m.sound(152, noise(81, 32)) + T,
    # a skipped packed block leaves the source stereo
    "stereo_packed": H + m.extended(EXT_ST22, 1) + m.sound(0, noise(80, 44), pack=3)
    + m.sound(0, noise(81, 45)) + T,
    "extended_extremes": H + m.extended(65535, 0) + m.sound(0, noise(300, 46)) + m.extended(0, 1)
    + m.sound(0, noise(300, 47)) + T,
    "text_past_the_end": H + m.sound(152, noise(30, 48)) + m.block(5, b"abc", length=0xFFFFFF),
    "truncated": H + m.sound(152, noise(200, 33), length=502),
    "truncated_header": H + m.sound(152, noise(20, 34)) + b"\x01\x10",
    "no_terminator": H + m.sound(211, noise(333, 35)),
    "after_terminator": H + m.sound(152, noise(44, 36)) + T + m.sound(152, noise(44, 37)),
    "other_blocks": H + m.repeat_end() + m.block(9, b"abc") + m.block(200, b"") + m.sound(152, noise(31, 38)) + T,
    "header_only": H,
    # lengths shorter than the fields they hold
    "short_lengths": H + m.block(1, b"", length=0) + m.block(3, struct.pack("<HB", 30, 152), length=1)
    + m.block(4, b"\x01\x00", length=0) + m.block(8, struct.pack("<HBB", EXT_MONO16, 0, 0), length=2)
    + m.block(6, b"\x01\x00", length=1) + m.sound(152, noise(40, 39)) + m.repeat_end() + T,
    "sound_length_one": H + m.block(1, b"\x98\x00", length=1) + m.sound(152, noise(40, 41)) + T,
    # longer than the programs' read and write buffers
    "long": H + m.sound(152, noise(40000, 42)) + m.continuation(noise(30001, 43)) + T,
}

SWITCH_SETS = [dict(zip("CRSL", combo)) for combo in
               itertools.product(("1", "2"), ("11", "22", "44"), ("ON", "OFF"), ("ON", "OFF"))]


class WavmakerRun(vt.TempDirCase):
    def wavmaker(self, *args, stdin=b"", preexec=None):
        return vt.subprocess.run([vt.program("wavmaker"), *args], cwd=self.dir, env=self.env,
                                 input=stdin, stdout=vt.subprocess.PIPE,
                                 stderr=vt.subprocess.PIPE, timeout=60, preexec_fn=preexec)

    def is_path(self, arg):
        # a full path names an existing file or folder, or lies in one:
        # "/" + its first component is there
        first = "/" + arg.strip("/").split("/")[0]
        return find_nocase(self.dir, first) is not None

    def expect(self, args, source_bytes, stdin=b"", target_file=None):
        """Runs one single-file conversion and compares it with the model;
        returns the process."""
        return self.compare(args, source_bytes, self.wavmaker(*args, stdin=stdin), target_file)

    def compare(self, args, source_bytes, p, target_file=None):
        options, names, console, finished = m.parse_command_line(args, self.is_path)
        rest = banner_and_rest(self, p.stdout)
        if finished:
            self.assertEqual(rest, console)
            self.assertEqual(p.returncode, 1)  # a usage error
            return p
        source = m.with_extension(names[0], ".VOC")
        target = m.with_extension(names[1], ".WAV")
        wave, blocks = m.voc_to_wave(source_bytes, options)
        self.assertEqual(rest, console + f"Converting  {source}\n" + blocks, args)
        self.assertEqual(p.returncode, 0, args)
        got = self.read(target_file or target)
        self.assertEqual(len(got), len(wave), (args, options))
        self.assertEqual(got, wave, (args, options))
        return p


class ConversionCase(WavmakerRun):
    """Every fixture under every combination of the four switches."""

    def test_every_fixture_and_switch_set(self):
        runs = []
        for f, (name, voc) in enumerate(VOCS.items()):
            self.write(f"src{f}.voc", voc)
            for k, sw in enumerate(SWITCH_SETS):
                args = [f"src{f}", f"out{f}_{k}", f"/C{sw['C']}", f"/R{sw['R']}", f"/S{sw['S']}", f"/L{sw['L']}"]
                runs.append((name, voc, args))
        # the runs share nothing, so a few go side by side
        with ThreadPoolExecutor(3) as pool:
            done = pool.map(lambda run: self.wavmaker(*run[2]), runs)
            for (name, voc, args), p in zip(runs, done):
                with self.subTest(fixture=name, switches=" ".join(args[2:])):
                    self.compare(args, voc, p)

    def test_defaults(self):
        voc = VOCS["loop"][:-1] + m.silence(500, 152) + T
        self.write("src.voc", voc)
        self.expect(["SRC", "OUT"], voc)

    def test_stereo_header_fields(self):
        self.write("src.voc", VOCS["tc152_101"])
        self.wavmaker("src", "out", "/C2", "/R44")
        head = self.read("OUT.WAV")[:44]
        self.assertEqual(struct.unpack_from("<HHIIHH", head, 20), (1, 2, 44100, 88200, 2, 8))


class SwitchCase(WavmakerRun):
    """Switch parsing: what each argument turns on, and what is refused."""

    FIXTURE = (H + m.sound(152, noise(333, 40)) + m.silence(400, 152) + m.repeat_start(1)
               + m.sound(152, noise(100, 41)) + m.repeat_end() + T)

    CASES = [
        ["/R22", "/R11"],
        ["/R44", "/C2"],
        ["/Son"],
        ["/SONX"],
        ["/SOFF"],
        ["/lon", "/soff"],
        ["/LONG"],
        ["/SON/LON/R11/C1"],
        ["/LON/R44/C2"],
        ["/C2/R44"],
        ["/C01"],
        ["/C2X"],
        ["/R22K"],
        ["/r044"],
        ["-C2", "-r22", "-son", "-lon"],
        ["/C3"],
        ["/C0"],
        ["/C"],
        ["/CX"],
        ["/R4"],
        ["/R440"],
        ["/R"],
        ["/C4294967297"],
        ["/R4294967307"],
        ["/SOFFX"],
        ["/SOF"],
        ["/S"],
        ["/SO"],
        ["/LOFFF"],
        ["/X"],
        ["/"],
        ["-"],
        ["/C1", "/Q"],
    ]

    def test_switches(self):
        self.write("src.voc", self.FIXTURE)
        for switches in self.CASES:
            with self.subTest(switches=switches):
                if os.path.exists(self.path("OUT.WAV")):
                    os.remove(self.path("OUT.WAV"))
                self.expect(["src", "out", *switches], self.FIXTURE)
                _, _, _, refused = m.parse_command_line(["src", "out", *switches], self.is_path)
                if refused:
                    self.assertFalse(os.path.exists(self.path("OUT.WAV")))

    def test_switch_before_names_and_invalid_after_extra(self):
        self.write("src.voc", self.FIXTURE)
        self.expect(["/C2", "src", "/R22", "out"], self.FIXTURE)
        os.remove(self.path("OUT.WAV"))
        # an extra parameter is reported, then the invalid switch ends the run
        self.expect(["src", "out", "more", "/C9"], self.FIXTURE)
        self.assertFalse(os.path.exists(self.path("OUT.WAV")))

    def test_extra_parameters(self):
        self.write("src.voc", self.FIXTURE)
        self.expect(["src", "out", "more", "and.more"], self.FIXTURE)

    def test_no_source_name_prints_usage(self):
        for args in [[], ["/C2"], ["/R22", "-son"]]:
            with self.subTest(args=args):
                p = self.wavmaker(*args)
                self.assertEqual(banner_and_rest(self, p.stdout), m.USAGE)
                self.assertEqual(p.returncode, 1)


class NameCase(WavmakerRun):
    """Names, existing targets, failures and wildcard runs."""

    VOC = H + m.sound(152, noise(123, 50)) + T

    def test_extension_rules(self):
        os.mkdir(self.path("dir.x"))
        for source, target, on_disk, made in [
            ("speech.xyz", "out.txt", "speech.voc", "OUT.WAV"),
            ("Speech", "Out", "SPEECH.VOC", "OUT.WAV"),
            ("dir.x/speech", "dir.x/out", "dir.x/speech.voc", "DIR.X/OUT.WAV"),
            ("a..b", "c..d", "a..b.voc", "C..D.WAV"),
            ("./speech.voc", "./out", "speech.voc", "./OUT.WAV"),
        ]:
            with self.subTest(source=source, target=target):
                for f in os.listdir(self.path()):
                    if os.path.isfile(self.path(f)):
                        os.remove(self.path(f))
                for f in os.listdir(self.path("dir.x")):
                    os.remove(self.path("dir.x", f))
                self.write(on_disk, self.VOC)
                self.expect([source, target], self.VOC, target_file=made.replace("DIR.X", "dir.x"))

    def test_absolute_source_path(self):
        self.write("src.voc", self.VOC)
        self.expect([self.path("src.voc"), "out"], self.VOC)

    def test_absolute_target_path(self):
        self.write("src.voc", self.VOC)
        os.mkdir(self.path("Out Dir"))
        target = self.path("Out Dir", "new 'one'")
        self.expect(["src", target], self.VOC,
                        target_file=os.path.join("Out Dir", "NEW 'ONE'.WAV"))

    def test_missing_source(self):
        p = self.wavmaker("nope", "out")
        self.assertEqual(banner_and_rest(self, p.stdout), "Fail to open NOPE.VOC\n")
        self.assertEqual(p.returncode, 2)
        self.assertFalse(os.path.exists(self.path("OUT.WAV")))

    def test_not_a_voc_file(self):
        for name, data in [("bad check word", m.voc_header(check=0x1234) + m.sound(152, [1, 2]) + T),
                           ("version 1.20 with its own check", m.voc_header(0x0114) + m.sound(152, [1, 2]) + T),
                           ("shorter than the header", H[:20]),
                           ("empty", b"")]:
            with self.subTest(name):
                self.write("src.voc", data)
                if m.is_voc(data):
                    self.expect(["src", "out"], data)
                    os.remove(self.path("OUT.WAV"))
                    continue
                p = self.wavmaker("src", "out")
                self.assertEqual(banner_and_rest(self, p.stdout), "SRC.VOC : Not a VOC file\n")
                self.assertEqual(p.returncode, 3)
                self.assertFalse(os.path.exists(self.path("OUT.WAV")))

    def test_existing_target(self):
        prompt = "OUT.WAV exists, do you want to overwrite it ? (Y/N)\n"
        self.write("src.voc", self.VOC)
        for stdin, overwrite in [(b"y", True), (b"Y\n", True), (b"x q\nY", True),
                                 (b"n", False), (b"aN", False), (b"", False), (b"abc", False)]:
            with self.subTest(stdin=stdin):
                self.write("out.wav", b"keep me")
                wave, _ = m.voc_to_wave(self.VOC, m.Options())
                p = self.wavmaker("src", "out", stdin=stdin)
                rest = banner_and_rest(self, p.stdout)
                if overwrite:
                    self.assertEqual(rest, prompt + "Converting  SRC.VOC\n")
                    self.assertEqual(self.read("out.wav"), wave)
                    self.assertEqual(p.returncode, 0)
                else:
                    self.assertEqual(rest, prompt)
                    self.assertEqual(self.read("out.wav"), b"keep me")
                    self.assertEqual(p.returncode, 0)
                self.assertEqual(sorted(os.listdir(self.dir)), [".home", "out.wav", "src.voc"])

    def test_target_cannot_be_created(self):
        self.write("src.voc", self.VOC)
        p = self.wavmaker("src", "nodir/out")
        self.assertEqual(banner_and_rest(self, p.stdout), "Fail to open NODIR/OUT.WAV\n")
        self.assertEqual(p.returncode, 4)

    def test_disk_full(self):
        voc = H + m.sound(152, noise(40000, 51)) + T
        self.write("src.voc", voc)
        p = self.wavmaker("src", "out", preexec=small_files)
        self.assertEqual(banner_and_rest(self, p.stdout), "Converting  SRC.VOC\nDisk full.\n")
        self.assertEqual(p.returncode, 4)
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "src.voc"])
        self.assertEqual(self.read("src.voc"), voc)

    def test_disk_full_stops_a_wildcard_run(self):
        big = H + m.sound(152, noise(40000, 56)) + T
        self.write("a.voc", big)
        self.write("b.voc", self.VOC)
        p = self.wavmaker("*", preexec=small_files)
        self.assertEqual(banner_and_rest(self, p.stdout), "Converting  a.voc\nDisk full.\n")
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "a.voc", "b.voc"])

    def test_names_with_blanks_quotes_and_letters_beyond_ascii(self):
        for name in ["my speech", "it's \"here\"", "grüße", "x;y&z"]:
            with self.subTest(name=name):
                self.write(name + ".voc", self.VOC)
                self.expect([name, name], self.VOC, target_file=m.ascii_upper(name) + ".WAV")

    def test_wildcard_run(self):
        files = {"a1.voc": H + m.sound(152, noise(10, 52)) + T,
                 "b2.VOC": H + m.sound(211, noise(11, 53)) + T,
                 "c3.Voc": H + m.sound(165, noise(12, 54)) + T}
        for name, data in files.items():
            self.write(name, data)
        self.write("d4.txt", files["a1.voc"])
        self.write(".hidden.voc", files["a1.voc"])
        os.mkdir(self.path("e5.voc"))
        p = self.wavmaker("*", "/C2")
        options, _, _, _ = m.parse_command_line(["/C2"])
        self.assertEqual(banner_and_rest(self, p.stdout),
                         "".join(f"Converting  {n}\n" for n in sorted(files)))
        for name, data in files.items():
            # the found name, upper-cased as the program's own names are
            self.assertEqual(self.read(m.with_extension(m.ascii_upper(name), ".WAV")),
                             m.voc_to_wave(data, options)[0])
        self.assertEqual(len(os.listdir(self.dir)), 3 + 3 + 4)

    def test_wildcard_in_a_folder(self):
        os.mkdir(self.path("sub"))
        voc = H + m.sound(152, noise(10, 55)) + T
        self.write("sub/rec1.voc", voc)
        self.write("sub/rec2.voc", voc)
        self.write("sub/other.zvd", voc)
        p = self.wavmaker("sub/rec?.*")
        self.assertEqual(banner_and_rest(self, p.stdout),
                         "Converting  SUB/rec1.voc\nConverting  SUB/rec2.voc\n")
        wave = m.voc_to_wave(voc, m.Options())[0]
        self.assertEqual(self.read("REC1.WAV"), wave)
        self.assertEqual(self.read("REC2.WAV"), wave)

    def test_wildcard_without_match(self):
        p = self.wavmaker("*")
        self.assertEqual(banner_and_rest(self, p.stdout), "Error : file not found \n")


class Wav2VocCase(vt.TempDirCase):
    def wav2voc(self, source, target):
        return vt.run([vt.program("wav2voc"), source, target], cwd=self.dir, env=self.env)

    def test_canonical_mono_waves(self):
        for rate in (4000, 5000, 6000, 8000, 9600, 10000, 11025, 12000, 15500, 16000,
                     22050, 32000, 44100):
            for n in (0, 1, 1001):
                with self.subTest(rate=rate, n=n):
                    samples = noise(n, rate + n)
                    self.write("in.wav", m.wave(samples, rate))
                    p = self.wav2voc("in.wav", "out.voc")
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertEqual(self.read("out.voc"), m.wav_to_voc(samples, rate))

    def test_extra_chunks_are_passed_over(self):
        samples = noise(300, 60)
        extra = b"LIST" + struct.pack("<I", 5) + b"abcde\x00"
        self.write("in.wav", m.wave(samples, 11025, extra_chunks=extra))
        p = self.wav2voc("in.wav", "out.voc")
        if p.returncode == 3:
            self.assertFalse(os.path.exists(self.path("out.voc")))
        else:
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(self.read("out.voc"), m.wav_to_voc(samples, 11025))

    def test_wider_and_multichannel_sources_are_reduced(self):
        r = random.Random(7)
        for channels, bits in [(2, 8), (1, 16), (2, 16), (3, 8), (1, 24), (2, 32)]:
            with self.subTest(channels=channels, bits=bits):
                lo, hi = (0, 255) if bits == 8 else (-(1 << (bits - 1)), (1 << (bits - 1)) - 1)
                near_zero = [128, 127, 129] if bits == 8 else [0, -1, 1]
                frames = [[r.choice([lo, hi, *near_zero, r.randint(lo, hi)]) for _ in range(channels)]
                          for _ in range(301)]
                self.write("in.wav", m.wave_of(m.pcm(frames, bits), 22050, channels, bits))
                p = self.wav2voc("in.wav", "out.voc")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(self.read("out.voc"), m.wav_to_voc(m.reduced(frames, bits), 22050))

    def test_refusals_and_failures(self):
        fmt_float = struct.pack("<HHIIHH", 3, 1, 8000, 32000, 4, 32)
        for name, data, code in [
            ("not a wave", b"hello world" * 10, 3),
            ("empty", b"", 3),
            ("float samples", b"RIFF" + struct.pack("<I", 36) + b"WAVE" + b"fmt " + struct.pack("<I", 16)
             + fmt_float + b"data" + struct.pack("<I", 4) + bytes(4), 3),
            ("no data chunk", m.wave([1, 2, 3], 8000)[:36], 3),
        ]:
            with self.subTest(name):
                self.write("in.wav", data)
                p = self.wav2voc("in.wav", "out.voc")
                self.assertEqual(p.returncode, code)
                self.assertIn(b"in.wav", p.stderr)
                self.assertFalse(os.path.exists(self.path("out.voc")))
        p = self.wav2voc("missing.wav", "out.voc")
        self.assertEqual(p.returncode, 2)
        self.assertFalse(os.path.exists(self.path("out.voc")))
        p = vt.run([vt.program("wav2voc"), "in.wav"], cwd=self.dir, env=self.env)
        self.assertEqual(p.returncode, 1)

    def test_existing_target_is_replaced_under_its_own_spelling(self):
        self.write("in.wav", m.wave([5, 6, 7], 8000))
        self.write("noname.voc", b"old result")
        p = self.wav2voc("in.wav", "NoName.VOC")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "in.wav", "noname.voc"])
        self.assertEqual(self.read("noname.voc"), m.wav_to_voc([5, 6, 7], 8000))

    def test_disk_full_leaves_no_target(self):
        samples = noise(50000, 62)
        self.write("in.wav", m.wave(samples, 8000))
        p = vt.subprocess.run([vt.program("wav2voc"), "in.wav", "out.voc"], cwd=self.dir, env=self.env,
                              stdout=vt.subprocess.PIPE, stderr=vt.subprocess.PIPE, timeout=60,
                              preexec_fn=small_files)
        self.assertEqual(p.returncode, 4)
        self.assertIn(b"out.voc", p.stderr)
        self.assertFalse(os.path.exists(self.path("out.voc")))

    def test_rates_outside_the_range_are_refused(self):
        for rate in (3999, 44101, 48000):
            with self.subTest(rate=rate):
                self.write("in.wav", m.wave(noise(50, 61), rate))
                p = self.wav2voc("in.wav", "out.voc")
                self.assertEqual(p.returncode, 3)
                self.assertFalse(os.path.exists(self.path("out.voc")))
                self.assertTrue(p.stderr)


class ResampleCase(vt.TempDirCase):
    SOURCES = {
        **{f"tc{tc}_{n}": H + m.sound(tc, noise(n, tc * 7 + n)) + T
           for tc in (0, 20, 100, 131, 140, 151, 152, 153, 156, 157, 165, 200, 211, 255)
           for n in (1, 2, 100, 511, 512, 513, 1024, 1025)},
        "after_terminator": H + m.sound(165, noise(600, 1)) + T + m.text(b"x" * 40),
        "continuation": H + m.sound(165, noise(600, 2)) + m.continuation(noise(700, 3)) + T,
        "two_rates": H + m.sound(165, noise(600, 4)) + m.sound(100, noise(530, 5)) + T,
        "silence_first": H + m.silence(480, 152) + m.sound(211, noise(520, 6)) + T,
        "silence_after": H + m.sound(211, noise(520, 7)) + m.silence(480, 152) + T,
        "silence_between": H + m.sound(131, noise(520, 8)) + m.silence(1000, 156)
        + m.sound(131, noise(520, 9)) + T,
        "loop": H + m.sound(152, noise(300, 10)) + m.repeat_start(3) + m.sound(165, noise(530, 11))
        + m.repeat_end() + T,
        "text_first": H + m.text(b"about this file") + m.sound(165, noise(300, 12)) + T,
        "marker_between": H + m.sound(165, noise(300, 13)) + m.marker(1)
        + m.sound(200, noise(300, 14)) + T,
        "packed": H + m.sound(165, noise(300, 15), pack=1) + T,
        "truncated": H + m.sound(165, noise(700, 16), length=1200),
        "no_terminator": H + m.sound(211, noise(1030, 17)),
        "header_only": H,
        "silence_only": H + m.silence(1000, 152) + T,
        "text_only": H + m.text(b"no sound here") + T,
        "continuation_first": H + m.continuation(noise(600, 18)) + m.sound(200, noise(600, 19)) + T,
        # +1 steps average a chunk's first sample with the sample before it,
        # also across blocks
        "step1_blocks": H + m.sound(0, noise(600, 20)) + m.continuation(noise(300, 21))
        + m.sound(20, noise(100, 22)) + T,
        "step1_after_silence": H + m.sound(0, noise(100, 32)) + m.silence(10, 152)
        + m.sound(0, noise(100, 33)) + T,
        "silence_then_step1": H + m.silence(10, 152) + m.sound(0, noise(600, 34)) + T,
        "silence_then_packed": H + m.silence(10, 152) + m.sound(165, noise(600, 35), pack=2) + T,
        "silence_rounding": H + m.silence(5, 204) + m.silence(1, 100) + m.silence(3, 200)
        + m.silence(65535, 100) + m.silence(0, 152) + m.sound(152, noise(10, 23)) + T,
        "silence_long_fields": H + m.silence(77, 100, extra=b"\x01\x02") + m.sound(211, noise(90, 24)) + T,
        "loop_with_silence": H + m.repeat_start(65535) + m.sound(211, noise(700, 25)) + m.silence(300, 165)
        + m.repeat_end() + m.repeat_start(1) + m.continuation(noise(50, 26)) + m.repeat_end() + T,
        "extended_block": H + m.extended(EXT_ST22, 1) + m.sound(165, noise(520, 27)) + T,
        "long": H + m.sound(131, noise(70000, 28)) + m.sound(165, noise(40001, 29)) + T,
        "short_lengths": H + m.block(1, b"", length=0) + m.block(3, struct.pack("<HB", 30, 152), length=1)
        + m.block(6, b"\x01\x00", length=1) + m.sound(165, noise(600, 30)) + m.repeat_end() + T,
        "sound_length_one": H + m.block(1, b"\xa5\x00", length=1) + m.sound(165, noise(600, 31)) + T,
    }

    def resample(self, source, target, volume):
        return vt.run([vt.test_program("refwav_resample"), source, target, str(volume)],
                      cwd=self.dir, env=self.env)

    def test_sources_and_volumes(self):
        for name, voc in self.SOURCES.items():
            self.write("src.voc", voc)
            for volume in (10, 5, 15, 0):
                with self.subTest(source=name, volume=volume):
                    p = self.resample("src.voc", "NoName.Voc", volume)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    want = m.resample(voc, volume)
                    got = self.read("NoName.Voc")
                    self.assertEqual(len(got), len(want))
                    self.assertEqual(got, want)
                    self.assertEqual(self.read("src.voc"), voc)

    def test_rate_steps(self):
        # the values every caller and stored result depends on
        for tc, step in [(131, 5), (156, -26), (152, -625), (151, 126), (165, -8),
                         (211, -2), (100, 3), (0, 1)]:
            self.assertEqual(m.rate_step(tc), step)

    def test_result_file_as_its_own_source(self):
        voc = H + m.sound(165, noise(700, 40)) + T
        self.write("noname.voc", voc)
        p = self.resample("NoName.Voc", "NoName.Voc", 5)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "noname.voc"])
        self.assertEqual(self.read("noname.voc"), m.resample(voc, 5))

    def test_disk_full_leaves_no_target(self):
        voc = H + m.sound(131, noise(40000, 41)) + T
        self.write("src.voc", voc)
        p = vt.subprocess.run([vt.test_program("refwav_resample"), "src.voc", "NoName.Voc"], cwd=self.dir,
                              env=self.env, stdout=vt.subprocess.PIPE, stderr=vt.subprocess.PIPE,
                              timeout=60, preexec_fn=small_files)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"NoName.Voc", p.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "src.voc"])

    def test_bad_sources_leave_no_target(self):
        for name, data in [("short", H[:25]), ("empty", b"")]:
            with self.subTest(name):
                self.write("src.voc", data)
                p = self.resample("src.voc", "NoName.Voc", 10)
                self.assertNotEqual(p.returncode, 0)
                self.assertTrue(p.stderr)
                self.assertFalse(os.path.exists(self.path("NoName.Voc")))
        p = self.resample("missing.voc", "NoName.Voc", 10)
        self.assertNotEqual(p.returncode, 0)
        self.assertFalse(os.path.exists(self.path("NoName.Voc")))


class OutsideToolCase(vt.TempDirCase):
    """The files read back by sox and the overwrite question on a terminal."""

    def sox_raw(self, name):
        p = vt.run(["sox", self.path(name), "-t", "raw", "-e", "unsigned", "-b", "8", "-"], cwd=self.dir)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def sox_info(self, name, flag):
        return vt.run(["sox", "--i", flag, self.path(name)]).stdout.decode().strip()

    def setUp(self):
        super().setUp()
        if not vt.shutil.which("sox"):
            self.skipTest("sox is not installed")

    def test_sox_reads_every_result(self):
        voc = VOCS["silence"][:-1] + VOCS["loop"][26:]
        self.write("src.voc", voc)
        for sw in SWITCH_SETS[::5]:
            args = ["src", "out", f"/C{sw['C']}", f"/R{sw['R']}", f"/S{sw['S']}", f"/L{sw['L']}"]
            with self.subTest(switches=" ".join(args[2:])):
                if os.path.exists(self.path("OUT.WAV")):
                    os.remove(self.path("OUT.WAV"))
                p = vt.run([vt.program("wavmaker"), *args], cwd=self.dir, env=self.env, stdin=b"")
                self.assertEqual(p.returncode, 0, p.stdout)
                options, _, _, _ = m.parse_command_line(args)
                wave = m.voc_to_wave(voc, options)[0]
                data = wave[44:44 + struct.unpack_from("<I", wave, 40)[0]]  # no pad byte
                self.assertEqual(self.sox_info("OUT.WAV", "-r"), str(options.rate))
                self.assertEqual(self.sox_info("OUT.WAV", "-c"), str(options.channels))
                self.assertEqual(self.sox_raw("OUT.WAV"), data)
        resampled = m.resample(ResampleCase.SOURCES["silence_between"], 10)
        self.write("in.voc", ResampleCase.SOURCES["silence_between"])
        vt.run([vt.test_program("refwav_resample"), "in.voc", "NoName.Voc"], cwd=self.dir)
        self.assertEqual(self.sox_raw("NoName.Voc"), resampled[32:-1])
        self.assertEqual(self.sox_info("NoName.Voc", "-r"), "9615.38")
        samples = noise(999, 70)
        self.write("in.wav", m.wave(samples, 16000))
        vt.run([vt.program("wav2voc"), "in.wav", "w.voc"], cwd=self.dir)
        self.assertEqual(self.sox_raw("w.voc"), bytes(samples))

    def test_overwrite_question_takes_one_key_without_echo(self):
        self.write("src.voc", H + m.sound(152, noise(10, 71)) + T)
        self.write("OUT.WAV", b"old")
        tmux = vt.Tmux([vt.program("wavmaker"), "src", "out"], self.dir, self.env)
        self.addCleanup(tmux.close)
        tmux.wait_for("(Y/N)")
        tmux.text("q")
        tmux.text("y")
        screen = tmux.wait_for("Converting  SRC.VOC")
        self.assertIn("OUT.WAV exists, do you want to overwrite it ? (Y/N)\nConverting", screen)
        vt.wait_until(lambda: self.read("OUT.WAV") != b"old", what="the new target")


if __name__ == "__main__":
    import sys
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=1)
