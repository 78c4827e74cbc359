"""The main program from first start to farewell, driven in tmux."""

import os
import time
import unittest

from varkelapp import (BANNER, DISABLED, VarkelCase, click, colours_of,
                       config_bytes, parse_cells)


class FirstStart(VarkelCase):

    def test_missing_configuration_goes_through_setup(self):
        t = self.launch()
        s = t.wait_for("Configuration not found !", timeout=15)
        self.assertIn("Now go create a new one ...", s)
        t.keys("Enter")
        s = t.wait_for("Varkel Setup")
        for text in ("Serial Port", "ADPCM Format", "ZVD Output Device",
                     "Screen Saver (min)", "--- PC-Speaker-Settings ---",
                     "Hi-Filter", "PC-Clock", "Speaker Test", "Auto Clock",
                     "0---4--7", "4--16--25-33----50", "Modem Speaker",
                     "Telkom Line", "IRQ 7"):
            self.assertIn(text, s)
        t.keys("Escape")
        t.wait_for(BANNER, timeout=15)
        data = self.read_config()
        self.assertEqual(len(data), 16)
        fields = self.config_fields()
        # Cancelled: the defaults, with the clock measured on this machine.
        self.assertEqual(fields[:6], (4, 4, 0, 0, 0, 4))
        self.assertIn(fields[6], (5, 6, 8, 10, 12, 16, 25, 33, 50))
        self.assertEqual(fields[7], 10)
        s = t.wait_for("Version 3.00, 23 Mai 1993")
        self.assertIn("─" * 33, s)
        self.pass_timed(t, BANNER)
        self.pass_timed(t, DISABLED)
        t.keys("M-x")
        s = t.wait_for("Have a nice DOS ......", timeout=10)
        self.assertIn(" Config : ", s)
        self.assertIn(self.cfg_path, s.replace("\n", ""))
        self.assertIn(" Initializing...", s)

    def test_wrong_length_file_is_replaced(self):
        self.write_config(config_bytes(port=1, irq=1) * 2)
        t = self.launch()
        t.wait_for("Configuration not found !", timeout=15)
        t.keys("Enter")
        t.wait_for("Varkel Setup")
        t.keys("Escape")
        t.wait_for(BANNER, timeout=15)
        self.assertEqual(len(self.read_config()), 16)
        self.assertEqual(self.config_fields()[0], 4)

    def test_a_port_chosen_with_the_irq_left_at_none_gets_its_usual_irq(self):
        t = self.launch()
        t.wait_for("Configuration not found !", timeout=15)
        t.keys("Enter")
        t.wait_for("Varkel Setup")
        t.keys("M-s", "Up", "Up", "Up")   # COM2, the IRQ left at NONE
        t.keys("M-o")
        t.wait_for(BANNER, timeout=15)
        # COM2 with IRQ 3 (index 0): a pair the old program takes.
        self.assertEqual(self.config_fields()[:2], (1, 0))
        self.pass_timed(t, BANNER)
        # The port is configured, so its modem is looked for.
        t.wait_for("ZyXEL Modem not found", timeout=10)

    def test_unwritable_configuration_is_reported_and_run_goes_on(self):
        # The folder's place is taken by a file: nothing can be created.
        os.makedirs(os.path.join(self.home, ".config"))
        with open(self.cfg_dir, "w") as f:
            f.write("not a folder")
        t = self.launch()
        t.wait_for("Configuration not found !", timeout=15)
        t.keys("Enter")
        t.wait_for("Varkel Setup")
        t.keys("Escape")
        s = t.wait_for("Varkel.Cfg", timeout=10)
        self.assertIn("Not a directory", s.replace("\n", " "))
        t.keys("Enter")
        self.pass_timed(t, BANNER)
        self.pass_timed(t, DISABLED)
        t.keys("M-x")
        t.wait_for("Have a nice DOS ......", timeout=10)


class Desktop(VarkelCase):

    def test_status_line_clock_and_menu_bar(self):
        t = self.start()
        s = t.screen()
        lines = s.rstrip("\n").split("\n")
        top, bottom = lines[0], lines[24]
        for text in ("About ¿", "File ↕", "Convert ◄►", "Play ■◄"):
            self.assertIn(text, top)
        for text in ("F1 ZyX»VOC", "F2 VOC»ZyX", "C_F1 PlayVOC",
                     "C_F4 PlayZyX", "F9 Setup", "Exit"):
            self.assertIn(text, bottom)
        clock = bottom[-9:].strip()
        self.assertRegex(clock, r"^\d\d:\d\d:\d\d$")

    def test_menus_by_f10_and_alt_letters(self):
        t = self.start()
        t.keys("F10")
        t.keys("Enter")
        s = t.wait_for("Online Doc")
        self.assertIn("Credits", s)
        t.keys("Escape")
        t.wait_gone("Online Doc")
        t.keys("Escape")
        time.sleep(0.3)  # two Escapes at once would read as Alt-Escape
        t.keys("M-p")
        s = t.wait_for("VOC ► SPK")
        for text in ("Crtl-F2", "Crtl-F5", "Crtl-F4", "Ctrl-F9", "ZVD ► ZyXEL"):
            self.assertIn(text, s)
        # The ZVD entries list their keys as Ctrl-F5, Ctrl-F6, Ctrl-F4.
        self.assertLess(s.index("Crtl-F5"), s.index("Ctrl-F6"))
        self.assertLess(s.index("Ctrl-F6"), s.index("Crtl-F4"))
        t.keys("Escape")
        t.wait_gone("VOC ► SPK")
        t.keys("M-c")
        s = t.wait_for("VOC ► 9600")
        self.assertIn("ZVD ► WAV", s)
        t.keys("Escape")
        t.wait_gone("VOC ► 9600")
        t.keys("M-f")
        s = t.wait_for("DOS shell")
        self.assertIn("Delete a file", s)
        t.keys("Escape")

    def test_menus_and_status_line_by_mouse(self):
        t = self.start()
        click(t, 5, 0)                   # "About" on the menu bar
        s = t.wait_for("Online Doc")
        row = _row_of(s, "Varkel  ")
        click(t, 5, row)                 # its first entry
        s = t.wait_for("About Varkel")
        row = _row_of(s, " OK ")
        col = s.split("\n")[row].index(" OK ") + 2
        click(t, col, row)               # the OK button
        t.wait_gone("About Varkel")
        bottom = t.screen().rstrip("\n").split("\n")[24]
        click(t, bottom.index("F9 Setup") + 2, 24)
        s = t.wait_for("Varkel Setup")
        row = _row_of(s, " Cancel ")
        col = s.split("\n")[row].index(" Cancel ") + 3
        click(t, col, row)
        t.wait_for("No Modem configured!", timeout=5)

    def test_modem_and_sound_entries_are_disabled(self):
        t = self.start()
        t.keys("M-p")
        t.wait_for("VOC ► SPK")
        cells = parse_cells(t.screen_with_attrs())
        # The first entry may carry the selection; compare later ones.
        # The arrow is never a hot letter.
        enabled = colours_of(cells, "WAV ► SPK", 4)
        self.assertEqual(colours_of(cells, "ZVD ► SPK", 4), enabled)
        for name in ("VOC ► ZyXEL", "ZVD ► SB", "ZVD ► ZyXEL",
                     "WAV ► SB", "WAV ► ZyXEL"):
            self.assertNotEqual(colours_of(cells, name, 4), enabled, name)
        t.keys("Escape")

    def test_about_box(self):
        t = self.start()
        t.keys("M-a")
        t.wait_for("Online Doc")
        t.keys("v")
        s = t.wait_for("About Varkel")
        self.assertIn("Version 3.00, 23 Mai 1993", s)
        self.assertIn("─" * 31, s)
        self.assertIn("OK", s)
        t.keys("Enter")
        t.wait_gone("About Varkel")

    def test_credits_and_notice(self):
        t = self.start()
        t.keys("M-a")
        t.wait_for("Online Doc")
        t.keys("c")
        # "Credits" is on the open menu too: wait for the box's own text.
        t.wait_for("■ ZyXEL Corporation")
        t.keys("Enter")
        t.wait_gone("ZyXEL Corporation")
        t.keys("M-a")
        t.wait_for("Online Doc")
        t.keys("a")
        s = t.wait_for("Notice")
        t.keys("Enter")

    def test_exit_writes_the_farewell_line(self):
        t = self.start()
        t.keys("M-x")
        s = t.wait_for("Have a nice DOS ......", timeout=10)
        self.assertNotIn("Varkel Voicefile Utility", s)


def _row_of(screen, text):
    for i, line in enumerate(screen.split("\n")):
        if text in line:
            return i
    raise AssertionError(f"{text!r} not on the screen:\n{screen}")


if __name__ == "__main__":
    unittest.main()
