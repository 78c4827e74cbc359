"""Setup, document window and DOS shell of the main program, in tmux."""

import os
import time
import unittest

from varkelapp import VarkelCase, config_bytes


class Setup(VarkelCase):

    def open_setup(self, t):
        t.keys("F9")
        return t.wait_for("Varkel Setup")

    def test_port_none_only_reports_no_modem(self):
        t = self.start()
        for close in ("Escape", "Enter"):
            self.open_setup(t)
            t.keys(close)
            self.pass_timed(t, "No Modem configured!")
        self.assertEqual(self.read_config(), config_bytes())

    def test_changes_reach_the_file_and_none_couples(self):
        t = self.start()
        # Port 2 and IRQ 4 (the second entry of each column), then OK.
        self.open_setup(t)
        t.keys("M-s")          # the port cluster through its label
        t.keys("Up", "Up", "Up")
        t.keys("Tab")          # the IRQ cluster
        t.keys("Up", "Up", "Up")
        t.keys("M-o")
        # A port is configured now, so the modem is looked for: its device is
        # missing, which is said first, and the modem is not found.
        t.wait_for("no such device", timeout=10)
        t.keys("Enter")
        t.wait_for("ZyXEL Modem not found", timeout=10)
        fields = self.config_fields()
        self.assertEqual(fields[:2], (1, 1))
        t.keys("Escape")       # no retry
        t.wait_gone("ZyXEL Modem not found", timeout=5)

        # Port NONE with IRQ 4 stores both as NONE.
        self.open_setup(t)
        t.keys("M-s", "Down", "Down", "Down")
        t.keys("M-o")
        t.wait_for("No Modem configured!", timeout=5)
        self.assertEqual(self.config_fields()[:2], (4, 4))
        self.pass_timed(t, "No Modem configured!")

        # COM2 with the IRQ left at NONE takes its usual IRQ 3.
        self.open_setup(t)
        t.keys("M-s", "Up", "Up", "Up")
        t.keys("M-o")
        t.wait_for("no such device", timeout=10)
        self.assertEqual(self.config_fields()[:2], (1, 0))
        t.keys("Enter")
        t.wait_for("ZyXEL Modem not found", timeout=10)
        t.keys("Escape")
        t.wait_gone("ZyXEL Modem not found", timeout=5)

        # The IRQ set to NONE on purpose: no modem, both NONE.
        self.open_setup(t)
        t.keys("M-s", "Tab", "Up")   # from IRQ 3 round to NONE
        t.keys("M-o")
        t.wait_for("No Modem configured!", timeout=5)
        self.assertEqual(self.config_fields()[:2], (4, 4))

    def test_cancel_keeps_the_file(self):
        self.write_config(config_bytes(saver=2, hifilter=3, clock=25))
        t = self.start()
        before = self.read_config()
        self.open_setup(t)
        t.keys("M-f", "Down")    # another compression, then cancel
        t.keys("M-c")
        t.wait_for("No Modem configured!", timeout=5)
        self.assertEqual(self.read_config(), before)

    def test_other_settings_reach_the_file(self):
        t = self.start()
        self.open_setup(t)
        t.keys("M-f", "Down")           # 3-Bit
        t.keys("M-d", "Down")           # Telkom Line
        t.keys("M-v", "Down", "Down")   # saver 2 minutes
        t.keys("M-h", "Left")           # Hi-Filter one down
        t.keys("M-p", "Right")          # PC-Clock one up
        t.keys("M-o")
        t.wait_for("No Modem configured!", timeout=5)
        fields = self.config_fields()
        self.assertEqual(fields[2:6], (1, 1, 2, 3))
        self.assertEqual(fields[6], 34)
        self.assertEqual(fields[7], 10)


class DocumentWindow(VarkelCase):

    def open_doc(self, t):
        t.keys("M-a")
        t.wait_for("Online Doc")
        t.keys("o")

    def test_scroll_and_close(self):
        t = self.start()
        self.open_doc(t)
        s = t.wait_for("Varkel.DOC")
        self.assertIn("VARKEL  -  Voicefile Utility", s)
        self.assertNotIn("2. STARTING AND LEAVING THE PROGRAM", s)
        t.keys("PageDown")
        s = t.wait_for("1. WHAT VARKEL IS FOR")
        self.assertNotIn("VARKEL  -  Voicefile Utility", s)
        t.keys("PageDown")
        heading = "2. STARTING AND LEAVING THE PROGRAM"
        row = _row_of(t.wait_for(heading), heading)
        t.keys("Up")
        deadline = time.monotonic() + 5
        while _row_of(t.screen(), heading) != row + 1:
            self.assertLess(time.monotonic(), deadline, "Up did not scroll one line")
            time.sleep(0.05)
        t.keys("C-PageUp")
        t.wait_for("VARKEL  -  Voicefile Utility")
        t.keys("M-F3")
        t.wait_gone("Voicefile Utility")
        # Given again, a new window opens; Escape closes it as well.
        self.open_doc(t)
        t.wait_for("VARKEL  -  Voicefile Utility")
        t.keys("Escape")
        t.wait_gone("Voicefile Utility")

    def test_current_folder_comes_first(self):
        self.write("varkel.doc", b"A manual of this folder\n")
        t = self.start()
        self.open_doc(t)
        t.wait_for("A manual of this folder")

    def test_installed_layout_finds_the_data_folder(self):
        binary = self.private_binary()
        share = os.path.join(os.path.dirname(os.path.dirname(binary)),
                             "share", "varkel")
        os.makedirs(share)
        with open(os.path.join(share, "Varkel.DOC"), "w") as f:
            f.write("The installed manual\n")
        t = self.start(binary=binary)
        self.open_doc(t)
        t.wait_for("The installed manual")

    def test_missing_document_disables_the_command(self):
        binary = self.private_binary()
        t = self.start(binary=binary)
        self.open_doc(t)
        s = t.wait_for("Cannot open file Varkel.DOC.")
        t.keys("Enter")
        t.wait_gone("Cannot open file")
        # The entry is disabled now: choosing it shows nothing.
        self.open_doc(t)
        t.keys("Enter")
        s = t.screen()
        self.assertNotIn("Cannot open file", s)


class Shell(VarkelCase):

    def test_round_trip(self):
        t = self.start()
        t.keys("M-f")
        t.wait_for("DOS shell")
        t.keys("d")
        t.wait_for("Type exit to return to Varkel...")
        t.text("echo shell-$((6*7))")
        t.keys("Enter")
        t.wait_for("shell-42")
        t.text("exit")
        t.keys("Enter")
        s = t.wait_for("F9 Setup")
        self.assertNotIn("shell-42", s)
        t.keys("M-x")
        t.wait_for("Have a nice DOS ......", timeout=10)

    def test_missing_shell_is_reported(self):
        # tmux gives its panes a SHELL of its own; set it for varkel alone.
        t = self.start(prefix=["env", "SHELL=/nonexistent/shell"])
        t.keys("M-f")
        t.wait_for("DOS shell")
        t.keys("d")
        s = t.wait_for("/nonexistent/shell")
        t.keys("Enter")
        t.wait_for("F9 Setup")


def _row_of(screen, text):
    for i, line in enumerate(screen.split("\n")):
        if text in line:
            return i
    return -1


if __name__ == "__main__":
    unittest.main()
