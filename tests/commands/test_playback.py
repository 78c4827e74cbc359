"""Local playback from the Play menu and the setup's speaker test, in tmux.
ALSA's default device is the file plugin of a temporary HOME, so the samples
the players sent are read back."""

import glob
import os
import time
import unittest

import varkeltest
from commandcase import CommandCase, voc_bytes, wav_bytes


class Playback(CommandCase):

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("played"))
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(f'pcm.!default {{ type file; slave.pcm "null"; '
                    f'file "{self.path("played", "out-%r.raw")}"; format "raw" }}\n')

    def played(self, timeout=30):
        """The samples of the one output file, once the player is done."""
        deadline = time.monotonic() + timeout
        while not glob.glob(self.path("played", "out-*.raw")):
            self.assertLess(time.monotonic(), deadline, self.tmux.screen())
            time.sleep(0.05)
        self.tmux.wait_gone("playing", timeout=timeout)
        self.tmux.wait_gone("Check the Speed", timeout=timeout)
        files = glob.glob(self.path("played", "out-*.raw"))
        self.assertEqual(len(files), 1, files)
        with open(files[0], "rb") as f:
            data = f.read()
        os.remove(files[0])
        return data

    def test_a_voc_file_on_the_sound_card(self):
        samples = voc_bytes(15000)
        self.write("call.voc", samples)
        t = self.start()
        self.choose(t, "C-F1", "VOC-File", "call.voc")
        self.assertEqual(self.played(), samples[32:-1])

    def test_zvd_and_wav_files_are_converted_first(self):
        self.make_sources()
        t = self.start()
        self.choose(t, "C-F5", "ZVD-File", "note.zvd")
        decoded = self.convert("note.zvd", "note.voc")
        self.assertEqual(self.played(), decoded[32:-1])
        self.choose(t, "C-F7", "WAV-File", "tune.wav")
        r = varkeltest.run([varkeltest.program("wav2voc"), self.path("tune.wav"), self.path("ref", "tune.voc")])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("ref", "tune.voc"), "rb") as f:
            self.assertEqual(self.played(), f.read()[32:-1])

    def test_the_speaker_player_plays_voc_and_wav(self):
        self.write("call.voc", voc_bytes(12000))
        self.write("tune.wav", wav_bytes(12000))
        t = self.start()
        self.choose(t, "C-F2", "VOC-File", "call.voc")
        self.assertEqual(len(self.played()), 12000)
        self.choose(t, "C-F8", "WAV-File", "tune.wav")
        self.assertEqual(len(self.played()), 12000)

    def test_the_speaker_test_of_the_setup(self):
        t = self.start()
        t.keys("F9")
        t.wait_for("Varkel Setup")
        t.keys("M-t")
        self.assertGreater(len(self.played()), 1000)
        t.keys("Escape")

    def test_a_file_the_player_refuses_is_reported(self):
        self.write("packed.voc", voc_bytes(3000, pack=1))
        t = self.start()
        self.choose(t, "C-F1", "VOC-File", "packed.voc")
        self.error_box(t, "vplay could not play packed.voc")
        self.assertEqual(glob.glob(self.path("played", "*")), [])


class NoSoundCard(CommandCase):

    def test_the_sound_card_commands_stay_disabled(self):
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type hw; card 97 }\n')
        self.write("call.voc", voc_bytes(1000))
        t = self.start()
        # Keys are taken in order: once the menu the second one opens is
        # shown, the first has been handled, and it opened no file dialog.
        t.keys("C-F1")
        t.keys("M-a")
        s = t.wait_for("Online Doc")
        self.assertNotIn("VOC-File", s)


if __name__ == "__main__":
    unittest.main()
