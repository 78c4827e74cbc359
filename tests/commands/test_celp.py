"""CELP from the menus: F2 with CELP configured (job 15), F1 on a CELP file
(job 16) and playing a CELP file on the sound card, in tmux; the results are
what celpin and celpout write when run by hand on the same work file."""

import glob
import os
import time
import unittest

import varkeltest
from commandcase import CommandCase, voc_bytes
from varkelapp import config_bytes


class Celp(CommandCase):

    def coder(self, name, source, target):
        """Runs celpin or celpout in ref/ as the main program does."""
        work = f"{source}\r\n{target}\r\n".encode()
        r = varkeltest.run([varkeltest.program(name)], cwd=self.path("ref"), stdin=work)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("ref", target), "rb") as f:
            return f.read()

    def no_work_file(self):
        self.assertEqual([n for n in os.listdir(self.dir) if n.upper() == "$CELP$.WRK"], [])

    def test_voc_to_celp_and_back(self):
        self.write_config(config_bytes(fmt=2))
        self.write("talk.voc", voc_bytes(40000))
        t = self.start()
        t.keys("F2")
        t.wait_for("VOC-File")
        t.text("talk.voc")
        t.keys("Enter")
        s = t.wait_for("Save ZVD-File as", timeout=60)
        self.assertEqual(self.read("NONAME.ZVD"), self.coder("celpin", self.path("talk.voc"), "talk.zvd"))
        t.keys("C-y")
        t.text("coded.zvd")    # not over the way back's proposal, talk.voc
        t.keys("Enter")
        t.wait_gone("Save ZVD-File as")
        self.assertEqual(self.read("coded.zvd")[:16], b"ZyXEL\x02" + bytes(4) + b"\x00" + bytes(5))
        self.no_work_file()

        self.choose(t, "F1", "ZVD-File", "coded.zvd")
        self.save(t, "VOC")
        self.assertEqual(self.read("CODED.VOC"), self.coder("celpout", self.path("coded.zvd"), "coded.voc"))
        self.no_work_file()
        self.assertEqual(self.leftovers(), [])

    def test_a_source_celpin_refuses_gets_the_usual_message(self):
        self.write_config(config_bytes(fmt=2))
        self.write("slow.voc", voc_bytes(5000, tc=131))    # 8000 samples/s
        self.write("packed.voc", voc_bytes(5000, pack=1))
        self.write("text.voc", b"Just some words, no voice at all.\n" * 4)
        t = self.start()
        for source, message in (("slow.voc", "has an invalid samplingrate!"),
                                ("packed.voc", "is not a valid VoiceFile !"),
                                ("text.voc", "is not a valid VoiceFile !")):
            with self.subTest(source=source):
                self.choose(t, "F2", "VOC-File", source)
                self.error_box(t, f"Inputfile ({source})", message)
                s = t.wait_for("About")
                self.assertNotIn("Save ZVD-File as", s)
                self.assertEqual(self.leftovers(), [])
                self.no_work_file()

    def test_a_celp_file_plays_on_the_sound_card(self):
        self.write("talk.voc", voc_bytes(20000))
        celp = self.coder("celpin", self.path("talk.voc"), "talk.zvd")
        self.write("celp.zvd", celp)
        os.mkdir(self.path("played"))
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(f'pcm.!default {{ type file; slave.pcm "null"; '
                    f'file "{self.path("played", "out.raw")}"; format "raw" }}\n')
        t = self.start()
        self.choose(t, "C-F5", "ZVD-File", "celp.zvd")
        deadline = time.monotonic() + 60
        while not glob.glob(self.path("played", "out.raw")):
            self.assertLess(time.monotonic(), deadline, t.screen())
            time.sleep(0.05)
        t.wait_gone("playing", timeout=60)
        decoded = self.coder("celpout", self.path("celp.zvd"), "celp.voc")
        with open(self.path("played", "out.raw"), "rb") as f:
            played = f.read()
        self.assertGreater(len(played), 10000)
        self.assertEqual(played, decoded[32:32 + len(played)])
        self.no_work_file()

    def test_a_source_the_coder_cannot_open_is_reported(self):
        self.write_config(config_bytes(fmt=2))
        t = self.start()
        self.choose(t, "F2", "VOC-File", "missing.voc")
        self.error_box(t, "celpin could not convert missing.voc", "No such file or directory")
        s = t.wait_for("About")
        self.assertNotIn("-File as", s)
        self.assertEqual(self.leftovers(), [])
        self.no_work_file()


if __name__ == "__main__":
    unittest.main()
