"""The main program in tmux as a Linux user meets it: a terminal that
shrinks, the menus' letters and the status-line keys, the button Enter
presses, and the boxes that report a system's error."""

import os
import re
import time
import unittest

import varkeltest
from commandcase import CommandCase, voc_bytes
from varkelapp import BANNER, MENU_BAR, VarkelCase, click, colours_of, config_bytes, parse_cells


def rows_of(screen):
    return screen.rstrip("\n").split("\n")


def row_of(screen, needle):
    return next(i for i, line in enumerate(rows_of(screen)) if needle in line)


class Resizing(VarkelCase):

    def test_a_dialog_comes_whole_onto_a_smaller_screen(self):
        t = self.start(width=132, height=43)
        t.keys("F1")
        t.wait_for("ZVD-File")
        t.resize(80, 24)
        deadline = time.monotonic() + 10
        # The status line ends with the clock in the last column.
        while [len(r) for r in rows_of(t.screen())][23:] != [80]:
            self.assertLess(time.monotonic(), deadline, t.screen())
            time.sleep(0.05)
        s = t.wait_for("ZVD-File")
        rows = rows_of(s)
        top, bottom = row_of(s, "ZVD-File"), row_of(s, "╚")
        left = rows[top].index("╔")
        # 49 columns by 21 rows, every edge on the screen.
        self.assertEqual(rows[top][left:left + 49].rstrip("▒")[-1], "╗", s)
        self.assertEqual(rows[bottom][left:left + 49], "╚" + "═" * 47 + "╝", s)
        self.assertEqual(bottom - top, 20, s)
        self.assertLess(bottom, 23, s)
        # The buttons work where they are now.
        row = row_of(s, "Cancel")
        click(t, rows[row].index("Cancel") + 2, row)
        t.wait_gone("ZVD-File")


class Menus(VarkelCase):

    def setUp(self):
        super().setUp()
        # No sound card: the SB entries of the Play menu are disabled.
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type hw; card 97 }\n')

    def key_in_play_menu(self, t, key, shown):
        """A key pressed in the open Play menu shows `shown`, the menu
        closed; Escape closes that again."""
        t.keys("M-p")
        t.wait_for("VOC ► SPK")
        t.keys(key)
        s = t.wait_for(shown)
        self.assertNotIn("VOC ► SPK", s)
        t.keys("Escape")
        t.wait_gone(shown)

    def test_a_shared_hot_letter_skips_disabled_entries(self):
        t = self.start()
        # V~O~C ► SB and ~W~AV ► SB come first, and are disabled.
        for letter, title in (("o", "VOC-File"), ("w", "WAV-File")):
            with self.subTest(letter=letter):
                self.key_in_play_menu(t, letter, title)

    def test_status_line_keys_close_an_open_menu_and_run(self):
        t = self.start()
        for key, shown in (("F1", "ZVD-File"), ("F2", "VOC-File"), ("F9", "Varkel Setup")):
            with self.subTest(key=key):
                self.key_in_play_menu(t, key, shown)
                if key == "F9":
                    self.pass_timed(t, "No Modem configured!")
        t.keys("M-f")
        t.wait_for("DOS shell")
        t.keys("M-x")
        t.wait_for("Have a nice DOS ......", timeout=10)


class DefaultButton(CommandCase):

    def looks(self, t, ok_offset):
        """The colours of the OK and the Cancel button (a letter of each
        that is not its hot letter)."""
        cells = parse_cells(t.screen_with_attrs())
        return colours_of(cells, " OK ", ok_offset), colours_of(cells, " Cancel ", 2)

    def test_the_button_enter_presses_has_the_default_look(self):
        self.write("talk.voc", voc_bytes(20000))
        self.write("TALK.ZVD", b"kept")
        t = self.start()
        t.keys("F2")
        t.wait_for("VOC-File")
        # The name line has the focus: Enter presses OK, the default.
        default, normal = self.looks(t, 1)
        self.assertNotEqual(default, normal)
        t.keys("Escape")
        t.wait_gone("VOC-File")
        self.choose(t, "F2", "VOC-File", "talk.voc")
        t.wait_for("Save ZVD-File as", timeout=30)
        t.keys("Enter")
        boxes = [
            (" WARNING ! ", ()),
            (" Confirmation! ", ("M-f", "f", "TALK.ZVD", "Enter")),
        ]
        for title, reach in boxes:
            with self.subTest(title):
                for key in reach:
                    (t.text if "." in key else t.keys)(key)
                t.wait_for(title)
                ok, cancel = self.looks(t, 2)
                # Cancel has the focus and Enter presses it: OK looks plain.
                self.assertEqual(ok, normal)
                self.assertNotEqual(cancel, normal)
                t.keys("Enter")
                t.wait_gone(title)
                self.assertEqual(self.read("TALK.ZVD"), b"kept")
        t.keys("Escape")
        t.wait_gone("Delete a File")


class ErrorBoxes(CommandCase):

    def test_the_lines_of_a_system_error_share_one_margin(self):
        t = self.start()
        self.choose(t, "F1", "ZVD-File", "MISSING.ZVD")
        s = t.wait_for("No such file or directory", timeout=30)
        rows = rows_of(s)
        lines = (self.path("MISSING.ZVD"), "could not be read!", "No such file or directory")
        self.assertEqual(len({rows[row_of(s, text)].index(text) for text in lines}), 1, s)
        t.keys("Enter")
        t.wait_gone("No such file or directory")


class Versions(VarkelCase):

    def test_version_is_the_one_the_about_box_shows(self):
        r = varkeltest.run([self.binary, "--version"])
        self.assertEqual(r.returncode, 0, r.stderr)
        t = self.start()
        t.keys("M-a")
        t.wait_for("Online Doc")
        t.keys("v")
        s = t.wait_for("About Varkel")
        shown = re.search(r"Version (\S+),", s).group(1)
        self.assertEqual(r.stdout.decode(), f"varkel (Varkel) {shown}\n")
        t.keys("Enter")
        t.wait_gone("About Varkel")


class StartLines(VarkelCase):

    def test_a_missing_sound_device_is_named_once_at_start(self):
        line = " no sound device: ALSA's default cannot be opened"
        cases = [
            ("pcm.!default { type hw; card 97 }", 1),
            ('pcm.!default { type file; slave.pcm "null"; file "/dev/null"; format "raw" }', 0),
        ]
        for asoundrc, times in cases:
            with self.subTest(asoundrc):
                with open(os.path.join(self.home, ".asoundrc"), "w") as f:
                    f.write(asoundrc + "\n")
                t = self.start()
                t.keys("M-x")
                s = t.wait_for("Have a nice DOS ......", timeout=10)
                self.assertEqual(s.count(line), times, s)
                lines = rows_of(s)
                if times:
                    self.assertEqual(lines.index(line), lines.index(" Initializing...") + 1, s)
                t.close()
                self.tmux = None


class WithModem(VarkelCase):

    def start_with_modem(self, options=()):
        self.sim = varkeltest.SimModem(self.path("modem"), options)
        self.addCleanup(self.sim.close)
        self.env["VARKEL_COM1"] = self.sim.device
        self.write_config(config_bytes(port=0, irq=1))
        t = self.launch()
        self.pass_timed(t, BANNER)
        t.wait_for(MENU_BAR)
        return t

    def test_the_clock_keeps_time_while_the_modem_is_probed(self):
        t = self.start_with_modem()
        t.keys("F9")
        t.wait_for("Varkel Setup")
        t.keys("Enter")
        # The probe of a modem that answers takes about two seconds.
        seen = self.clocks_while(t, "Re-Initializing...")
        self.assertGreaterEqual(len(seen), 2, f"the clock stood at {seen}")

    def test_the_clock_keeps_time_while_recording(self):
        self.write("sent.bin", bytes(range(256)) * 4)
        t = self.start_with_modem(["--record-data", self.path("sent.bin")])
        t.keys("M-p")
        t.wait_for("Record ZVD on ZyXEL")
        t.keys("r")
        t.wait_for("Silence", timeout=30)
        t.keys("Enter")
        t.wait_for("Recorded   :", timeout=30)
        # The data has come; the recording waits for more, or for Escape.
        seen = self.clocks_while(t, "Recorded   :", least=3)
        self.assertEqual(len(seen), 3, f"the clock stood at {seen}")
        t.keys("Escape")
        t.wait_gone("Recorded   :", timeout=30)

    def escape_row(self, s, title):
        """The Escape button's row below the window's title row."""
        return row_of(s, "  Escape  ") - row_of(s, title)

    def test_the_escape_button_sits_on_one_row_in_both(self):
        self.write("sent.bin", bytes(range(256)) * 20)
        self.write("LONG.ZVD", b"ZyXEL\x02\0\0\0\0\x01" + b"\0" * 5 + bytes(20000))
        # The modem holds the playback in a pause that does not end.
        t = self.start_with_modem(["--record-data", self.path("sent.bin"),
                                   "--xoff-every", "2000", "--xoff-pause", "-1"])
        t.keys("C-F4")
        t.wait_for("*.ZVD", timeout=15)
        t.text("LONG.ZVD")
        t.keys("Enter")
        s = t.wait_for("  Escape  ", timeout=30)
        playing = self.escape_row(s, " Play ZVD on ZyXEL ")
        t.keys("Escape")
        t.wait_gone(" Play ZVD on ZyXEL ", timeout=30)

        t.keys("M-p")
        t.wait_for("Record ZVD on ZyXEL")
        t.keys("r")
        t.wait_for("Silence", timeout=30)
        t.keys("Enter")
        s = t.wait_for("Recorded   :", timeout=30)
        s = t.wait_for("  Escape  ")
        self.assertEqual(self.escape_row(s, " Record ZVD on ZyXEL "), playing, s)
        t.keys("Escape")
        t.wait_gone("Recorded   :", timeout=30)


if __name__ == "__main__":
    unittest.main()
