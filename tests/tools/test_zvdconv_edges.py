"""zvdconv at its edges: a disk that fills under every writer, samples that
are no numbers, streams cut short or damaged, standard input that names no
kind, batches next to their sources, and ZVD files without data."""

import json
import os
import resource
import shutil
import signal
import struct
import subprocess
import unittest

import varkeltest
from varkeltest import run
from voicefiles import noise, zvd

ZVDCONV = varkeltest.program("zvdconv")
SOUND_KINDS = ("flac", "ogg", "opus", "mp3", "aiff", "au")


def sox(*args):
    subprocess.run(["sox", *args], check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def frames_of(path):
    """The frame count libsndfile reads, through the suite's --info."""
    r = subprocess.run([ZVDCONV, "--info", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return json.loads(r.stdout)


def float_wav(samples, rate=9600):
    data = struct.pack("<%df" % len(samples), *samples)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 3, 1, rate, rate * 4, 4, 32) + b"data" + struct.pack("<I", len(data)) + data)


def wav_header(data_bytes):
    return (b"RIFF" + struct.pack("<I", data_bytes + 36) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 11025, 11025, 1, 8) + b"data" + struct.pack("<I", data_bytes))


@unittest.skipUnless(shutil.which("sox"), "sox makes the sources")
class EdgeCase(varkeltest.TempDirCase):
    def zvdconv(self, *args, **kw):
        return run([ZVDCONV, *args], cwd=self.dir, env=self.env, **kw)

    def ok(self, *args, **kw):
        r = self.zvdconv(*args, **kw)
        self.assertEqual(r.returncode, 0, (args, r.stderr))
        return r

    def stray(self, folder=None):
        return [f for f in os.listdir(folder or self.dir) if f.startswith(".") and f != ".home"]


class WriteFailures(EdgeCase):
    # source, target, options: every writer and every kind of target.
    ROWS = [
        ("long.zvd", "t.voc", []),
        ("long.zvd", "t.wav", []),
        ("long.zvd", "t.wav", ["--rate", "22050"]),
        ("long.zvd", "t.flac", []),
        ("long.zvd", "t.ogg", []),
        ("long.zvd", "t.opus", []),
        ("long.zvd", "t.mp3", []),
        ("long.zvd", "t.aiff", []),
        ("long.zvd", "t.au", []),
        ("long.zvd", "t.au", ["--rate", "8000"]),
        ("long.zvd", "t.rmd", []),
        ("long.rmd", "t.zvd", []),
        ("long.rmd", "t.flac", []),
        ("noise.flac", "t.zvd", []),
        ("noise.flac", "t.zvd", ["--bits", "celp"]),
        ("noise.flac", "t.rmd", ["--bits", "3"]),
        ("noise44.wav", "t.zvd", []),
        ("suite.voc", "t.zvd", []),
        ("suite.voc", "t.rmd", []),
    ]
    LIMIT = 32 * 1024

    def setUp(self):
        super().setUp()
        self.write("long.zvd", zvd(1, noise(240000)))  # 100 s
        self.ok("long.zvd", "long.rmd")
        sox("-n", "-r", "16000", "-b", "16", self.path("noise.flac"), "synth", "60", "whitenoise", "vol", "0.5")
        sox("-n", "-r", "44100", "-b", "16", self.path("noise44.wav"), "synth", "30", "whitenoise", "vol", "0.5")
        sox("-n", "-r", "9615", "-b", "8", "-e", "unsigned", self.path("suite.voc"), "synth", "30", "sine", "300")

    def check_rows(self, folder, preexec=None):
        for src, target, options in self.ROWS:
            with self.subTest(src=src, target=target, options=options):
                where = os.path.join(folder, target)
                with open(where, "wb") as f:
                    f.write(b"earlier")
                try:
                    # A conversion that spins instead of ending fails here.
                    r = subprocess.run([ZVDCONV, *options, src, where], cwd=self.dir, env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=preexec,
                                       timeout=20)
                    self.assertEqual(r.returncode, 4, r.stderr)
                    self.assertIn(target.encode(), r.stderr)
                    with open(where, "rb") as f:
                        self.assertEqual(f.read(), b"earlier")
                    self.assertEqual(self.stray(folder), [])
                    self.assertEqual(os.listdir(self.env["TMPDIR"]), [])
                finally:
                    os.remove(where)  # the small disk has room for one at a time

    def test_a_file_size_limit(self):
        self.env["TMPDIR"] = self.path(".tmp")
        os.mkdir(self.env["TMPDIR"])
        limit = self.LIMIT

        def small():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        os.mkdir(self.path("out"))
        self.check_rows(self.path("out"), small)

    def test_a_full_small_file_system(self):
        disk = self.path("disk")
        os.mkdir(disk)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % (2 * self.LIMIT), "tmpfs", disk],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 0:
            self.skipTest("no tmpfs can be mounted here (%s)" % r.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", disk])
        self.env["TMPDIR"] = os.path.join(disk, "tmp")
        os.mkdir(self.env["TMPDIR"])
        self.check_rows(disk)
        # Standard output on that disk, and a working copy of standard input
        # that finds no room.
        with open(os.path.join(disk, "out.flac"), "wb") as out:
            r = subprocess.run([ZVDCONV, "--to", "flac", "long.zvd", "-"], cwd=self.dir, env=self.env,
                               stdout=out, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(r.returncode, 4, r.stderr)
        os.remove(os.path.join(disk, "out.flac"))
        with open(self.path("long.zvd"), "rb") as f:
            r = subprocess.run([ZVDCONV, "-", "x.voc"], cwd=self.dir, env=self.env, stdin=f,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertIn(b"standard input: no room for a copy of it", r.stderr)
        self.assertEqual(os.listdir(self.env["TMPDIR"]), [])


class OddSamples(EdgeCase):
    def test_no_numbers_are_silence_and_beyond_full_scale_is_full_scale(self):
        inf, nan = float("inf"), float("nan")
        around = [0.25 * ((i % 7) - 3) / 3 for i in range(4800)]
        for rate in (9600, 8000):  # as they are, and through the rate converter
            for value, same_as in ((nan, 0.0), (inf, 0.0), (-inf, 0.0), (1e20, 1.0), (-1e20, -1.0), (1.5, 1.0)):
                with self.subTest(rate=rate, value=value):
                    odd, plain = list(around), list(around)
                    for at in (100, 2000, 2001, 2002):
                        odd[at], plain[at] = value, same_as
                    self.write("odd.wav", float_wav(odd, rate))
                    self.write("plain.wav", float_wav(plain, rate))
                    self.ok("-q", "odd.wav", "odd.zvd")
                    self.ok("-q", "plain.wav", "plain.zvd")
                    self.assertEqual(self.read("odd.zvd"), self.read("plain.zvd"))


class CutStreams(EdgeCase):
    def seconds(self, name):
        return frames_of(self.path(name))["seconds"]

    def test_a_truncated_ogg_is_converted_as_far_as_it_goes_and_said(self):
        sox("-n", "-r", "22050", self.path("n.ogg"), "synth", "10", "whitenoise", "vol", "0.3")
        whole = self.read("n.ogg")
        self.write("cut.ogg", whole[:len(whole) // 2])
        self.assertIsNone(self.seconds("cut.ogg"))  # no length to tell
        r = self.zvdconv("-q", "cut.ogg", "cut.zvd")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"cut.ogg: the stream ends after", r.stderr)
        self.assertIn(b"cut short", r.stderr)
        self.assertGreater(self.seconds("cut.zvd"), 3.0)
        # So little that no sound is in it: refused, nothing written.
        self.write("head.ogg", whole[:4000])
        r = self.zvdconv("head.ogg", "head.zvd")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"no sound was decoded", r.stderr)
        self.assertFalse(os.path.exists(self.path("head.zvd")))
        self.assertEqual(self.zvdconv("n.ogg", "n.zvd").stderr, b"")

    def test_a_damaged_mp3_is_decoded_past_the_damage_and_the_loss_said(self):
        r = subprocess.run(["sox", "-n", "-r", "22050", self.path("t.mp3"), "synth", "3", "sine", "440"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 0:
            self.skipTest("this sox writes no MP3")
        data = bytearray(self.read("t.mp3"))
        at = len(data) // 5
        data[at:at + 600] = noise(600, seed=7)
        self.write("dmg.mp3", bytes(data))
        r = self.zvdconv("-q", "dmg.mp3", "dmg.zvd")
        self.assertEqual(r.returncode, 0, r.stderr)
        err = r.stderr.decode()
        self.assertRegex(err, r"^zvdconv: dmg\.mp3: the sound data is damaged: .*could not be read\n$")
        self.assertNotIn("Note:", err)  # the decoder's own words
        self.assertGreater(self.seconds("dmg.zvd"), 2.5)
        self.assertEqual(self.zvdconv("t.mp3", "t.zvd").stderr, b"")


class StandardInput(EdgeCase):
    ID3 = b"ID3\x03\x00\x00\x00\x00\x00\x0a" + bytes(10)  # a tag of 10 bytes of padding

    def test_what_its_first_bytes_do_not_name_is_refused(self):
        self.write("a.zvd", zvd(1, noise(4800)))
        r = subprocess.run(["sox", "-n", "-r", "22050", self.path("t.mp3"), "synth", "1", "sine", "440"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        mp3 = self.read("t.mp3") if r.returncode == 0 else None
        pcm = struct.pack("<4800h", *(int(8000 * ((i % 50) / 25 - 1)) for i in range(4800)))
        refused = [("raw samples", pcm, [], "standard input: not a known kind; name it with --from KIND"),
                   ("nothing", b"", [], "standard input is empty"),
                   ("nothing, kind named", b"", ["--from", "zvd"], "standard input is empty")]
        if mp3:
            refused.append(("MP3 without a tag", mp3, [], refused[0][3]))
        for what, data, options, message in refused:
            with self.subTest(what):
                self.write("x.zvd", b"earlier")
                r = self.zvdconv(*options, "-", "x.zvd", stdin=data)
                self.assertEqual(r.returncode, 3, r.stderr)
                self.assertEqual(r.stderr.decode(), "zvdconv: " + message + "\n")
                self.assertEqual(self.read("x.zvd"), b"earlier")
        if mp3:
            self.ok("t.mp3", "direct.zvd")
            for what, data, options in (("named", mp3, ["--from", "mp3"]), ("tagged", self.ID3 + mp3, [])):
                with self.subTest(what):
                    self.ok(*options, "-", "x.zvd", stdin=data)
                    self.assertEqual(self.read("x.zvd"), self.read("direct.zvd"))
        # A format libsndfile tells by its header, beyond those zvdconv writes.
        sox("-n", "-r", "16000", "-b", "16", self.path("t.w64"), "synth", "1", "sine", "300")
        self.ok("-q", "t.w64", "direct.zvd")
        self.ok("-q", "-", "x.zvd", stdin=self.read("t.w64"))
        self.assertEqual(self.read("x.zvd"), self.read("direct.zvd"))
        # Standard input to standard output takes the default of its kind.
        self.ok("a.zvd", "a.voc")
        self.assertEqual(self.ok("-", "-", stdin=self.read("a.zvd")).stdout, self.read("a.voc"))

    def test_the_temporary_folder_holds_no_name_of_ours(self):
        self.write("a.zvd", zvd(1, noise(4800)))
        self.ok("a.zvd", "direct.voc")
        tmp, elsewhere = self.path("tmp"), self.path("elsewhere")
        os.mkdir(elsewhere)
        for what, make in (("a FIFO", os.mkfifo), ("a link", lambda p: os.symlink(os.path.join(elsewhere, "zvdconv"), p)),
                           ("a directory", os.mkdir)):
            with self.subTest(what):
                shutil.rmtree(tmp, True)
                os.mkdir(tmp)
                make(os.path.join(tmp, "zvdconv"))
                self.env["TMPDIR"] = tmp
                r = self.zvdconv("-", "x.voc", stdin=self.read("a.zvd"), timeout=20)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.read("x.voc"), self.read("direct.voc"))
                # ZVD to FLAC on a pipe goes through a copy there as well.
                self.assertEqual(self.ok("--to", "flac", "a.zvd", "-").returncode, 0)
                self.assertEqual(os.listdir(tmp), ["zvdconv"])
                self.assertEqual(os.listdir(elsewhere), [])


    def test_a_temporary_folder_that_is_not_there_is_named(self):
        self.write("a.zvd", zvd(1, noise(4800)))
        self.env["TMPDIR"] = missing = self.path("no-such-folder")
        for args, stdin in ((["-", "x.voc"], self.read("a.zvd")), (["--to", "flac", "a.zvd", "-"], None)):
            with self.subTest(args=args):
                r = self.zvdconv(*args, stdin=stdin, timeout=20)
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertIn(f"no temporary file for {'it' if stdin else 'standard output'} in {missing}: ".encode(),
                              r.stderr)


class NoData(EdgeCase):
    def test_a_zvd_of_no_data_gives_a_valid_empty_file_of_every_kind(self):
        self.write("e.zvd", zvd(1, b""))
        self.write("c.zvd", zvd(0, b""))
        self.ok("e.zvd", "e.rmd")
        for src in ("e.zvd", "c.zvd", "e.rmd"):
            for kind in SOUND_KINDS + ("wav", "voc"):
                for options in ([], ["--rate", "48000"]) if kind != "voc" else ([],):
                    with self.subTest(src=src, kind=kind, options=options):
                        target = "out." + kind
                        self.ok(*options, src, target)
                        info = frames_of(self.path(target))
                        self.assertTrue(info["valid"], info)
                        # FLAC tells "no length" and an empty stream alike.
                        self.assertIn(info["seconds"], (0.0, None) if kind == "flac" else (0.0,))
                        if kind != "voc":  # the suite's VOC of nothing holds its lead-in
                            self.ok("--resample", target, "back.zvd")
                            self.assertEqual(self.read("back.zvd"), zvd(1, b""))


class HeaderFields(EdgeCase):
    def test_a_rate_past_2_ghz_is_large_not_negative(self):
        header = bytearray(wav_header(9600))
        header[24:32] = struct.pack("<II", 0xFFFFFFFE, 0xFFFFFFFE)
        self.write("fast.wav", bytes(header) + bytes([128]) * 9600)
        info = frames_of(self.path("fast.wav"))
        self.assertEqual(info["ByteRate"], 0xFFFFFFFE)
        self.assertGreater(info["Seconds"], 0)
        self.assertLess(info["Seconds"], 1e-5)


class BatchTargets(EdgeCase):
    def test_existing_targets_stay_unless_forced_and_sources_always(self):
        # a.flac is the original a.zvd was made from, and a source of the run.
        sox("-n", "-r", "44100", "-b", "16", self.path("a.flac"), "synth", "1", "sine", "440")
        original = self.read("a.flac")
        self.ok("a.flac", "a.zvd")
        self.write("b.zvd", zvd(1, noise(2400, seed=2)))
        self.write("c.zvd", zvd(1, noise(2400, seed=3)))
        os.symlink("c.zvd", self.path("c.flac"))  # a link to a source of the run
        for options, kept in (((), ("a.flac", "b.flac", "c.flac")), (("--force",), ("a.flac", "c.flac"))):
            with self.subTest(options=options):
                self.write("b.flac", b"earlier")
                r = self.zvdconv(*options, "--to", "flac", "a.zvd", "b.zvd", "c.zvd", "a.flac")
                self.assertEqual(r.returncode, 1, r.stderr)
                err = r.stderr.decode()
                for name in kept:
                    self.assertIn(name + " is", err)
                self.assertEqual(self.read("a.flac"), original)
                self.assertEqual(len(self.read("c.zvd")), 2416)
                self.assertTrue(os.path.islink(self.path("c.flac")))
                if options:
                    self.assertEqual(frames_of(self.path("b.flac"))["seconds"], 1.0)
                else:
                    self.assertEqual(self.read("b.flac"), b"earlier")
        # A source that is the target of another source of the run, by its own name.
        self.write("d.zvd", zvd(1, noise(2400)))
        self.ok("d.zvd", "d.voc")
        r = self.zvdconv("--force", "--to", "voc", "d.zvd", "d.voc")
        self.assertEqual(r.returncode, 1)
        self.assertIn("d.voc is a source of this run", r.stderr.decode())
        # The form SRC DST replaces its target as before.
        self.ok("b.zvd", "b.flac")

    def test_a_batch_that_fills_a_folder_keeps_the_same_rules(self):
        # Enough files that the folder is read once instead of each target looked up.
        names = ["f%02d.zvd" % i for i in range(80)]
        for i, name in enumerate(names):
            self.write(name, zvd(1, noise(2400, seed=i + 1)))
        os.symlink("f01.zvd", self.path("f01.wav"))  # a link to a source of the run
        self.ok("f02.zvd", "alone.wav")
        for options in ((), ("--force",)):
            with self.subTest(options=options):
                self.write("f00.wav", b"earlier")
                for name in names[2:]:
                    if os.path.exists(self.path(name[:-3] + "wav")):
                        os.unlink(self.path(name[:-3] + "wav"))
                r = self.zvdconv(*options, "--to", "wav", *names)
                self.assertEqual(r.returncode, 1, r.stderr)
                err = r.stderr.decode()
                self.assertIn("f01.wav is a source of this run", err)
                self.assertEqual(("f00.wav is there already" in err), not options, err)
                self.assertEqual(self.read("f00.wav") == b"earlier", not options)
                self.assertTrue(os.path.islink(self.path("f01.wav")))
                self.assertEqual(len(self.read("f01.zvd")), 2416)
                self.assertEqual(self.read("f02.wav"), self.read("alone.wav"))
                for name in names[2:]:
                    self.assertTrue(os.path.isfile(self.path(name[:-3] + "wav")), name)
        self.assertEqual(self.stray(), [])


if __name__ == "__main__":
    unittest.main()
