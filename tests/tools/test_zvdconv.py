"""zvdconv as a process: the four conversions, the batch and info forms, exit
codes, and every VOC and WAV it writes checked with sox."""

import json
import os
import resource
import signal
import subprocess
import time
import unittest

import varkeltest
from varkeltest import run
from voicefiles import le32, noise, sound, tone, voc, wav, zvd

ZVDCONV = varkeltest.program("zvdconv")


def sox_rate_and_samples(path):
    """Sample rate from `sox --i`, sample count by decoding the whole file."""
    rate = subprocess.run(["sox", "--i", "-r", path], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True, text=True).stdout.strip()
    raw = subprocess.run(["sox", path, "-t", "raw", "-"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True).stdout
    return float(rate), len(raw)


class ZvdconvCase(varkeltest.TempDirCase):
    def zvdconv(self, *args, **kw):
        return run([ZVDCONV, *args], cwd=self.dir, env=self.env, **kw)

    def assertSox(self, name, rate, samples):
        got_rate, got_samples = sox_rate_and_samples(self.path(name))
        self.assertAlmostEqual(got_rate, rate, delta=0.01)
        self.assertEqual(got_samples, samples)


class Conversions(ZvdconvCase):
    def test_picks_the_conversion_from_the_extensions_in_any_case(self):
        self.write("Tone.VOC", voc(sound(tone(9600))))
        r = self.zvdconv("Tone.VOC", "tone.zvd")
        self.assertEqual(r.returncode, 0, r.stderr)
        z = self.read("tone.zvd")
        self.assertEqual(z[:16], zvd(1, b""))
        # 4801 lead-in samples and 9600 source samples, 4 codes a byte.
        self.assertEqual(len(z), 16 + (4801 + 9600) // 4)

        r = self.zvdconv("TONE.zvd", "back.Voc")
        self.assertEqual(r.returncode, 0, r.stderr)
        count = ((4801 + 9600) // 4 * 4 + 127) // 128 * 128
        self.assertEqual(len(self.read("back.Voc")), 32 + count + 1)
        self.assertSox("back.Voc", 1e6 / (256 - 152), count)

        r = self.zvdconv("tone.zvd", "back.WAV")
        self.assertEqual(r.returncode, 0, r.stderr)
        w = self.read("back.WAV")
        self.assertEqual(le32(w, 24), 11025)
        self.assertSox("back.WAV", 11025, le32(w, 40))

        r = self.zvdconv("--bits", "3", "back.WAV", "again.zvd")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("again.zvd")[10], 2)

    def test_3bit_files_open_in_sox(self):
        self.write("n.zvd", zvd(2, noise(36000)))
        self.assertEqual(self.zvdconv("n.zvd", "n.voc").returncode, 0)
        self.assertSox("n.voc", 1e6 / 104, 96000)
        self.assertEqual(self.zvdconv("n.zvd", "n.wav").returncode, 0)
        self.assertSox("n.wav", 11025, le32(self.read("n.wav"), 40))

    def test_native_wav_plays_at_9600(self):
        self.write("a.zvd", zvd(1, noise(2400)))
        r = self.zvdconv("--native", "a.zvd", "a.wav")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertSox("a.wav", 9600, 9600)
        self.assertEqual(self.zvdconv("--native", "a.zvd", "a.voc").returncode, 1)

    def test_long_file_goes_on_in_continuation_blocks(self):
        # 17 million samples are more than one VOC block can hold.
        self.write("long.zvd", zvd(1, bytes([0x5A]) * 4250000))
        r = self.zvdconv("long.zvd", "long.voc")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertSox("long.voc", 1e6 / 104, 17000064)  # raised to 128
        r = self.zvdconv("long.zvd", "long.wav")
        self.assertEqual(r.returncode, 0, r.stderr)
        w = self.read("long.wav")
        self.assertEqual(le32(w, 40), ((4250000 * 11025 // 9600 - 16) * 4 + 15) // 16 * 16)
        self.assertSox("long.wav", 11025, le32(w, 40))

    def test_volume(self):
        self.write("s.voc", voc(sound(bytes([128]) * 4000)))
        self.assertEqual(self.zvdconv("--volume", "5", "s.voc", "half.zvd").returncode, 0)
        self.assertEqual(self.zvdconv("s.voc", "full.zvd").returncode, 0)
        self.assertNotEqual(self.read("half.zvd"), self.read("full.zvd"))
        for bad in ("16", "-1", "x", ""):
            self.assertEqual(self.zvdconv("--volume", bad, "s.voc", "v.zvd").returncode, 1, bad)

    def test_standard_output(self):
        self.write("a.zvd", zvd(1, noise(5000)))
        self.assertEqual(self.zvdconv("a.zvd", "a.voc").returncode, 0)
        r = self.zvdconv("a.zvd", "-")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, self.read("a.voc"))
        self.assertEqual(self.zvdconv("a.zvd", "a.wav").returncode, 0)
        r = self.zvdconv("--to", "wav", "a.zvd", "-")
        self.assertEqual(r.stdout, self.read("a.wav"))
        self.write("b.voc", voc(sound(tone(3000))))
        self.assertEqual(self.zvdconv("b.voc", "b.zvd").returncode, 0)
        self.assertEqual(self.zvdconv("b.voc", "-").stdout, self.read("b.zvd"))


class Batch(ZvdconvCase):
    def test_converts_each_file_next_to_its_source(self):
        os.mkdir(self.path("sub"))
        names = ["a.zvd", "B.ZVD", "sub/c.zvd"]
        for i, n in enumerate(names):
            self.write(n, zvd(1 + i % 2, noise(3000, seed=i)))
        for jobs in ("1", "3"):
            r = self.zvdconv("--force", "--to", "voc", "--jobs", jobs, *names)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stderr, b"")  # no progress line without a terminal
            for n, out in zip(names, ["a.voc", "B.VOC", "sub/c.voc"]):
                self.assertEqual(self.zvdconv(n, "single.voc").returncode, 0)
                self.assertEqual(self.read(out), self.read("single.voc"), out)

    def test_reports_each_failure_and_converts_the_rest(self):
        self.write("good.voc", voc(sound(tone(1000))))
        self.write("bad.voc", voc(sound(tone(1000), tc=100)))
        r = self.zvdconv("--strict", "--to", "zvd", "good.voc", "bad.voc", "gone.voc")
        self.assertEqual(r.returncode, 3)
        err = r.stderr.decode()
        self.assertIn("bad.voc: has an invalid samplingrate!", err)
        self.assertIn("gone.voc", err)
        self.assertTrue(os.path.exists(self.path("good.zvd")))
        self.assertFalse(os.path.exists(self.path("bad.zvd")))


class Targets(ZvdconvCase):
    def test_a_batch_whose_targets_collide_converts_nothing(self):
        for name in ("greet.voc", "x.voc", "X.VOC", "other.voc"):
            self.write(name, voc(sound(tone(1000))))
        self.write("greet.wav", wav(tone(1000, rate=11025)))
        cases = [
            (["greet.voc", "greet.wav"], ["greet.voc", "greet.wav"]),
            (["x.voc", "other.voc", "X.VOC"], ["x.voc", "X.VOC"]),  # one file where case does not count
            (["other.voc", "./other.voc"], ["other.voc", "./other.voc"]),
        ]
        for files, named in cases:
            for jobs in ("1", "8"):
                with self.subTest(files=files, jobs=jobs):
                    r = self.zvdconv("--to", "zvd", "--jobs", jobs, *files)
                    self.assertEqual(r.returncode, 1)
                    err = r.stderr.decode()
                    for name in named:
                        self.assertIn(name, err)
                    self.assertEqual([n for n in os.listdir(self.dir) if n.lower().endswith(".zvd")], [])

    def test_the_target_name_is_taken_literally(self):
        self.write("a.zvd", zvd(1, noise(3000)))
        self.write("greeting.voc", b"earlier")
        r = self.zvdconv("a.zvd", "GREETING.VOC")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("greeting.voc"), b"earlier")
        self.assertEqual(self.read("GREETING.VOC")[:20], b"Creative Voice File\x1a")
        # The source is still found in any letter case.
        r = self.zvdconv("A.ZVD", "greeting.voc")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("greeting.voc"), self.read("GREETING.VOC"))

    def test_an_interrupted_batch_leaves_no_working_file(self):
        names = [f"f{i}.zvd" for i in range(600)]  # more at once than a fixed table of 512
        data = zvd(1, noise(128 << 10))
        for name in names:
            self.write(name, data)
        self.assertEqual(self.zvdconv("f0.zvd", "whole.voc").returncode, 0)
        whole = len(self.read("whole.voc"))
        os.remove(self.path("whole.voc"))

        def working():
            return [n for n in os.listdir(self.dir) if n.startswith(".f")]

        p = subprocess.Popen([ZVDCONV, "--to", "voc", "--jobs", "4096", *names], cwd=self.dir,
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(p.kill)
        deadline = time.monotonic() + 30
        while (len(working()) + len(self.unnamed_working_files(p.pid)) < 20 and p.poll() is None
               and time.monotonic() < deadline):
            time.sleep(0.001)
        p.send_signal(signal.SIGINT)
        p.communicate(timeout=30)
        if p.returncode == 0:
            self.skipTest("the batch ended before the signal came")
        self.assertEqual(p.returncode, -signal.SIGINT)
        self.assertEqual(working(), [])
        for name in os.listdir(self.dir):
            if name.endswith(".voc"):  # finished before the signal: whole
                self.assertEqual(len(self.read(name)), whole, name)


class Info(ZvdconvCase):
    def test_one_json_object_per_file(self):
        self.write("a.zvd", zvd(1, bytes(24000)))
        self.write("b.VOC", voc(sound(bytes(9600))))
        self.write("c.wav", wav(bytes(110250)))
        r = self.zvdconv("--info", "a.zvd", "b.VOC", "c.wav")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.decode().splitlines()
        self.assertEqual(len(lines), 3)
        a, b, c = (json.loads(line) for line in lines)
        self.assertEqual(a, a | {"file": "a.zvd", "kind": "zvd", "DataBytes": 24000, "Seconds": 10,
                                 "Compression": 1, "CompressionName": "2-Bit-ADPCM"})
        self.assertEqual(b["kind"], "voc")
        self.assertEqual(b["DataBytes"], 9600)
        self.assertEqual(b["Duration"], 100)
        self.assertAlmostEqual(b["SampleRate"], 9615.3846, places=3)
        self.assertEqual(b["PackName"], "8-Bit-unkomp.")
        self.assertEqual([b[k] for k in ("Pack", "MultiBlock", "HasRepeat", "RepeatCount")],
                         [0, False, False, 0])
        self.assertEqual(c, c | {"file": "c.wav", "kind": "wav", "DataBytes": 110250,
                                 "ByteRate": 11025, "Seconds": 10.0})

    def test_odd_names_stay_valid_json(self):
        name = 'q"uo\\te\x01.zvd'
        self.write(name, zvd(2, bytes(3600)))
        r = self.zvdconv("--info", name, "missing.zvd")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(json.loads(r.stdout.decode())["file"], name)
        self.assertIn(b"missing.zvd", r.stderr)


class ExitCodes(ZvdconvCase):
    def test_usage_errors(self):
        self.write("a.zvd", zvd(1, bytes(100)))
        for args in ([], ["a.zvd"], ["a.zvd", "b.voc", "c"], ["--bits", "4", "a.zvd", "b.zvd"],
                     ["--frobnicate"], ["a.zvd", "b.txt"], ["a.zvd", "b.zvd"], ["--to", "txt", "a.zvd"],
                     ["--jobs", "0", "--to", "voc", "a.zvd"]):
            r = self.zvdconv(*args)
            self.assertEqual(r.returncode, 1, args)
            self.assertTrue(r.stderr, args)
        for args in (["--help"], ["--version"]):
            r = self.zvdconv(*args)
            self.assertEqual(r.returncode, 0)
            self.assertTrue(r.stdout)

    def test_missing_source(self):
        r = self.zvdconv("none.zvd", "out.voc")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"none.zvd", r.stderr)
        self.assertFalse(os.path.exists(self.path("out.voc")))

    def test_refused_sources_leave_no_output(self):
        cases = [
            ("x.zvd", b"not a zvd file at all", "x.voc", "x.zvd: is not a valid ZyXEL File !"),
            ("u.zvd", zvd(5, bytes(240)), "u.voc", "u.zvd: uses an unsupported compression!"),
            ("p.voc", voc(sound(bytes(100), pack=1)), "p.zvd", "p.voc: is not a valid VoiceFile !"),
            ("r.voc", voc(sound(bytes(100), tc=146)), "r.zvd",
             "r.voc: has an invalid samplingrate! (9091 samples/s; the converter takes 9174 to 10101)"),
            ("s.wav", wav(bytes(100), rate=22050), "s.zvd",
             "s.wav: has an invalid samplingrate! (22050 samples/s; the converter takes 10000 to 12000)"),
            ("t.wav", wav(bytes(100))[:22] + b"\x02" + wav(bytes(100))[23:], "t.zvd", "t.wav: is not a valid WAVE-File !"),
        ]
        for src, data, dst, message in cases:
            self.write(src, data)
            # Without --strict a VOC or WAV at another rate is converted at true speed.
            r = self.zvdconv("--strict", src, dst)
            self.assertEqual(r.returncode, 3, src)
            self.assertIn(message, r.stderr.decode())
            self.assertFalse(os.path.exists(self.path(dst)), dst)

    def test_write_failure_removes_the_partial_output(self):
        self.write("big.zvd", zvd(1, noise(200000)))

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, resource.RLIM_INFINITY))

        r = subprocess.run([ZVDCONV, "big.zvd", "big.voc"], cwd=self.dir, env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit,
                           timeout=60)
        self.assertEqual(r.returncode, 4)
        self.assertIn(b"big.voc", r.stderr)
        self.assertFalse(os.path.exists(self.path("big.voc")))

    def test_interrupt_removes_the_partial_output(self):
        with open(self.path("long.zvd"), "wb") as f:
            f.write(zvd(2, b""))
            chunk = noise(1 << 20)
            for _ in range(60):
                f.write(chunk)
        p = subprocess.Popen([ZVDCONV, "long.zvd", "long.voc"], cwd=self.dir, env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(p.kill)
        def working():
            return [f for f in os.listdir(self.dir) if f.startswith(".long.voc.")]

        deadline = time.monotonic() + 30
        while (not working() and not self.unnamed_working_files(p.pid) and p.poll() is None
               and time.monotonic() < deadline):
            time.sleep(0.002)
        p.send_signal(signal.SIGINT)
        p.communicate(timeout=60)
        if p.returncode == 0:
            self.skipTest("the conversion ended before the signal came")
        self.assertEqual(p.returncode, -signal.SIGINT)
        self.assertEqual(working(), [])
        self.assertFalse(os.path.exists(self.path("long.voc")))

    def test_source_and_target_one_file(self):
        self.write("a.zvd", zvd(1, bytes(100)))
        os.symlink("a.zvd", self.path("link.voc"))
        r = self.zvdconv("a.zvd", "link.voc")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(self.read("a.zvd")), 116)


if __name__ == "__main__":
    unittest.main()
