"""vplay and spkplay as processes, with ALSA's default device routed to a
file in a HOME of the test's own, so that the samples they played can be
read back and compared with the file's."""

import os
import pty
import random
import select
import signal
import subprocess
import time
import unittest

from varkeltest import TempDirCase, program, run, test_program
from voicefiles import END, REPEAT_END, block, repeat, silence, sound, text, voc_header, wav

SOURCE = os.environ.get("VARKEL_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))


def ramp(n, start=0):
    return bytes((start + i) % 256 for i in range(n))


def stop_if_running(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait(10)


def roughness(b):
    """Energy of the steps between neighbours: what a low-pass takes away."""
    return sum((b[i] - b[i - 1]) ** 2 for i in range(1, len(b)))


class PlayerCase(TempDirCase):
    def setUp(self):
        super().setUp()
        self.vplay = program("vplay")
        self.spkplay = program("spkplay")
        # One output file per rate the device was set to.
        self.asoundrc(f'pcm.!default {{ type file; slave.pcm "null"; '
                      f'file "{self.path("out-%r.raw")}"; format "raw" }}\n')

    def asoundrc(self, text):
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(text)

    def play(self, *args, prog=None, timeout=60):
        return run([prog or self.vplay, *args], cwd=self.dir, env=self.env, timeout=timeout)

    def played(self, rate):
        p = self.path(f"out-{rate}.raw")
        if not os.path.exists(p):
            return None
        with open(p, "rb") as f:
            return f.read()

    def outputs(self):
        return sorted(n for n in os.listdir(self.dir) if n.startswith("out-"))

    def assertPlayed(self, result, rate, expected):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.outputs(), [f"out-{rate}.raw"])
        got = self.played(rate)
        self.assertEqual(len(got), len(expected))
        self.assertEqual(got, expected)

    def assertRefused(self, result, code, *words):
        self.assertEqual(result.returncode, code, result.stderr)
        err = result.stderr.decode()
        for w in words:
            self.assertIn(w, err)
        self.assertEqual(self.outputs(), [], "nothing may be played")


class SpeakerTestFile(PlayerCase):
    def test_layout_and_playing(self):
        with open(os.path.join(SOURCE, "player", "varkel.voc"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:26], voc_header())
        self.assertEqual(data[26], 1)
        n = int.from_bytes(data[27:30], "little") - 2
        self.assertEqual(data[30:32], bytes([152, 0]))
        self.assertEqual(len(data), 32 + n + 1)
        self.assertEqual(data[-1], 0)
        self.assertTrue(2 * 9615 < n < 8 * 9615, n)
        self.assertGreater(roughness(data[32:32 + n]), 10 * n, "it must hold sound, not silence")

        # The main program hands over upper-cased names.
        self.write("varkel.voc", data)
        self.assertPlayed(self.play("VARKEL.VOC", "/Q"), 9615, data[32:32 + n])

    def test_outside_tools_read_it(self):
        if not any(os.access(os.path.join(d, "sox"), os.X_OK) for d in os.environ["PATH"].split(":")):
            self.skipTest("sox is not installed")
        r = subprocess.run(["sox", os.path.join(SOURCE, "player", "varkel.voc"), "-n", "stat"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(SOURCE, "player", "varkel.voc"), "rb") as f:
            n = len(f.read()) - 33
        self.assertRegex(r.stderr, rf"Samples read:\s+{n}\b")


class Vplay(PlayerCase):
    def test_every_block_kind(self):
        body = (text(b"Hello \x81ber") + sound(ramp(300, 10), 152) + silence(250, 152)
                + block(4, b"\x01\x00") + repeat(2) + sound(ramp(40, 200), 152) + silence(7, 152)
                + REPEAT_END + block(2, ramp(33, 90)) + block(42, b"skipped") + END
                + sound(ramp(99), 152))
        expected = ramp(300, 10) + bytes([128]) * 250 + (ramp(40, 200) + bytes([128]) * 7) * 3 + ramp(33, 90)
        self.write("all.voc", voc_header() + body)
        r = self.play("all.voc")
        self.assertPlayed(r, 9615, expected)
        self.assertEqual(r.stdout.decode(), "Hello über\n")

        os.remove(self.path("out-9615.raw"))
        r = self.play("ALL.VOC", "/q")
        self.assertPlayed(r, 9615, expected)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"")

    def test_the_files_own_rate(self):
        cases = [
            ("tc156.voc", voc_header() + sound(ramp(500), 156) + END, 10000, ramp(500)),
            ("tc100.voc", voc_header() + sound(ramp(64), 100) + END, 6410, ramp(64)),
            ("speech.wav", wav(ramp(700)), 11025, ramp(700)),
            ("low.wav", wav(ramp(70), rate=8000), 8000, ramp(70)),
        ]
        for name, data, rate, expected in cases:
            with self.subTest(name):
                for n in self.outputs():
                    os.remove(self.path(n))
                self.write(name, data)
                self.assertPlayed(self.play(name, "/Q"), rate, expected)

    def test_a_rate_change_inside_the_file(self):
        # The file plugin keeps its first file name; the silence shows the
        # device was set to the second rate: 100 samples at 9615 last 104
        # at 10000.
        self.write("two.voc", voc_header() + sound(ramp(20), 152) + sound(ramp(30, 50), 156)
                   + silence(100, 152) + END)
        r = self.play("two.voc", "/Q")
        self.assertPlayed(r, 9615, ramp(20) + ramp(30, 50) + bytes([128]) * 104)

    def test_repeats_that_would_never_end(self):
        cases = [
            ("endless", repeat(0xFFFF) + sound(ramp(50), 152) + REPEAT_END + sound(ramp(5), 152),
             ramp(50) + ramp(5), "endless repeat"),
            ("no end", sound(ramp(5), 152) + repeat(9) + sound(ramp(50), 152),
             ramp(5) + ramp(50), "has no end"),
        ]
        for name, body, expected, warning in cases:
            with self.subTest(name):
                for n in self.outputs():
                    os.remove(self.path(n))
                self.write("loop.voc", voc_header() + body + END)
                r = self.play("loop.voc", timeout=20)
                self.assertPlayed(r, 9615, expected)
                self.assertIn(warning, r.stderr.decode())

    def test_a_file_cut_short_plays_what_it_holds(self):
        self.write("cut.voc", voc_header() + block(1, bytes([152, 0]) + ramp(1000), length=5002))
        r = self.play("cut.voc")
        self.assertPlayed(r, 9615, ramp(1000))
        self.assertIn("cut.voc: the file ends inside the block at offset 26", r.stderr.decode())

    def test_refusals(self):
        # 2: the file missing or unreadable; 3: no sound file the player takes
        cases = [
            ("missing.voc", None, 2, ["vplay: missing.voc: No such file or directory"]),
            ("packed.voc", voc_header() + sound(ramp(10), 152) + sound(ramp(10), 152, pack=1) + END,
             3, ["packed.voc", "packed sound data (4-Bit-komp.)"]),
            ("text.voc", b"just some text, not a voice file\n", 3, ["text.voc: not a VOC or WAVE file"]),
            ("empty.voc", b"", 3, ["not a VOC or WAVE file"]),
            ("bad.voc", voc_header() + block(2, ramp(10)) + END, 3, ["before any sound data"]),
        ]
        for name, data, code, words in cases:
            with self.subTest(name):
                if data is not None:
                    self.write(name, data)
                self.assertRefused(self.play(name), code, *words)
                self.assertRefused(self.play(name, "/Q"), code, *words)  # failures are told also when quiet

    def test_command_line(self):
        self.write("a.voc", voc_header() + sound(ramp(10), 152) + END)
        r = self.play("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage: vplay NAME [/Q]", r.stdout)
        for args in ([], ["a.voc", "b.voc"], ["-x", "a.voc"]):
            with self.subTest(args):
                self.assertRefused(self.play(*args), 1, "Try 'vplay --help'")
        # The quiet switch goes anywhere; "--" lets a name start with a dash.
        self.assertPlayed(self.play("/Q", "a.voc"), 9615, ramp(10))
        self.write("-dash.voc", voc_header() + sound(ramp(3), 152) + END)
        os.remove(self.path("out-9615.raw"))
        self.assertPlayed(self.play("--", "-dash.voc"), 9615, ramp(3))

    def test_no_usable_device(self):
        self.write("a.voc", voc_header() + sound(ramp(10), 152) + END)
        for rc in ('pcm.!default { type hw; card 31 }\n', 'pcm.!default "nosuchdevice"\n'):
            with self.subTest(rc):
                self.asoundrc(rc)
                r = self.play("a.voc")
                self.assertEqual(r.returncode, 4)
                err = r.stderr.decode()
                self.assertIn('vplay: cannot open the sound device "default"', err)
                self.assertNotIn("ALSA lib", err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)

    def test_random_and_truncated_files(self):
        good = (voc_header() + text(b"x") + sound(ramp(200), 152) + silence(30, 150) + repeat(3)
                + sound(ramp(20), 160) + REPEAT_END + END)
        rng = random.Random(1994)
        files = [good[:n] for n in range(0, len(good), 7)]
        for _ in range(20):
            files.append(voc_header() + bytes(rng.randrange(12 if rng.random() < 0.5 else 256)
                                              for _ in range(rng.randrange(400))))
        files.append(voc_header() + block(1, bytes([152, 0]) + ramp(10), length=0xFFFFFF))
        for i, data in enumerate(files):
            with self.subTest(i):
                self.write("r.voc", data)
                r = self.play("r.voc", "/Q", timeout=30)
                self.assertIn(r.returncode, (0, 3, 4), r.stderr)
                if r.returncode != 0:
                    self.assertTrue(r.stderr.startswith(b"vplay: r.voc: "), r.stderr)
                for n in self.outputs():
                    self.assertLessEqual(os.path.getsize(self.path(n)), 4 * len(data) + 200000)
                    os.remove(self.path(n))

    def test_progress_on_a_terminal(self):
        self.write("a.voc", voc_header() + sound(ramp(250) * 40, 152) + END)
        for args, shown in ((["a.voc"], True), (["a.voc", "/Q"], False)):
            with self.subTest(args):
                master, slave = pty.openpty()
                p = subprocess.Popen([self.vplay, *args], cwd=self.dir, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=slave)
                self.addCleanup(stop_if_running, p)
                os.close(slave)
                out = b""
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    ready, _, _ = select.select([master], [], [], 0.2)
                    if ready:
                        try:
                            chunk = os.read(master, 4096)
                        except OSError:
                            break
                        if not chunk:
                            break
                        out += chunk
                    elif p.poll() is not None:
                        break
                os.close(master)
                self.assertEqual(p.wait(10), 0)
                if shown:
                    self.assertIn(b"a.voc  1.0 s of 1.0 s", out)
                else:
                    self.assertEqual(out, b"")


class CtrlC(PlayerCase):
    """The device is a pipe that the test reads slowly, so the player is
    caught in the middle of a long file."""

    def test_stops_at_once_and_frees_the_device(self):
        fifo = self.path("device")
        os.mkfifo(fifo)
        self.asoundrc(f'pcm.!default {{ type file; slave.pcm "null"; file "{fifo}"; format "raw" }}\n')
        total = 9615 * 60
        for prog, args in ((self.vplay, ["long.voc"]), (self.spkplay, ["long.voc", "36", "1", "4"])):
            with self.subTest(os.path.basename(prog)):
                self.write("long.voc", voc_header() + sound(bytes([100, 150]) * (total // 2), 152) + END)
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                try:
                    p = subprocess.Popen([prog, *args], cwd=self.dir, env=self.env,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.addCleanup(stop_if_running, p)
                    got = self.drain(reader, p, until_bytes=20000, seconds=10)
                    self.assertGreaterEqual(got, 20000, "the player never started")
                    p.send_signal(signal.SIGINT)
                    # Read as fast as the pipe gives: a player that went on
                    # would fill it with the whole minute.
                    got += self.drain(reader, p, until_bytes=None, seconds=10)
                    p.wait(10)
                    self.assertEqual(p.returncode, -signal.SIGINT, p.stderr.read())
                    self.assertLess(got, total // 2)
                    p.stdout.close()
                    p.stderr.close()
                finally:
                    os.close(reader)

    @staticmethod
    def drain(fd, proc, until_bytes, seconds):
        """Reads the pipe until enough came (or, with until_bytes None, until
        the player has gone and the pipe is empty); bounded in time."""
        got = 0
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                chunk = os.read(fd, 4096 if until_bytes else 65536)
            except BlockingIOError:
                chunk = None
            if chunk:
                got += len(chunk)
                if until_bytes and got >= until_bytes:
                    break
            elif proc.poll() is not None and until_bytes is None:
                break
            time.sleep(0.005 if until_bytes else 0.001)
        return got


class Spkplay(PlayerCase):
    def test_filter_levels(self):
        square = bytes(255 if (i // 4) % 2 else 0 for i in range(9615))
        self.write("square.voc", voc_header() + sound(square, 152) + END)
        self.write("square.wav", wav(square, rate=9615))
        levels = []
        for level in range(8):
            for name in ("square.voc", "SQUARE.WAV"):
                with self.subTest(level=level, file=name):
                    for n in self.outputs():
                        os.remove(self.path(n))
                    r = self.play(name, "36", "1", str(level), prog=self.spkplay)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(self.outputs(), ["out-9615.raw"])
                    got = self.played(9615)
                    self.assertEqual(len(got), len(square))
                    if name.endswith(".voc"):
                        levels.append(got)
                    else:
                        self.assertEqual(got, levels[-1], "VOC and WAVE sound alike")
        self.assertEqual(levels[0], square, "level 0 leaves the sound alone")
        rough = [roughness(b) for b in levels]
        for a, b in zip(rough, rough[1:]):
            self.assertLess(b, a * 0.9, rough)
        self.assertLess(rough[7], rough[0] * 0.05, rough)

    def test_plays_silence_and_repeats_like_vplay(self):
        self.write("s.voc", voc_header() + sound(ramp(30), 152) + repeat(1) + silence(10, 152)
                   + sound(ramp(5, 77), 152) + REPEAT_END + END)
        expected = ramp(30) + (bytes([128]) * 10 + ramp(5, 77)) * 2
        self.assertPlayed(self.play("s.voc", "0", "1", "0", prog=self.spkplay), 9615, expected)

    def test_command_line(self):
        self.write("a.voc", voc_header() + sound(ramp(10), 152) + END)
        r = self.play("--help", prog=self.spkplay)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage: spkplay NAME DELAY 1 FILTER", r.stdout)
        self.assertIn(b"no effect on Linux", r.stdout)
        bad = [
            ([], "four arguments"),
            (["a.voc", "36", "1"], "four arguments"),
            (["a.voc", "36", "1", "4", "x"], "four arguments"),
            (["a.voc", "-1", "1", "4"], "DELAY must be a whole number"),
            (["a.voc", "3.5", "1", "4"], "DELAY must be a whole number"),
            (["a.voc", "4294967296", "1", "4"], "DELAY must be a whole number"),
            (["a.voc", "36", "2", "4"], "third argument must be 1"),
            (["a.voc", "36", "1", "8"], "FILTER must be 0 to 7"),
            (["a.voc", "36", "1", ""], "FILTER must be 0 to 7"),
            (["missing.voc", "36", "1", "4"], "spkplay: missing.voc: No such file or directory"),
        ]
        for args, words in bad:
            with self.subTest(args):
                self.assertRefused(self.play(*args, prog=self.spkplay),
                                   2 if args[:1] == ["missing.voc"] else 1, words)
        for delay in ("0", "36", "4294967295"):
            with self.subTest(delay=delay):
                for n in self.outputs():
                    os.remove(self.path(n))
                self.assertPlayed(self.play("a.voc", delay, "1", "0", prog=self.spkplay), 9615, ramp(10))

    def test_no_usable_device(self):
        self.write("a.wav", wav(ramp(10)))
        self.asoundrc('pcm.!default { type hw; card 31 }\n')
        r = self.play("a.wav", "36", "1", "4", prog=self.spkplay)
        self.assertEqual(r.returncode, 4)
        self.assertIn(b'spkplay: cannot open the sound device "default"', r.stderr)


class SuiteFiles(PlayerCase):
    """The VOC and WAVE files the suite's own converter writes play sample
    for sample."""

    def test_converted_files(self):
        zvdconv = program("zvdconv")
        speech = bytes(128 + int(100 * ((i % 40) - 20) / 20) for i in range(9600))
        self.write("speech.voc", voc_header() + sound(speech, 152) + END)
        for args in (["speech.voc", "speech.zvd"], ["speech.zvd", "back.voc"], ["speech.zvd", "back.wav"]):
            r = run([zvdconv, *args], cwd=self.dir, env=self.env, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)

        back = self.read("back.voc")
        n = int.from_bytes(back[27:30], "little") - 2
        self.assertPlayed(self.play("BACK.VOC", "/Q"), 9615, back[32:32 + n])

        os.remove(self.path("out-9615.raw"))
        wave = self.read("back.wav")
        rate = int.from_bytes(wave[24:28], "little")
        announced = int.from_bytes(wave[40:44], "little")
        self.assertPlayed(self.play("back.wav", "36", "1", "0", prog=self.spkplay), rate,
                          wave[44:44 + announced])


class Probe(PlayerCase):
    def probe(self):
        return run([test_program("probe_sound_card")],
                   cwd=self.dir, env=self.env, timeout=30)

    def test_with_and_without_a_device(self):
        r = self.probe()
        self.assertEqual((r.returncode, r.stdout), (0, b"present\n"), r.stderr)
        self.assertEqual(self.outputs(), [], "the probe plays nothing")
        for rc in ('pcm.!default { type hw; card 31 }\n', 'pcm.!default "nosuchdevice"\n',
                   'pcm.!default { type file; slave.pcm "nosuchslave"; file "/dev/null" }\n'):
            with self.subTest(rc):
                self.asoundrc(rc)
                r = self.probe()
                self.assertEqual((r.returncode, r.stdout), (3, b"absent\n"))
                self.assertEqual(r.stderr, b"", "ALSA must not talk on the terminal")


if __name__ == "__main__":
    unittest.main()
