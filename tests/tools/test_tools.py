"""Zvdpack, Zvdunpak and Zvdlist as processes: parameter forms, the names
they produce, exit codes, the listing, and the box on a terminal."""

import os
import time
import unittest

import varkeltest
from varkeltest import run
from voicefiles import noise, tone, voc, zvd

ZVDPACK = varkeltest.program("zvdpack")
ZVDUNPAK = varkeltest.program("zvdunpak")
ZVDLIST = varkeltest.program("zvdlist")

MARK = "■"


def files_in(folder):
    return sorted(f for f in os.listdir(folder) if not f.startswith("."))


class ToolCase(varkeltest.TempDirCase):
    def tool(self, prog, *args):
        return run([prog, *args], cwd=self.dir, env=self.env)


class Zvdpack(ToolCase):
    def setUp(self):
        super().setUp()
        self.write("speech.voc", voc(tone(2400)))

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
            ("packed.voc", voc(bytes(100), pack=1), "PACKED.VOC: is not a valid VoiceFile !"),
            ("fast.voc", voc(bytes(100), tc=158), "FAST.VOC: has an invalid samplingrate!"),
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
        data = voc(tone(100), terminator=False) + bytes([2, 12, 0, 0]) + bytes(12) + b"\0"
        self.write("multi.voc", data)
        r = self.tool(ZVDPACK, "multi")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), "Blocktyp 2 Datenlänge : 10 Byte\n")

    def test_folders_with_dots_in_their_names(self):
        os.makedirs(self.path("v.1"))
        self.write("v.1/speech.voc", voc(tone(100)))
        r = self.tool(ZVDPACK, "v.1/speech")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path("v.1", "SPEECH.ZVD")))

    def test_unwritable_target(self):
        r = self.tool(ZVDPACK, "speech.voc", "no/such/dir/out", "/2")
        self.assertEqual(r.returncode, 4)
        self.assertIn(b"NO/SUCH/DIR/OUT.ZVD", r.stderr)


class Zvdunpak(ToolCase):
    def test_names(self):
        self.write("greeting.zvd", zvd(1, noise(800)))
        cases = [
            (["greeting"], "GREETING"),  # the VOC name got no dot, so no extension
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
        out = self.read("LONG")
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
        self.assertEqual(self.listing("no/such/*.ZVD")[-2], "0 bytes in 0 files.")


def write_long_voc(path, samples=60_000_000):
    """A VOC file long enough that the box stays while a test looks at it."""
    with open(path, "wb") as f:
        f.write(voc(b"", terminator=False)[:26])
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


class BoxOnATerminal(ToolCase):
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
