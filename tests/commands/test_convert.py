"""The four ADPCM conversions of the main program, from their function keys
through the file dialog and the job window to the saved result, in tmux."""

import os
import unittest

from commandcase import CommandCase, voc_bytes, wav_bytes
from varkelapp import config_bytes

ABORTED = "Conversion aborted"


class Conversions(CommandCase):

    def test_each_conversion_saves_what_zvdconv_writes(self):
        self.make_sources()
        t = self.start()
        cases = [
            ("F2", "VOC-File", "talk.voc", "ZVD", "TALK.ZVD"),
            ("F1", "ZVD-File", "note.zvd", "VOC", "NOTE.VOC"),
            ("F7", "ZVD-File", "note.zvd", "WAV", "NOTE.WAV"),
            ("F6", "WAV-File", "tune.wav", "ZVD", "TUNE.ZVD"),
        ]
        for key, title, source, ext, saved in cases:
            with self.subTest(key=key):
                self.choose(t, key, title, source)
                self.save(t, ext)
                expected = self.convert(source, saved.lower())
                self.assertEqual(self.read(saved), expected)
                self.assertEqual(self.leftovers(), [])

    def test_the_volume_control_changes_the_result(self):
        self.make_sources()
        t = self.start()
        # Alt-V focuses the volume bar; two steps left from 10.
        self.choose(t, "F2", "VOC-File", "talk.voc", then=())
        t.wait_for("Save ZVD-File as", timeout=30)
        t.keys("Escape")          # keep NONAME.ZVD: the first run at 10
        t.wait_gone("Save ZVD-File as")
        at_ten = self.read("NONAME.ZVD")
        t.keys("F2")
        t.wait_for("VOC-File")
        t.keys("M-v", "Left", "Left")
        t.keys("M-n")
        t.text("talk.voc")
        t.keys("Enter")
        self.save(t, "ZVD")
        self.assertEqual(at_ten, self.convert("talk.voc", "ten.zvd"))
        self.assertEqual(self.read("TALK.ZVD"), self.convert("talk.voc", "eight.zvd", "--volume", "8"))
        self.assertNotEqual(self.read("TALK.ZVD"), at_ten)
        # The next dialog starts at the value left.
        t.keys("F2")
        s = t.wait_for("VOC-File")
        lines = s.splitlines()
        bar = lines[next(i for i, l in enumerate(lines) if "Volume [*]" in l) + 1]
        self.assertEqual(bar.index("■") - bar.index("◄"), 1 + 8)
        t.keys("Escape")

    def test_bad_sources_give_their_message_and_leave_nothing(self):
        self.write("junk.zvd", b"NotZyX" + bytes(200))
        self.write("celp.zvd", b"ZyXEL\x02" + bytes(4) + b"\x00" + bytes(5) + bytes(1200))
        self.write("packed.voc", voc_bytes(5000, pack=1))
        self.write("fast.voc", voc_bytes(5000, tc=200))
        self.write("bad.wav", b"RIFX" + wav_bytes(5000)[4:])
        self.write("slow.wav", wav_bytes(5000, rate=8000))
        t = self.start()
        cases = [
            ("F1", "ZVD-File", "junk.zvd", "  is not a valid ZyXEL File ! "),
            ("F7", "ZVD-File", "celp.zvd", "  uses an unsupported compression! "),
            ("F2", "VOC-File", "packed.voc", "  is not a valid VoiceFile ! "),
            ("F2", "VOC-File", "fast.voc", "  has an invalid samplingrate! "),
            ("F6", "WAV-File", "bad.wav", "  is not a valid WAVE-File ! "),
            ("F6", "WAV-File", "slow.wav", "  has an invalid samplingrate! "),
        ]
        for key, title, source, message in cases:
            with self.subTest(source=source):
                self.choose(t, key, title, source)
                self.error_box(t, f"Inputfile ({source})", message.strip())
                s = t.wait_for("About")
                self.assertNotIn("-File as", s)
                self.assertEqual(self.leftovers(), [])

    def test_a_missing_source_is_reported_with_the_reason(self):
        t = self.start()
        self.choose(t, "F2", "VOC-File", "gone.voc")
        self.error_box(t, "could not be read", "No such file or directory")
        self.assertEqual(self.leftovers(), [])

    def test_escape_aborts_a_long_voc_conversion(self):
        # 100 MB: well over the time the Escape needs to arrive.
        self.write("long.voc", voc_bytes(100_000_000))
        t = self.start()
        self.choose(t, "F2", "VOC-File", "long.voc", then=("Escape",))
        s = t.wait_for(ABORTED, timeout=60)
        self.assertIn("by User!", s)
        t.keys("Enter")
        t.wait_gone(ABORTED)
        s = t.wait_for("About")
        self.assertNotIn("Save ZVD-File as", s)
        self.assertEqual(self.leftovers(), [])

    def test_escape_does_not_stop_a_wav_conversion(self):
        self.write("long.wav", wav_bytes(8_000_000))
        t = self.start()
        self.choose(t, "F6", "WAV-File", "long.wav", then=("Escape",))
        t.wait_for("Save ZVD-File as", timeout=60)
        self.assertNotIn(ABORTED, t.screen())
        t.keys("Escape")
        t.wait_gone("Save ZVD-File as")
        self.assertEqual(self.read("NONAME.ZVD"), self.convert("long.wav", "long.zvd"))

    def test_celp_configured_wav_conversion_says_why(self):
        self.write_config(config_bytes(fmt=2))
        self.write("tune.wav", wav_bytes(20000))
        t = self.start()
        self.choose(t, "F6", "WAV-File", "tune.wav")
        self.error_box(t, "Inputfile (tune.wav)", "cannot be coded in CELP!")
        self.assertEqual(self.leftovers(), [])


class SavePrompt(CommandCase):

    def test_overwrite_warning_with_ok_and_with_cancel(self):
        self.make_sources()
        self.write("TALK.ZVD", b"an older recording")
        t = self.start()
        # Cancel: both files stay as they were.
        self.choose(t, "F2", "VOC-File", "talk.voc")
        t.wait_for("Save ZVD-File as", timeout=30)
        t.keys("Enter")
        s = t.wait_for("Overwrite this file ?")
        self.assertIn("TALK.ZVD already exists!", s)
        self.assertIn("WARNING !", s)
        t.keys("Enter")        # the focus starts on Cancel
        t.wait_gone("Overwrite this file ?")
        self.assertEqual(self.read("TALK.ZVD"), b"an older recording")
        self.assertEqual(self.leftovers(), ["NONAME.ZVD"])
        # OK: the result takes the name.
        self.choose(t, "F2", "VOC-File", "talk.voc")
        t.wait_for("Save ZVD-File as", timeout=30)
        t.keys("Enter")
        t.wait_for("Overwrite this file ?")
        t.keys("o")
        t.wait_gone("Overwrite this file ?")
        self.assertEqual(self.read("TALK.ZVD"), self.convert("talk.voc", "talk.zvd"))
        self.assertEqual(self.leftovers(), [])

    def test_moving_between_folders_in_the_dialogs(self):
        os.makedirs(self.path("inbox"))
        os.makedirs(self.path("Archive"))
        self.write("inbox/Call.voc", voc_bytes(20000))
        t = self.start()
        # Into inbox/ by the input line, then the file from the list.
        t.keys("F2")
        t.wait_for("VOC-File")
        t.text("inbox")
        t.keys("Enter")
        s = t.wait_for("Call.voc")
        self.assertIn(os.path.join(self.dir, "inbox") + "/*.VOC", s)
        # Into the list; a move there puts the focused name into the line.
        t.keys("Tab", "Down", "Up", "Enter")
        t.wait_for("Save ZVD-File as", timeout=30)
        # The output was written where the dialog left the program; save it
        # in another folder, any letter case.
        t.keys("C-y")
        t.text("../archive/")
        t.keys("Enter")
        t.wait_for(os.path.join(self.dir, "Archive") + "/")
        t.text("kept")
        t.keys("Enter")
        t.wait_gone("Save ZVD-File as")
        self.assertEqual(self.read("Archive/kept.ZVD"), self.convert("inbox/Call.voc", "call.zvd"))
        self.assertEqual(os.listdir(self.path("inbox")), ["Call.voc"])
        self.assertEqual(self.leftovers(), [])

    def test_a_failed_move_is_reported_and_the_result_stays(self):
        self.make_sources()
        t = self.start()
        self.choose(t, "F2", "VOC-File", "talk.voc")
        t.wait_for("Save ZVD-File as", timeout=30)
        t.keys("C-y")
        # A folder where no file can be made, whoever runs the test.
        t.text("/proc/talk.zvd")
        t.keys("Enter")
        s = self.error_box(t, "Cannot save as /proc/talk.zvd")
        self.assertIn("NONAME.ZVD", s)
        self.assertEqual(self.read("NONAME.ZVD"), self.convert("talk.voc", "talk.zvd"))


if __name__ == "__main__":
    unittest.main()
