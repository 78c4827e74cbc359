"""Recording from the simulated modem through the main program's Play menu,
in tmux: the device dialog, the recording window, Escape, the save prompt,
and the saved file played back; a recording of nothing, and the signals
that end the program while it records. The modem sends at its rate on the
program's test clock, which runs fast while the data comes."""

import glob
import os
import random
import signal
import stat
import time
import unittest

import varkeltest
from varkelapp import BANNER, MENU_BAR, VarkelCase, config_bytes
from voicefiles import zvd_header

CLOSING = ["ATH+VSL=0", "AT+FCLASS=0", "AT&F"]
TITLE = " Record ZVD on ZyXEL "


def voice_data(n, seed):
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(n))
    data[0] = data[-1] = 0x10
    return bytes(data)


class Record(VarkelCase):

    def start_with_modem(self, data, options=(), fmt=0, binary=None):
        # A folder of its own for what each modem received.
        self.modems = getattr(self, "modems", 0) + 1
        self.write("sent.bin", data)
        self.sim = varkeltest.SimModem(self.path(f"modem{self.modems}"), ["--record-data", self.path("sent.bin"),
                                                            "--clock", self.clock.path, *options])
        self.addCleanup(self.sim.close)
        self.env["VARKEL_COM1"] = self.sim.device
        self.write_config(config_bytes(port=0, irq=1, fmt=fmt))
        t = self.launch(binary)
        self.pass_timed(t, BANNER)
        t.wait_for(MENU_BAR)
        return t

    def open_record_dialog(self, t):
        t.keys("M-p")
        t.wait_for("Record ZVD on ZyXEL")
        t.keys("r")
        return t.wait_for("Silence", timeout=30)

    def record_until(self, t, needle):
        """Starts the recording from the device dialog as it stands, and
        runs the clock until the screen shows `needle`."""
        self.open_record_dialog(t)
        t.keys("Enter")
        with self.clock.running():
            return t.wait_for(needle, timeout=30)

    def closed(self):
        varkeltest.wait_until(lambda: self.sim.commands()[-3:] == CLOSING, timeout=30,
                              what=f"the closing dialogue; the modem got {self.sim.commands()}")

    def save_as(self, t, name):
        t.wait_for("Save ZVD-File as", timeout=30)
        t.keys("C-a")  # the input line starts with the proposal
        for _ in range(40):
            t.keys("BSpace")
        t.text(name)
        t.keys("Enter")
        varkeltest.wait_until(lambda: os.path.exists(self.path(name)), timeout=15, what=f"{name} saved")
        t.wait_gone("Save ZVD-File as", timeout=15)

    def test_record_escape_save_and_play_back(self):
        data = voice_data(30000, 1)
        t = self.start_with_modem(data)
        screen = self.open_record_dialog(t)
        self.assertIn(TITLE, screen)
        for device in ("Telephone (1)", "Telco Line (2)", "Microphone (8)", "int. Speaker (16)"):
            self.assertIn(device, screen)
        self.assertNotIn("(0)", screen, "device 0 is no device to record from")
        t.keys("Enter")  # the telephone line, silence on: as it starts

        with self.clock.running():
            screen = t.wait_for("Recorded   : 12.5 sec", timeout=30)  # all 30000 bytes, in the data's own time
        self.assertIn("  Compression: 2-Bit-ADPCM", screen)
        self.assertIn("  ModemDevice: Telco Line", screen)
        self.assertIn("  Modem Init = CONNECT", screen)
        self.assertIn("Escape", screen)
        t.keys("Escape")
        t.wait_gone("Recorded   :", timeout=30)
        self.save_as(t, "GREETING.ZVD")
        self.closed()
        self.assertEqual(self.read("GREETING.ZVD"), zvd_header(1) + data)
        self.assertFalse(os.path.exists(self.path("NONAME.ZVD")), "the recording was moved, not copied")
        commands = self.sim.commands()
        self.assertIn("AT+VLS=?", commands)
        vrx = commands.index("AT+VRX")
        self.assertEqual(commands[vrx - 4:vrx + 1], ["AT+FCLASS=8", "AT+VSM=2", "AT+VLS=2", "AT+VSD=15,70", "AT+VRX"])

        # Played back through the playback dialogue, the same bytes go out.
        t.keys("C-F4")
        t.wait_for("*.ZVD", timeout=15)
        t.text("GREETING.ZVD")
        t.keys("Enter")
        varkeltest.wait_until(lambda: self.sim.voice() == data, timeout=60, what="the data played back")

    def test_choices_are_kept_for_the_session(self):
        data = voice_data(6000, 2)
        t = self.start_with_modem(data, ["--event", "6000:b"], fmt=1)
        self.open_record_dialog(t)
        t.keys("Up")  # the first device: the telephone
        t.keys("Tab")
        t.keys("Up")    # silence off
        t.keys("Enter")
        with self.clock.running():
            t.wait_for("Save ZVD-File as", timeout=30)
        self.save_as(t, "HANDSET.ZVD")  # a busy tone ended it
        self.closed()
        self.assertEqual(self.read("HANDSET.ZVD"), zvd_header(2) + data)
        commands = self.sim.commands()
        self.assertIn("AT+VSM=3", commands)
        self.assertIn("AT+VLS=1", commands)
        self.assertIn("AT+VSD=0,0", commands)

        asked = commands.count("AT+VLS=?")
        screen = self.open_record_dialog(t)
        self.assertEqual(self.sim.commands().count("AT+VLS=?"), asked, "the device list is asked once")
        t.keys("Escape")
        t.wait_gone("Silence", timeout=15)
        self.assertNotIn("AT+VRX", self.sim.commands()[len(commands):], "cancelled: nothing recorded")

    def test_hang_up_keeps_what_came(self):
        data = voice_data(20000, 3)
        t = self.start_with_modem(data, ["--record-hang-up-after", "7000"])
        screen = self.record_until(t, "The modem hung up.")
        self.assertIn("What was received", screen)
        t.keys("Enter")
        self.save_as(t, "CUT.ZVD")
        got = self.read("CUT.ZVD")
        self.assertEqual(got[:16], zvd_header(1))
        self.assertGreater(len(got), 16)
        self.assertLessEqual(len(got) - 16, 7000)
        self.assertEqual(got[16:], data[:len(got) - 16])

    def test_nothing_received_is_not_offered_for_saving(self):
        t = self.start_with_modem(b"")
        self.write("NONAME.ZVD", b"an earlier result")
        screen = self.record_until(t, "Nothing was recorded:")
        self.assertIn("the modem sent no data.", screen)
        t.keys("Enter")
        t.wait_gone("Nothing was recorded:", timeout=15)
        self.closed()
        time.sleep(0.5)
        self.assertNotIn("Save ZVD-File as", t.screen())
        self.assertIn(MENU_BAR, t.screen())
        self.assertEqual(self.read("NONAME.ZVD"), b"an earlier result")

    def test_ending_signals_keep_the_recording_as_the_next_rec_file(self):
        # varkel's pid and how it ended, through a wrapper in the pane.
        wrapper = self.write("run-varkel", (
            "#!/bin/sh\n"
            "sh -c 'echo $$ > \"$0.pid\"; exec \"$1\"' \"$VARKEL_RUN\" \"$VARKEL_BINARY\"\n"
            "echo $? > \"$VARKEL_RUN.status\"\n").encode())
        os.chmod(wrapper, stat.S_IRWXU)
        self.env["VARKEL_BINARY"] = self.binary
        data = voice_data(2400 * 20, 5)
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGQUIT):
            with self.subTest(sig.name):
                run = self.path(f"run-{sig.name}")
                self.env["VARKEL_RUN"] = run
                for old in glob.glob(self.path("REC*.ZVD")):
                    os.remove(old)
                self.write("REC00001.ZVD", b"an earlier one")
                t = self.start_with_modem(data, binary=wrapper)
                self.record_until(t, "Recorded   :")

                def two_seconds_in():
                    working = glob.glob(self.path(".NONAME.ZVD.varkel-*"))
                    return working and os.path.getsize(working[0]) >= 16 + 2 * 2400

                with self.clock.running():
                    varkeltest.wait_until(two_seconds_in, timeout=30, what="two seconds recorded")
                    with open(run + ".pid") as f:
                        os.kill(int(f.read()), sig)
                varkeltest.wait_until(lambda: os.path.exists(run + ".status"), timeout=30, what="varkel's end")
                with open(run + ".status") as f:
                    self.assertEqual(int(f.read()), 128 + sig, "it ends by the signal")

                kept = self.read("REC00002.ZVD")
                self.assertEqual(kept[:16], zvd_header(1))
                self.assertGreaterEqual(len(kept) - 16, 2 * 2400)
                self.assertEqual(kept[16:], data[:len(kept) - 16])
                self.assertEqual(self.read("REC00001.ZVD"), b"an earlier one", "never over a file")
                self.assertFalse(os.path.exists(self.path("NONAME.ZVD")))
                self.assertEqual(glob.glob(self.path(".*varkel-*")), [], "no working file left")
                # The modem was stopped and put back into data mode.
                self.assertIn(b"\x10!", self.sim._file("reception.bin"))
                self.closed()
                modes = t.modes()
                self.assertEqual(modes["alternate_on"], "0", "the terminal is given back")
                self.assertEqual(modes["cursor_flag"], "1")
                self.assertEqual(modes["mouse_any_flag"], "0")
                self.tmux.close()
                self.tmux = None
                self.sim.close()


if __name__ == "__main__":
    unittest.main()
