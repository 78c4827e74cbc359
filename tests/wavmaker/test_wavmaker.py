"""wavmaker and wav2voc as processes, on real files, checked with sox."""

import os
import pty
import resource
import select
import signal
import struct
import subprocess
import termios
import time
import unittest

from varkeltest import TempDirCase, program, run
from voicefiles import block, sound, voc

BANNER_END = b"\n\n"
USAGE = (b"Usage: Wavmaker sourcefile [targetfile] /switches\n\n"
         b"where  /C[1|2]        : Channel, mono or stereo.\n"
         b"       /R[11|22|44]   : Sampling Rate, default 11k.\n"
         b"       /S[ON|OFF]     : Expand Silence, default off.\n"
         b"       /L[ON|OFF]     : Expand repeat loop, default off.\n")


def ramp(n):
    return bytes((i * 37) % 256 for i in range(n))


def after_banner(out):
    return out.split(BANNER_END, 1)[1]


def sox_info(path, flag):
    return subprocess.run(["sox", "--i", flag, path], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True, text=True,
                          timeout=30).stdout.strip()


def sox_raw(path):
    return subprocess.run(["sox", path, "-t", "raw", "-"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True, timeout=30).stdout


class Wavmaker(TempDirCase):
    def setUp(self):
        super().setUp()
        self.wm = program("wavmaker")

    def wavmaker(self, *args, stdin=b""):
        return run([self.wm, *args], cwd=self.dir, env=self.env, stdin=stdin)

    def test_usage_and_invalid_switches_touch_no_file(self):
        r = self.wavmaker()
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"version 1.01", r.stdout.splitlines()[0])
        self.assertEqual(after_banner(r.stdout), USAGE)
        self.write("speech.voc", voc(sound(ramp(100), 152)))
        for bad in (["speech", "out", "/C3"], ["speech", "out", "/SOFFX"], ["/Q", "speech", "out"],
                    ["speech", "out", "-R33"]):
            r = self.wavmaker(*bad)
            self.assertEqual((r.returncode, after_banner(r.stdout)), (1, b"invalid switch\n"), bad)
            self.assertIn(b"wavmaker: invalid switch " + bad[-1 if bad[0] != "/Q" else 0].encode(), r.stderr)
        r = self.wavmaker("speech", "out", "extra", "/C3")
        self.assertEqual(after_banner(r.stdout), b"extra parameter EXTRA is ignored\ninvalid switch\n")
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "speech.voc"])

    def test_sox_reads_rate_channels_and_length(self):
        frames = 9615 * 2
        self.write("speech.voc", voc(sound(ramp(frames), 152)))
        for switches, rate, channels in (([], 11025, 1), (["/R22", "/C2"], 22050, 2),
                                         (["/r44"], 44100, 1), (["/R22", "/R11", "-c2"], 11025, 2)):
            with self.subTest(switches=switches):
                r = self.wavmaker("speech", "out", *switches, stdin=b"y")
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertTrue(after_banner(r.stdout).endswith(b"Converting  SPEECH.VOC\n"))
                wav = self.path("OUT.WAV")
                self.assertEqual(sox_info(wav, "-r"), str(rate))
                self.assertEqual(sox_info(wav, "-c"), str(channels))
                samples = int(sox_info(wav, "-s"))
                self.assertAlmostEqual(samples / (frames * rate / 9615), 1.0, delta=0.001)
                data = self.read("OUT.WAV")
                size = struct.unpack_from("<I", data, 40)[0]
                self.assertEqual(size, samples * channels)
                self.assertEqual(sox_raw(wav), data[44:44 + size])

    def test_main_programs_command_line(self):
        sub = self.path("My Voice")
        os.mkdir(sub)
        source = os.path.join(sub, "it's here.voc")
        with open(source, "wb") as f:
            f.write(voc(sound(ramp(500), 156), block(3, struct.pack("<HB", 1000, 156))))
        r = self.wavmaker(source, "NONAME.WAV", "/SON/LON/R11/C1")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(sox_info(self.path("NONAME.WAV"), "-r"), "11025")
        # 500 samples at 10000/s become 551, the silence 1102 frames.
        self.assertEqual(sox_info(self.path("NONAME.WAV"), "-s"), str(551 + 1102))
        self.assertEqual(self.read("NONAME.WAV")[-1103:], b"\x80" * 1102 + b"\x00")  # and the pad byte

    def test_names_with_blanks_and_quotes_and_other_extensions(self):
        self.write("my 'voice' file.voc", voc(sound(ramp(11), 166)))
        r = self.wavmaker("my 'voice' file.xyz", "out 'too'")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(len(self.read("OUT 'TOO'.WAV")), 44 + 10)  # odd block loses a sample

    def test_wildcard_run_writes_into_the_current_folder(self):
        os.mkdir(self.path("voice"))
        os.mkdir(self.path("voice", "dir.voc"))
        self.write("voice/b.voc", voc(sound(ramp(4), 166)))
        self.write("voice/A.VOC", voc(sound(ramp(6), 166)))
        self.write("voice/.hidden.voc", voc(sound(ramp(6), 166)))
        self.write("voice/bad.voc", b"not a voice file at all, but long enough")
        self.write("voice/notes.txt", b"x")
        r = self.wavmaker("voice/*")
        self.assertEqual(r.returncode, 3)  # the worst of the files: one is no VOC file
        self.assertEqual(after_banner(r.stdout),
                         b"Converting  VOICE/A.VOC\nConverting  VOICE/b.voc\n"
                         b"VOICE/bad.voc : Not a VOC file\n")
        self.assertEqual(len(self.read("A.WAV")), 50)
        self.assertEqual(len(self.read("B.WAV")), 48)
        self.assertFalse(os.path.exists(self.path("BAD.WAV")))
        r = self.wavmaker("nothing*")
        self.assertEqual((r.returncode, after_banner(r.stdout)), (2, b"Error : file not found \n"))
        r = self.wavmaker("nofolder/*")
        self.assertEqual((r.returncode, after_banner(r.stdout)), (2, b"Error : file not found \n"))
        self.assertIn(b"NOFOLDER/*.VOC: NO SUCH FILE OR DIRECTORY", r.stderr.upper())

    def test_overwrite_question_reads_characters_and_end_of_input_is_no(self):
        self.write("speech.voc", voc(sound(ramp(8), 166)))
        self.write("OUT.WAV", b"old")
        question = b"OUT.WAV exists, do you want to overwrite it ? (Y/N)\n"
        for answer, kept in ((b"n", True), (b"", True), (b"x\nq", True), (b"zY", False)):
            with self.subTest(answer=answer):
                self.write("OUT.WAV", b"old")
                r = self.wavmaker("speech", "out", stdin=answer)
                self.assertEqual(r.returncode, 0)  # a file kept on request is no failure
                self.assertTrue(after_banner(r.stdout).startswith(question))
                self.assertEqual(self.read("OUT.WAV") == b"old", kept)

    def test_y_and_n_answer_the_question(self):
        self.write("speech.voc", voc(sound(ramp(8), 166)))
        for flag, kept in (("-n", True), ("-N", True), ("-y", False), ("-Y", False)):
            with self.subTest(flag=flag):
                self.write("OUT.WAV", b"old")
                r = self.wavmaker("speech", flag, "out", stdin=b"y" if kept else b"n")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotIn(b"exists", r.stdout)  # not asked
                self.assertEqual(self.read("OUT.WAV") == b"old", kept)

    def test_exit_codes(self):
        self.write("speech.voc", voc(sound(ramp(8), 166)))
        self.write("text.voc", b"not a voice file at all, but long enough")
        cases = [
            (["speech", "out"], 0),
            ([], 1),
            (["speech", "out", "/C3"], 1),
            (["/R22"], 1),
            (["missing", "out"], 2),
            (["missing*"], 2),
            (["text", "out"], 3),
            (["speech", "no/such/dir/out"], 4),
            (["speech", "SPEECH.VOC"], 0),  # a second source: SPEECH.WAV again
        ]
        for args, code in cases:
            with self.subTest(args=args):
                r = self.wavmaker("-y", *args)
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                if code:
                    self.assertTrue(r.stderr.startswith(b"wavmaker: "), r.stderr)

    def test_several_names_are_each_a_source(self):
        """wavmaker *.voc /R22: the shell gives every name; each is converted
        next to itself, and none is taken for a target."""
        os.mkdir(self.path("sub"))
        self.write("a.voc", voc(sound(ramp(6), 166)))
        self.write("b.voc", voc(sound(ramp(4), 166)))
        self.write("sub/c.voc", voc(sound(ramp(8), 166)))
        r = self.wavmaker("a.voc", "b.voc", "sub/c.voc", "/R22")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(after_banner(r.stdout),
                         b"Converting  a.voc\nConverting  b.voc\nConverting  SUB/c.voc\n")
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "A.WAV", "B.WAV", "a.voc", "b.voc", "sub"])
        for source, name in (("a.voc", "A.WAV"), ("b.voc", "B.WAV"), ("sub/c.voc", "sub/C.WAV")):
            self.assertEqual(self.wavmaker(source, "one", "/R22", "-y").returncode, 0)
            self.assertEqual(self.read(name), self.read("ONE.WAV"), name)  # as one at a time
        os.remove(self.path("ONE.WAV"))
        # A missing name among them is reported; the others are still converted.
        os.remove(self.path("A.WAV"))
        r = self.wavmaker("a.voc", "b.voc", "gone.voc", "-y")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"GONE.VOC", r.stderr.upper())
        self.assertTrue(os.path.exists(self.path("A.WAV")))
        # A second name that is no VOC file is still the target.
        self.write("out.wav", b"old")
        r = self.wavmaker("a.voc", "out.wav", "-y")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("out.wav")[:4], b"RIFF")

    def test_overwrite_question_on_a_terminal_takes_one_key_without_echo(self):
        self.write("speech.voc", voc(sound(ramp(8), 166)))
        self.write("OUT.WAV", b"old")
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen([self.wm, "speech", "out"], cwd=self.dir, env=self.env,
                                stdin=slave, stdout=slave, stderr=slave)
        os.close(slave)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        seen = self.read_until(master, b"(Y/N)")
        os.write(master, b"y")
        seen += self.read_until(master, b"Converting")
        self.assertEqual(proc.wait(timeout=30), 0)
        tail = seen.split(b"(Y/N)", 1)[1]
        self.assertFalse(tail.lstrip(b"\r\n").startswith(b"y"), seen)
        self.assertEqual(len(self.read("OUT.WAV")), 52)

    def read_until(self, fd, needle, timeout=10):
        data = b""
        deadline = time.monotonic() + timeout
        while needle not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                self.fail(f"no {needle!r} in {data!r}")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(fd, 1024)
                except OSError:
                    break
                if not chunk:
                    break
                data += chunk
        return data

    def test_full_disk_removes_the_partial_target(self):
        self.write("speech.voc", voc(sound(ramp(200000), 152)))

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        r = subprocess.run([self.wm, "speech", "out"], cwd=self.dir, env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           preexec_fn=small_files, timeout=60)
        self.assertEqual(r.returncode, 4)
        self.assertTrue(after_banner(r.stdout).endswith(b"Disk full.\n"), r.stdout)
        self.assertIn(b"OUT.WAV", r.stderr)
        self.assertFalse(os.path.exists(self.path("OUT.WAV")))
        self.assertTrue(os.path.exists(self.path("speech.voc")))

    def test_interrupt_removes_the_partial_target(self):
        # A loop played out 65535 times takes long enough to be interrupted.
        self.write("long.voc", voc(sound(ramp(1000), 152), block(6, b"\xfe\xff"),
                                   block(2, ramp(1 << 20)), block(7, b"")))

        def bounded():  # should the interrupt fail, the disk still stays free
            resource.setrlimit(resource.RLIMIT_FSIZE, (200 << 20, 200 << 20))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        proc = subprocess.Popen([self.wm, "long", "out", "/LON"], cwd=self.dir, env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=bounded)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.stderr.close)
        seen = b""
        deadline = time.monotonic() + 10
        while b"Converting" not in seen and time.monotonic() < deadline:
            seen += os.read(proc.stdout.fileno(), 1024)
        self.assertIn(b"Converting", seen)
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=30), -signal.SIGINT)
        self.assertFalse(os.path.exists(self.path("OUT.WAV")))

    def test_damaged_files_end_cleanly(self):
        good = voc(sound(ramp(3000), 152), block(6, b"\x02\x00"), sound(ramp(500), 131),
                   block(7, b""), block(3, b"\x10\x00\x98"))
        cases = [good[:n] for n in range(0, len(good), 97)]
        cases.append(good[:26] + b"\x01\xff\xff\xff\x98\x00" + ramp(100))
        cases.append(good[:26] + bytes((i * 91 + 7) % 256 for i in range(5000)))
        for i, data in enumerate(cases):
            self.write("in.voc", data)
            r = self.wavmaker("in", "o%d" % i, "/SON", "/LON", "/R44", "/C2")
            self.assertIn(r.returncode, (0, 3), r.stdout)
            if r.returncode == 0:
                int(sox_info(self.path("O%d.WAV" % i), "-s"))


def model_block(data, S, T, cs, ct):
    """The rate and channel rules of one data block, written out plainly."""
    if cs == 2:
        frames = [(data[i], data[i + 1]) for i in range(0, len(data) - 1, 2)]
    else:
        frames = [(b, b) for b in data]
    D = abs(T - S)
    if D <= 120 and cs == ct == 1:
        frames = frames[:len(frames) // 2 * 2]
    out = bytearray()

    def put(f):
        if ct == 1:
            out.append((f[0] + f[1]) // 2 if cs == 2 else f[0])
        else:
            out.extend(f)

    def trunc_div(a, b):
        q = abs(a) // b
        return q if a >= 0 else -q

    if not frames:
        return bytes(out)
    A = 0
    if D <= 120:
        for f in frames:
            put(f)
    elif S < T <= 2 * S:
        put(frames[0])
        for p, c in zip(frames, frames[1:]):
            A += D
            if A > S:
                A -= S
                if cs == 2 and ct == 1:
                    out.append((p[0] + p[1] + c[0] + c[1]) // 4)
                else:
                    put(((p[0] + c[0]) // 2, (p[1] + c[1]) // 2))
            put(c)
    elif S < T:
        n = T // S - 1
        for p, c in zip(frames, frames[1:]):
            A += D
            put(p)
            v = p[0]
            while A > S:
                if cs == 2 and ct == 1:
                    v = (v + p[1] + c[0] + c[1]) // 4
                    out.append(v)
                else:
                    put((p[0] + trunc_div(c[0] - p[0], n), p[1] + trunc_div(c[1] - p[1], n)))
                A -= S
        put(frames[-1])
    elif S <= 2 * T:
        put(frames[0])
        for c in frames[1:]:
            A += D
            if (A > S) if cs == 2 else (A >= S):
                A -= S
            else:
                put(c)
    else:
        for c in frames:
            if A >= T:
                A -= T
            else:
                put(c)
                A += D
    return bytes(out)


class RateRulesAgainstAModel(TempDirCase):
    """wavmaker against a plain model of its rules, byte for byte, for every
    rate case and channel pairing."""

    def test_every_case_and_channel_pairing(self):
        wm = program("wavmaker")
        # (source rate as the file gives it, target switch): cases A to E.
        rates = [(11025, "/R11"), (9615, "/R11"), (9615, "/R44"), (17857, "/R11"),
                 (22050, "/R11"), (43478, "/R11"), (30000, "/R22"), (5000, "/R44")]
        data = bytes((i * 53 + (i * i) % 7) % 256 for i in range(2001))
        for rate, switch in rates:
            for cs in (1, 2):
                for ct in (1, 2):
                    with self.subTest(rate=rate, switch=switch, cs=cs, ct=ct):
                        t = 65536 - 256000000 // (rate * cs)
                        S = 256000000 // (65536 - t) // cs
                        T = {"/R11": 11025, "/R22": 22050, "/R44": 44100}[switch]
                        ext = block(8, struct.pack("<HBB", t, 0, cs - 1))
                        self.write("m.voc", voc(ext, block(1, bytes([0, 0]) + data)))
                        r = run([wm, "m", "m", switch, "/C%d" % ct], cwd=self.dir, env=self.env,
                                stdin=b"y")
                        self.assertEqual(r.returncode, 0, r.stdout)
                        got = self.read("M.WAV")[44:]
                        want = model_block(data, S, T, cs, ct)
                        self.assertEqual(got[:len(want)], want)
                        self.assertEqual(len(got), len(want) + len(want) % 2)


class Wav2Voc(TempDirCase):
    def setUp(self):
        super().setUp()
        self.tool = program("wav2voc")

    def sox_make(self, name, *fmt):
        subprocess.run(["sox", "-n", *fmt, self.path(name), "synth", "0.5", "sine", "440"],
                       check=True, timeout=30, stderr=subprocess.PIPE)

    def convert(self, *args):
        return run([self.tool, *args], cwd=self.dir, env=self.env)

    def test_canonical_wav_keeps_its_samples(self):
        self.sox_make("a b'c.wav", "-r", "8000", "-b", "8", "-c", "1", "-e", "unsigned")
        r = self.convert("A B'C.WAV", "NoName.VOC")
        self.assertEqual(r.returncode, 0, r.stderr)
        out = self.path("NoName.VOC")
        self.assertEqual(sox_info(out, "-r"), "8000")
        self.assertEqual(sox_info(out, "-c"), "1")
        self.assertEqual(sox_raw(out), sox_raw(self.path("a b'c.wav")))
        data = self.read("NoName.VOC")
        self.assertEqual((data[26], data[30], data[-1]), (1, 131, 0))

    def test_sixteen_bit_stereo_is_reduced(self):
        self.sox_make("s.wav", "-r", "22050", "-b", "16", "-c", "2")
        r = self.convert("s.wav", "s.voc")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sox_info(self.path("s.voc"), "-c"), "1")
        self.assertEqual(sox_info(self.path("s.voc"), "-r"), "22222.2")
        ref = subprocess.run(["sox", "-D", self.path("s.wav"), "-b", "8", "-e", "unsigned", "-c", "1",
                              "-t", "raw", "-"], stdout=subprocess.PIPE, check=True, timeout=30).stdout
        ours = sox_raw(self.path("s.voc"))
        self.assertEqual(len(ours), len(ref))
        self.assertLessEqual(max(abs(a - b) for a, b in zip(ours, ref)), 2)

    def test_round_trip_through_wavmaker(self):
        self.sox_make("t.wav", "-r", "11025", "-b", "8", "-c", "1", "-e", "unsigned")
        self.assertEqual(self.convert("t.wav", "T.VOC").returncode, 0)
        r = run([program("wavmaker"), "t", "back"], cwd=self.dir, env=self.env)
        self.assertEqual(r.returncode, 0)
        # 11025 is written as tc 165 (10989/s), which wavmaker copies.
        self.assertEqual(self.read("BACK.WAV")[44:44 + 5512], self.read("t.wav")[44:44 + 5512])

    def test_refusals_and_errors(self):
        self.sox_make("f.wav", "-r", "8000", "-e", "floating-point", "-b", "32", "-c", "1")
        self.write("text.wav", b"hello, this is not a wave file")
        self.sox_make("fast.wav", "-r", "48000", "-b", "8", "-c", "1")
        for args, code, words in ((["f.wav", "o.voc"], 3, b"not integer PCM"),
                                  (["text.wav", "o.voc"], 3, b"not a RIFF WAVE file"),
                                  (["fast.wav", "o.voc"], 3, b"sample rate 48000"),
                                  (["missing.wav", "o.voc"], 2, b"missing.wav"),
                                  ([self.dir, "o.voc"], 2, b"not a regular file"),
                                  (["f.wav"], 1, b"SOURCE.wav")):
            with self.subTest(args=args):
                r = self.convert(*args)
                self.assertEqual(r.returncode, code)
                self.assertIn(words, r.stderr)
                self.assertFalse(os.path.exists(self.path("o.voc")))
        r = self.convert("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage: wav2voc", r.stdout)
        self.sox_make("same.wav", "-r", "8000", "-b", "8", "-c", "1")
        r = self.convert("same.wav", "SAME.WAV")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"is the source file itself", r.stderr)
        self.assertEqual(len(self.read("same.wav")), 44 + 4000)


if __name__ == "__main__":
    unittest.main()
