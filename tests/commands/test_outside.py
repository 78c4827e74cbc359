"""Resampling (F3), VOC to WAV through wavmaker (F4) and WAV to VOC through
wav2voc (F5) from the menus, with a source name that holds a blank and a
quote, in tmux."""

import os
import struct
import unittest

import varkeltest
from commandcase import CommandCase, voc_bytes, wav_bytes

CALL = "it's a call.voc"
TUNE = "it's a tune.wav"


class OutsideConverters(CommandCase):

    def helper(self, name, *args):
        r = varkeltest.run([varkeltest.program(name), *args], cwd=self.path("ref"),
                           stdin=b"")
        return r

    def test_voc_to_wav_is_what_wavmaker_writes(self):
        self.write(CALL, voc_bytes(30000, tc=165))
        t = self.start()
        self.choose(t, "F4", "VOC-File", CALL)
        self.save(t, "WAV")
        self.helper("wavmaker", self.path(CALL), "OUT.WAV", "/SON/LON/R11/C1")
        with open(self.path("ref", "OUT.WAV"), "rb") as f:
            expected = f.read()
        self.assertEqual(self.read("IT'S A CALL.WAV"), expected)
        self.assertEqual(self.leftovers(), [])

    def test_wav_to_voc_is_what_wav2voc_writes(self):
        self.write(TUNE, wav_bytes(30000))
        t = self.start()
        self.choose(t, "F5", "WAV-File", TUNE)
        self.save(t, "VOC")
        r = self.helper("wav2voc", self.path(TUNE), "out.voc")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("ref", "out.voc"), "rb") as f:
            expected = f.read()
        self.assertEqual(self.read("IT'S A TUNE.VOC"), expected)
        self.assertEqual(self.leftovers(), [])

    def test_a_refused_wav_is_reported_with_the_helpers_words(self):
        self.write(TUNE, b"RIFX" + bytes(60))
        t = self.start()
        self.choose(t, "F5", "WAV-File", TUNE)
        self.error_box(t, "wav2voc could not convert", TUNE)
        s = t.wait_for("About")
        self.assertNotIn("-File as", s)
        self.assertEqual(self.leftovers(), [])

    def test_resampling_marks_9600_and_keeps_the_length_in_proportion(self):
        samples = 20000
        self.write(CALL, voc_bytes(samples, tc=165))   # about 10989 samples/s
        t = self.start()
        self.choose(t, "F3", "VOC-File", CALL)
        # The proposal is the source itself: another name.
        t.wait_for("Save VOC-File as", timeout=30)
        t.keys("C-y")
        t.text("9600 it's.voc")
        t.keys("Enter")
        t.wait_gone("Save VOC-File as")
        out = self.read("9600 it's.voc")
        self.assertEqual(out[:26], voc_bytes(1)[:26])
        self.assertEqual(out[26], 1)
        length = struct.unpack("<I", out[27:30] + b"\0")[0]
        self.assertEqual(out[30], 152)
        self.assertEqual(len(out), 26 + 4 + length + 1)
        self.assertEqual(out[-1], 0)
        expected = samples * 7 // 8     # one sample of eight merged away
        self.assertLessEqual(abs(length - 2 - expected), samples // 100)
        self.assertEqual(self.leftovers(), [])


if __name__ == "__main__":
    unittest.main()
