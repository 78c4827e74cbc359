"""Playing voice files on the simulated modem from the main program's Play
menu, in tmux. The bytes the modem received must be the file's data.

Until the main program's file commands are built in, the Play commands open
no file dialog and these tests are skipped."""

import os
import random
import shutil
import subprocess
import time
import unittest

import varkeltest
from varkelapp import BANNER, MENU_BAR, VarkelCase, config_bytes
from voicefiles import zvd

CLOSING = ["ATH+VSL=0", "AT+FCLASS=0", "AT&F"]
PROBE = ["AT&F", "ATE0", "ATI", "ATI1", "AT+FCLASS=?"]
RETRY = "ZyXEL Modem not found"


def voice_data(n, seed):
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(n))
    data[0] = data[-1] = 0x10
    return bytes(data)


class Play(VarkelCase):

    def start_with_modem(self, device=0, options=()):
        if self.tmux:
            self.tmux.close()
            self.tmux = None
        self.sim = varkeltest.SimModem(self.path("modem"), options)
        self.addCleanup(self.sim.close)
        self.env["VARKEL_COM1"] = self.sim.device
        self.write_config(config_bytes(port=0, irq=1, device=device))
        t = self.launch()
        self.pass_timed(t, BANNER)
        t.wait_for(MENU_BAR)
        return t

    def choose(self, t, key, mask, name):
        t.keys(key)
        t.wait_for(mask, timeout=15)
        t.text(name)
        t.keys("Enter")

    def play(self, t, title, timeout=60):
        t.wait_for(title, timeout=30)
        t.wait_gone(title, timeout=timeout)
        # Bounded generously: the closing dialogue waits for the modem's
        # answers, and a loaded machine under the sanitizers is slow.
        deadline = time.monotonic() + 30
        while self.sim.commands()[-3:] != CLOSING:
            if time.monotonic() > deadline:
                self.fail(f"no closing dialogue: {self.sim.commands()}")
            time.sleep(0.05)

    def test_files_of_each_compression_play_on_speaker_and_line(self):
        cases = ((1, 0, "AT+VSM=2", "AT+VLS=16"), (2, 1, "AT+VSM=3", "AT+VLS=2"),
                 (0, 0, "AT+VSM=1", "AT+VLS=16"))
        for compression, device, vsm, vls in cases:
            with self.subTest(compression=compression, device=device):
                data = voice_data(5000, compression)
                self.write("SPEECH.ZVD", zvd(compression, data))
                t = self.start_with_modem(device)
                self.choose(t, "C-F4", "*.ZVD", "SPEECH.ZVD")
                if compression == 0:
                    t.wait_for("CELP compression scheme", timeout=10)
                    t.keys("Enter")
                self.play(t, " Play ZVD on ZyXEL ")
                self.assertEqual(self.sim.voice(), data)
                commands = self.sim.commands()
                self.assertIn(vsm, commands)
                self.assertIn(vls, commands)
                self.assertIn(b"\x10\x10", self.sim.received())
                self.tmux.close()
                self.tmux = None
                self.sim.close()

    def test_header_only_file_sends_no_data(self):
        self.write("EMPTY.ZVD", zvd(1, b""))
        t = self.start_with_modem()
        self.choose(t, "C-F4", "*.ZVD", "EMPTY.ZVD")
        self.play(t, " Play ZVD on ZyXEL ")
        self.assertEqual(self.sim.voice(), b"")
        self.assertIn("AT+VTX", self.sim.commands())

    def test_setup_after_a_playback_finds_the_modem_at_once(self):
        # The closing dialogue's reset turns the modem's echo back on.
        self.write("EMPTY.ZVD", zvd(1, b""))
        t = self.start_with_modem()
        self.choose(t, "C-F4", "*.ZVD", "EMPTY.ZVD")
        self.play(t, " Play ZVD on ZyXEL ")
        probes = len(self.sim.commands())
        t.keys("F9")
        t.wait_for("Varkel Setup")
        t.keys("Escape")
        self.sim.wait_for_commands(self.sim.commands()[:probes] + PROBE)
        t.wait_gone("Re-Initializing...", timeout=10)
        s = t.wait_for(MENU_BAR)
        self.assertNotIn(RETRY, s)

    def test_escape_during_a_pause_ends_the_playback(self):
        data = voice_data(20000, 9)
        self.write("LONG.ZVD", zvd(1, data))
        t = self.start_with_modem(options=["--xoff-every", "2000", "--xoff-pause", "-1"])
        self.choose(t, "C-F4", "*.ZVD", "LONG.ZVD")
        t.wait_for("Escape", timeout=30)
        t.wait_for("Playing", timeout=30)
        t.keys("Escape")
        self.play(t, " Play ZVD on ZyXEL ")
        got = self.sim.voice()
        self.assertLess(len(got), len(data))
        self.assertEqual(got, data[:len(got)])

    @unittest.skipUnless(shutil.which("espeak-ng"), "espeak-ng is needed to make the greeting")
    def test_a_greeting_of_the_searching_encoder_plays_as_it_is(self):
        subprocess.run(["espeak-ng", "-w", self.path("greeting.wav"), "Hello. Please leave a message."],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        zvdconv = varkeltest.program("zvdconv")
        for bits, vsm in (("2", "AT+VSM=2"), ("3", "AT+VSM=3")):
            with self.subTest(bits=bits):
                for args, name in (([], "GREETING.ZVD"), (["--search", "0"], "plain.zvd")):
                    r = varkeltest.run([zvdconv, "-q", "--bits", bits, *args, "greeting.wav", name], cwd=self.dir)
                    self.assertEqual(r.returncode, 0, r.stderr)
                data = self.read("GREETING.ZVD")[16:]
                self.assertNotEqual(data, self.read("plain.zvd")[16:])
                t = self.start_with_modem()
                self.choose(t, "C-F4", "*.ZVD", "GREETING.ZVD")
                self.play(t, " Play ZVD on ZyXEL ")
                self.assertEqual(self.sim.voice(), data)
                self.assertIn(vsm, self.sim.commands())
                self.tmux.close()
                self.tmux = None
                self.sim.close()

    def converted_then_played(self, key, mask, name, title):
        t = self.start_with_modem()
        self.choose(t, key, mask, name)
        self.play(t, title, timeout=120)
        made = [f for f in os.listdir(self.dir) if f.lower() == "noname.zvd"]
        self.assertEqual(len(made), 1, os.listdir(self.dir))
        self.assertEqual(self.sim.voice(), self.read(made[0])[16:])

    @unittest.skipUnless(shutil.which("sox"), "sox is needed to make the source")
    def test_voc_is_converted_then_played(self):
        subprocess.run(["sox", "-n", "-r", "9615", "-c", "1", "-b", "8", "-e", "unsigned",
                        self.path("TONE.VOC"), "synth", "1", "sine", "440"], check=True)
        self.converted_then_played("C-F3", "*.VOC", "TONE.VOC", " playing ZVD on ZyXEL ")

    @unittest.skipUnless(shutil.which("sox"), "sox is needed to make the source")
    def test_wav_is_converted_then_played(self):
        subprocess.run(["sox", "-n", "-r", "11025", "-c", "1", "-b", "8", "-e", "unsigned",
                        self.path("TONE.WAV"), "synth", "1", "sine", "440"], check=True)
        self.converted_then_played("C-F9", "*.WAV", "TONE.WAV", " playing WAV on ZyXEL ")


if __name__ == "__main__":
    unittest.main()
