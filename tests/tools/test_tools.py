"""Zvdpack, Zvdunpak and Zvdlist as processes: parameter forms, the names
they produce, exit codes, the listing, and the box on a terminal."""

import os
import re
import shutil
import time
import unittest

import varkeltest
from varkeltest import run
from voicefiles import noise, sound, tone, voc, wav, zvd

ZVDPACK = varkeltest.program("zvdpack")
ZVDUNPAK = varkeltest.program("zvdunpak")
ZVDLIST = varkeltest.program("zvdlist")
ZVDCONV = varkeltest.program("zvdconv")

MARK = "■"


def files_in(folder):
    return sorted(f for f in os.listdir(folder) if not f.startswith("."))


class ToolCase(varkeltest.TempDirCase):
    def tool(self, prog, *args):
        return run([prog, *args], cwd=self.dir, env=self.env)


class Zvdpack(ToolCase):
    def setUp(self):
        super().setUp()
        self.write("speech.voc", voc(sound(tone(2400))))

    def test_parameter_forms_and_names(self):
        cases = [
            (["speech"], "SPEECH.ZVD", 1),
            (["speech.voc", "/3"], "SPEECH.ZVD", 2),
            (["speech.voc", "-3"], "SPEECH.ZVD", 2),
            (["speech.voc", "out.dat", "/3"], "OUT.ZVD", 2),
            (["speech.voc", "out"], "out.ZVD", 1),       # taken as typed
            (["speech.voc", "out", "x"], "OUT.ZVD", 1),  # third parameter ignored
            (["speech.voc", "out", "-3"], "OUT.ZVD", 1),  # "-" only in second place
        ]
        for args, produced, compression in cases:
            with self.subTest(args=args):
                r = self.tool(ZVDPACK, *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, b"")  # no box and no cursor moves off a terminal
                self.assertEqual(files_in(self.dir), sorted(["speech.voc", produced]))
                data = self.read(produced)
                self.assertEqual(data[:5], b"ZyXEL")
                self.assertEqual(data[10], compression)
                os.remove(self.path(produced))

    def test_full_path_as_target_is_a_name_not_a_switch(self):
        os.mkdir(self.path("out"))
        r = self.tool(ZVDPACK, "speech.voc", self.path("out", "greeting"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(files_in(self.path("out")), ["greeting.ZVD"])

    def test_wrong_command_lines_show_the_usage(self):
        for args in ([], ["a", "b", "c", "d"], ["speech.voc", "/4"], ["speech.voc", "/1"],
                     ["speech.voc", "/"], ["speech.voc", "o", "/9"]):
            with self.subTest(args=args):
                r = self.tool(ZVDPACK, *args)
                self.assertEqual(r.returncode, 1)
                lines = r.stdout.decode().split("\n")
                self.assertEqual(lines[0], MARK)
                self.assertEqual(lines[4], MARK + "  Usage: Zvdpack Vocname.voc [Zyxname[.ZVD]] [/2 | /3]")
                self.assertEqual(lines[8], MARK + ' ".ZVD" is always used as resulting extension! ')
                self.assertEqual(files_in(self.dir), ["speech.voc"])

    def test_help(self):
        for prog in (ZVDPACK, ZVDUNPAK, ZVDLIST):
            r = self.tool(prog, "--help")
            self.assertEqual(r.returncode, 0)
            self.assertIn(b"Usage", r.stdout)

    def test_missing_source(self):
        r = self.tool(ZVDPACK, "nothing")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b'>  ERROR: "NOTHING.VOC" not found.', r.stderr)
        self.assertIn(b"Usage: Zvdpack", r.stdout)
        os.mkdir(self.path("dir.voc"))
        self.assertEqual(self.tool(ZVDPACK, "dir.voc").returncode, 2)

    def test_refused_source_is_reported_and_leaves_nothing(self):
        for name, data, message in [
            ("packed.voc", voc(sound(bytes(100), pack=1)), "PACKED.VOC: is not a valid VoiceFile !"),
            ("fast.voc", voc(sound(bytes(100), tc=158)),
             "FAST.VOC: has an invalid samplingrate! (10204 samples/s; the converter takes 9174 to 10101)"),
            ("text.voc", b"hello, world" * 10, "TEXT.VOC: is not a valid VoiceFile !"),
        ]:
            with self.subTest(name=name):
                self.write(name, data)
                r = self.tool(ZVDPACK, name)
                self.assertEqual(r.returncode, 3)
                self.assertIn(message, r.stderr.decode())
                self.assertFalse(os.path.exists(self.path(name.split(".")[0].upper() + ".ZVD")))
        # An earlier result of the same name is not lost to a failed conversion.
        self.write("PACKED.ZVD", b"earlier")
        self.assertEqual(self.tool(ZVDPACK, "packed").returncode, 3)
        self.assertEqual(self.read("PACKED.ZVD"), b"earlier")
        self.assertEqual(files_in(self.dir), ["PACKED.ZVD", "fast.voc", "packed.voc", "speech.voc", "text.voc"])

    def test_continuation_blocks_are_shown(self):
        data = voc(sound(tone(100)), terminator=False) + bytes([2, 12, 0, 0]) + bytes(12) + b"\0"
        self.write("multi.voc", data)
        r = self.tool(ZVDPACK, "multi")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), "Blocktyp 2 Datenlänge : 10 Byte\n")

    def test_folders_with_dots_in_their_names(self):
        os.makedirs(self.path("v.1"))
        self.write("v.1/speech.voc", voc(sound(tone(100))))
        r = self.tool(ZVDPACK, "v.1/speech")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path("v.1", "SPEECH.ZVD")))

    def test_unwritable_target(self):
        r = self.tool(ZVDPACK, "speech.voc", "no/such/dir/out", "/2")
        self.assertEqual(r.returncode, 4)
        self.assertIn(b"NO/SUCH/DIR/OUT.ZVD", r.stderr)

    def test_a_folder_as_target_takes_the_default_name(self):
        os.mkdir(self.path("other"))
        self.write("other.zvd", zvd(1, noise(800)))
        cases = [
            (ZVDPACK, ["speech.voc", "other/"], "other/SPEECH.ZVD"),
            (ZVDPACK, ["speech.voc", "other", "/3"], "other/SPEECH.ZVD"),
            (ZVDPACK, ["speech", "."], "SPEECH.ZVD"),
            (ZVDUNPAK, ["other.zvd", "other/"], "other/OTHER.VOC"),
            (ZVDUNPAK, ["other", "OTHER"], "other/OTHER.VOC"),
        ]
        for prog, args, produced in cases:
            with self.subTest(args=args):
                r = self.tool(prog, *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(os.path.isfile(self.path(produced)), os.listdir(self.path("other")))
                self.assertEqual(os.listdir(self.path("other")), [] if "/" not in produced
                                 else [os.path.basename(produced)])
                os.remove(self.path(produced))
        r = self.tool(ZVDPACK, "speech.voc", "nowhere/")
        self.assertEqual(r.returncode, 4)
        self.assertIn(b"NOWHERE/SPEECH.ZVD", r.stderr.upper())


class Zvdunpak(ToolCase):
    def test_names(self):
        self.write("greeting.zvd", zvd(1, noise(800)))
        cases = [
            (["greeting"], "GREETING.VOC"),  # a VOC name made from the ZVD name gets .VOC
            (["greeting.zvd"], "GREETING.VOC"),
            (["greeting.zvd", "out.snd"], "OUT.VOC"),
            (["greeting.zvd", "out"], "OUT"),
        ]
        for args, produced in cases:
            with self.subTest(args=args):
                r = self.tool(ZVDUNPAK, *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(files_in(self.dir), sorted(["greeting.zvd", produced]))
                out = self.read(produced)
                self.assertEqual(out[:19], b"Creative Voice File")
                self.assertEqual(len(out), 32 + 3200 + 1)
                os.remove(self.path(produced))

    def test_3bit_file(self):
        self.write("long.zvd", zvd(2, noise(36000)))
        r = self.tool(ZVDUNPAK, "long")
        self.assertEqual(r.returncode, 0, r.stderr)
        out = self.read("LONG.VOC")
        self.assertEqual(int.from_bytes(out[27:30], "little"), 96000 + 2)

    def test_celp_and_bad_sources_are_refused(self):
        for name, data, message in [
            ("celp.zvd", zvd(0, bytes(2400)), "CELP.ZVD: uses an unsupported compression!"),
            ("bad.zvd", b"ZyXEL\x03" + bytes(4) + b"\x01" + bytes(100), "BAD.ZVD: is not a valid ZyXEL File !"),
        ]:
            with self.subTest(name=name):
                self.write(name, data)
                r = self.tool(ZVDUNPAK, name)
                self.assertEqual(r.returncode, 3)
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(files_in(self.dir), [name])
                os.remove(self.path(name))

    def test_usage_and_missing_source(self):
        for args in ([], ["a", "b", "c"]):
            r = self.tool(ZVDUNPAK, *args)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stdout.decode().split("\n")[4],
                             MARK + "  Usage: Zvdunpak Zyxname.ext [Vocname[.Voc]] ")
        r = self.tool(ZVDUNPAK, "gone")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b'>  ERROR: "GONE.ZVD" not found.', r.stderr)


class Zvdlist(ToolCase):
    HEADER = ["", " Varkel Directory Lister  V1.0", "",
              "   Filename      Algorythm     Filesize    Playing Time", "─" * 57]

    def listing(self, *args, cwd=None):
        r = run([ZVDLIST, *args], cwd=cwd or self.dir, env=self.env)
        self.assertEqual(r.returncode, 0)
        return r.stdout.decode().split("\n")

    def test_lists_zvd_files_and_totals(self):
        self.write("SPEECH.ZVD", zvd(1, bytes(24000)))
        self.write("NOTE.TXT", b"text")
        self.write("fake.zvd", b"not a zvd file")
        self.write("empty.zvd", zvd(1, b""))
        self.write("odd.zvd", zvd(3, bytes(100)))
        self.write("a.zvd", zvd(2, bytes(3599)))
        self.assertEqual(self.listing(), self.HEADER + [
            "SPEECH.ZVD     2-Bit-ADPCM     24000 Bytes   10 sec.",
            "a.zvd          3-Bit-ADPCM      3599 Bytes    0 sec.",
            "─" * 57,
            "27599 bytes in 2 files.",
            ""])

    def test_mask_with_any_extension_and_a_folder(self):
        os.mkdir(self.path("voice"))
        self.write("voice/Greeting.msg", zvd(0, bytes(1200)))
        self.write("voice/big.zvd", zvd(1, bytes(2400 * 5000)))
        self.write("voice/other.txt", b"x")
        lines = self.listing("voice/*.*")
        self.assertEqual(lines[5:8], [
            "Greeting.msg   CELP             1200 Bytes    1 sec.",
            "big.zvd        2-Bit-ADPCM    12000000 Bytes 5000 sec.",  # fields grow
            "─" * 57])
        self.assertEqual(lines[8], "12001200 bytes in 2 files.")

    def test_nothing_found(self):
        self.assertEqual(self.listing(), self.HEADER + ["─" * 57, "0 bytes in 0 files.", ""])
        self.assertEqual(self.listing("*.none")[-2], "0 bytes in 0 files.")

    def test_several_names(self):
        """What the shell makes of *.zvd, names one by one, and a folder."""
        self.write("a.zvd", zvd(1, bytes(2400)))
        self.write("b.zvd", zvd(2, bytes(3600)))
        os.mkdir(self.path("voice"))
        self.write("voice/c.ZVD", zvd(1, bytes(4800)))
        a = "a.zvd          2-Bit-ADPCM      2400 Bytes    1 sec."
        b = "b.zvd          3-Bit-ADPCM      3600 Bytes    1 sec."
        c = "c.ZVD          2-Bit-ADPCM      4800 Bytes    2 sec."
        for args, lines, total in [
            (["a.zvd", "b.zvd"], [a, b], "6000 bytes in 2 files."),
            (["b.zvd", "a.zvd"], [b, a], "6000 bytes in 2 files."),
            (["*.zvd", "voice"], [a, b, c], "10800 bytes in 3 files."),
            (["voice/"], [c], "4800 bytes in 1 files."),
        ]:
            with self.subTest(args=args):
                self.assertEqual(self.listing(*args), self.HEADER + lines + ["─" * 57, total, ""])

    def test_a_name_that_is_not_there_is_an_error(self):
        self.write("a.zvd", zvd(1, bytes(2400)))
        for args in (["no/such/*.ZVD"], ["nosuchfolder/"], ["a.zvd", "gone.zvd"]):
            with self.subTest(args=args):
                r = run([ZVDLIST, *args], cwd=self.dir, env=self.env)
                self.assertEqual(r.returncode, 2)
                self.assertIn(args[-1].encode() + b": No such file or directory", r.stderr)
                lines = r.stdout.decode().split("\n")
                self.assertEqual(lines[:5], self.HEADER)  # the rest is still listed
                self.assertEqual(lines[-2], "2400 bytes in 1 files." if len(args) == 2 else "0 bytes in 0 files.")

    def test_a_file_named_that_is_no_zvd_is_an_error_and_a_mask_skips_it(self):
        self.write("a.zvd", zvd(1, bytes(2400)))
        self.write("NOTE.TXT", b"text")
        self.write("fake.zvd", b"not a zvd file")
        self.write("odd.zvd", zvd(3, bytes(100)))
        for name, reason in (("NOTE.TXT", "is not a ZVD file"), ("fake.zvd", "is not a ZVD file"),
                             ("odd.zvd", "is a ZVD file of an unknown compression (3)")):
            with self.subTest(name=name):
                r = run([ZVDLIST, "a.zvd", name], cwd=self.dir, env=self.env)
                self.assertEqual(r.returncode, 2)
                self.assertIn(f"zvdlist: {name}: {reason}".encode(), r.stderr)
                self.assertEqual(r.stdout.decode().split("\n")[-2], "2400 bytes in 1 files.")
        self.assertEqual(self.listing("*.*")[-2], "2400 bytes in 1 files.")

    def test_long_names_and_big_files_keep_their_columns_apart(self):
        names = ["n" * 20 + ".zvd", "m" * 60 + ".zvd", "ü" * 16 + ".zvd", "SHORT.ZVD"]
        for n in names[:3]:
            self.write(n, zvd(1, bytes(2400)))
        with open(self.path("SHORT.ZVD"), "wb") as f:  # 12 MB
            f.write(zvd(2, b""))
            f.truncate(16 + 12 * 1024 * 1024)
        lines = self.listing()
        # The name column is as wide as the longest name and a blank, in every line.
        self.assertEqual(lines[3], "   Filename      " + " " * 50 + "Algorythm     Filesize    Playing Time")
        self.assertEqual(lines[4], "─" * (57 + 50))
        rows = lines[5:9]
        for row in rows:
            self.assertEqual(row[64], " ", row)
            self.assertRegex(row[65:], r"^[23]-Bit-ADPCM ", row)
        self.assertEqual([r.split()[0] for r in rows], sorted(names))
        self.assertIn("3-Bit-ADPCM    12582912 Bytes 3495 sec.", rows[0])  # the field grows
        self.assertEqual(lines[-2], f"{12 * 1024 * 1024 + 3 * 2400} bytes in 4 files.")

    def test_a_file_past_2_gb_is_listed_with_its_size(self):
        with open(self.path("HUGE.ZVD"), "wb") as f:  # sparse
            f.write(zvd(1, b""))
            f.truncate(16 + 3 * 2 ** 30)
        size = 3 * 2 ** 30
        self.assertEqual(self.listing()[5:8], [
            f"HUGE.ZVD       2-Bit-ADPCM    {size} Bytes {size // 2400} sec.", "─" * 57,
            f"{size} bytes in 1 files."])

    def test_names_are_escaped_as_ls_does(self):
        cases = [
            (b"line\nbreak.zvd", "line\\nbreak.zvd"),
            (b"\x1b[31mred.zvd", "\\033[31mred.zvd"),
            (b"tab\there.zvd", "tab\\there.zvd"),
            (b"bad\xff\xfe.zvd", "bad\\377\\376.zvd"),
            (b"back\\slash.zvd", "back\\\\slash.zvd"),
            (b"c1\xc2\x9b.zvd", "c1\\302\\233.zvd"),
            ("grüße.zvd".encode(), "grüße.zvd"),
        ]
        for raw, shown in cases:
            with self.subTest(raw=raw):
                path = os.path.join(self.dir.encode(), raw)
                with open(path, "wb") as f:
                    f.write(zvd(1, bytes(2400)))
                r = run([ZVDLIST], cwd=self.dir, env=self.env)
                os.remove(path)
                self.assertEqual(r.returncode, 0)
                out = r.stdout.decode("utf-8")  # valid UTF-8 throughout
                self.assertEqual(out.split("\n")[5],
                                 shown.ljust(max(15, len(shown) + 1)) + "2-Bit-ADPCM      2400 Bytes    1 sec.")
                self.assertNotIn("\x1b", out)


def write_long_voc(path, samples=60_000_000):
    """A VOC file long enough that the box stays while a test looks at it."""
    with open(path, "wb") as f:
        f.write(voc(sound(b""), terminator=False)[:26])
        chunk = os.urandom(1 << 20)
        left = samples
        while left > 0:
            n = min(left, 16_000_000)
            f.write(bytes([1]) + (n + 2).to_bytes(3, "little") + bytes([152, 0]))
            while n > 0:
                k = min(n, len(chunk))
                f.write(chunk[:k])
                n -= k
                left -= k
        f.write(b"\0")


class SourceOpens(ToolCase):
    """A conversion into ZVD reads its source through one descriptor: the
    kind check, the information record and the codec share it."""

    OPENAT = re.compile(r'openat\([^,]*, "([^"]*)"')

    def setUp(self):
        super().setUp()
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("strace is not installed (scripts/setup-deps.sh installs it)")
        probe = run([strace, "-f", "-e", "trace=openat", "-o", os.devnull, "true"])
        if probe.returncode != 0:
            self.skipTest("strace cannot trace here: " + probe.stderr.decode(errors="replace").strip())
        self.strace = strace
        self.write("speech.voc", voc(sound(tone(2400)), sound(tone(1200), tc=150)))
        self.write("note.wav", wav(tone(2400)))

    def opens_of(self, source, argv):
        trace = self.path("openat.trace")
        # The leak checker of a sanitizer build cannot run under a tracer.
        env = dict(self.env, ASAN_OPTIONS=self.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        r = run([self.strace, "-f", "-e", "trace=openat", "-o", trace, *argv], cwd=self.dir, env=env)
        with open(trace, encoding="utf-8", errors="replace") as f:
            paths = self.OPENAT.findall(f.read())
        os.remove(trace)
        return r, sum(1 for p in paths if os.path.basename(p) == source)

    def test_each_program_opens_its_source_once(self):
        cases = [
            ("zvdconv VOC to ZVD", [ZVDCONV, "speech.voc", "out.zvd"], "speech.voc", "out.zvd"),
            ("zvdconv WAV to ZVD", [ZVDCONV, "note.wav", "note.zvd"], "note.wav", "note.zvd"),
            ("zvdconv VOC to RMD", [ZVDCONV, "speech.voc", "out.rmd"], "speech.voc", "out.rmd"),
            ("zvdpack", [ZVDPACK, "speech.voc"], "speech.voc", "SPEECH.ZVD"),
        ]
        for label, argv, source, target in cases:
            with self.subTest(label):
                r, opens = self.opens_of(source, argv)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(os.path.exists(self.path(target)))
                self.assertEqual(opens, 1)


class BoxOnATerminal(ToolCase):
    def test_a_usage_error_leaves_the_screen_as_it_was(self):
        script = (f"echo KEEP-THIS; {ZVDPACK}; {ZVDPACK} nothing; {ZVDUNPAK} gone; "
                  f"{ZVDPACK} x.voc /7; echo DONE")
        tmux = varkeltest.Tmux(["sh", "-c", script], cwd=self.dir, env=self.env, width=80, height=60)
        self.addCleanup(tmux.close)
        screen = tmux.wait_for("DONE")
        self.assertTrue(screen.startswith("KEEP-THIS\n"), screen)
        self.assertIn('>  ERROR: "NOTHING.VOC" not found.', screen)
        self.assertIn('>  ERROR: "GONE.ZVD" not found.', screen)
        self.assertEqual(tmux.display("#{alternate_on}"), "0")

    def run_in_tmux(self, width, height):
        write_long_voc(self.path("long.voc"))
        # The shell traps Ctrl-C so that it lives on to tell the exit code.
        script = f"trap true INT; echo BEFORE-THE-BOX; {ZVDPACK} long /3; echo EXIT=$?"
        tmux = varkeltest.Tmux(["sh", "-c", script], cwd=self.dir, env=self.env,
                               width=width, height=height)
        self.addCleanup(tmux.close)
        return tmux

    def test_box_during_a_long_conversion_and_the_screen_restored(self):
        tmux = self.run_in_tmux(80, 25)
        screen = tmux.wait_for("Converting", timeout=30)
        lines = screen.split("\n")
        # The box at its place of an 80 x 25 screen.
        self.assertEqual(lines[3][18:56], "╔" + "═" * 10 + " VOC -> ZVD " + "═" * 14 + "╗")
        inside = ["", " Converting : LONG.VOC", "   to       : LONG.ZVD", " Format     : 3BitADPCM",
                  " Duration   : 6240.00 sec.", ""]
        for row, text in enumerate(inside, start=4):
            self.assertEqual(lines[row][18:56], "║" + text.ljust(36) + "║")
        self.assertEqual(lines[10][18:56], "╚" + "═" * 36 + "╝")
        self.assertNotIn("BEFORE-THE-BOX", screen)
        self.assertIn("\x1b[30m\x1b[47m", tmux.screen_with_attrs())  # black on light grey

        after = tmux.wait_for("EXIT=0", timeout=120)
        self.assertNotIn("Converting", after)
        self.assertEqual(after.split("\n")[:2], ["BEFORE-THE-BOX", "EXIT=0"])
        self.assertTrue(os.path.exists(self.path("LONG.ZVD")))

    def test_ctrl_c_restores_the_screen_and_removes_the_output(self):
        tmux = self.run_in_tmux(80, 25)
        tmux.wait_for("Converting", timeout=30)
        tmux.keys("C-c")
        after = tmux.wait_for("EXIT=130", timeout=30)
        self.assertNotIn("Converting", after)
        self.assertEqual(after.split("\n")[:2], ["BEFORE-THE-BOX", "EXIT=130"])
        self.assertFalse(os.path.exists(self.path("LONG.ZVD")))

    def test_box_is_centred_on_a_larger_screen(self):
        tmux = self.run_in_tmux(120, 40)
        lines = tmux.wait_for("Converting", timeout=30).split("\n")
        top = next(i for i, line in enumerate(lines) if "VOC -> ZVD" in line)
        self.assertEqual(top, 16)  # (40 - 8) // 2
        self.assertEqual(lines[top].index("╔"), 41)  # (120 - 38) // 2
        self.assertEqual(lines[top + 7][41:79], "╚" + "═" * 36 + "╝")
        self.assertIn("║ Format     : 3BitADPCM", lines[top + 4])
        tmux.wait_for("EXIT=0", timeout=120)


if __name__ == "__main__":
    unittest.main()
