"""Voice files for the file-command tests, made with zvdconv, and the steps
of a file command in the main program running in tmux."""

import math
import os

import varkeltest
from varkelapp import VarkelCase
from voicefiles import sound, voc, wav


def voc_bytes(samples, tc=152, pack=0, block=16_000_000):
    """A VOC file of sound blocks holding `samples` bytes of a tone."""
    tone = bytes(int(128 + 70 * math.sin(i / 5.0)) for i in range(4096))
    blocks = []
    left = samples
    while left > 0:
        n = min(block, left)
        blocks.append(sound((tone * (n // len(tone) + 1))[:n], tc, pack))
        left -= n
    return voc(*blocks)


def wav_bytes(samples, rate=11025):
    """The one WAVE layout the suite reads: 8-bit mono PCM, 44-byte header."""
    tone = bytes(int(128 + 70 * math.sin(i / 5.0)) for i in range(4096))
    return wav((tone * (samples // len(tone) + 1))[:samples], rate)


class CommandCase(VarkelCase):
    """varkel in tmux in a folder with voice files of its own."""

    def setUp(self):
        super().setUp()
        self.zvdconv = varkeltest.program("zvdconv")
        os.mkdir(self.path("ref"))

    def convert(self, source, target, *options):
        """What zvdconv writes for source (in the test folder) into ref/."""
        out = self.path("ref", target)
        r = varkeltest.run([self.zvdconv, *options, self.path(source), out])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            return f.read()

    def make_sources(self, samples=30000):
        """talk.voc, and made from it note.zvd and tune.wav: no two share
        a stem, so no result is proposed over another source."""
        self.write("talk.voc", voc_bytes(samples))
        self.convert("talk.voc", "note.zvd")
        os.rename(self.path("ref", "note.zvd"), self.path("note.zvd"))
        self.convert("note.zvd", "tune.wav")
        os.rename(self.path("ref", "tune.wav"), self.path("tune.wav"))

    def leftovers(self):
        return sorted(n for n in os.listdir(self.dir) if n.upper().startswith("NONAME"))

    def choose(self, t, key, title, name, then=()):
        """Opens a command's file dialog and confirms a name."""
        t.keys(key)
        t.wait_for(title)
        t.text(name)
        t.keys("Enter", *then)

    def save(self, t, ext):
        """Accepts the proposal of the save prompt."""
        t.wait_for(f"Save {ext}-File as", timeout=30)
        t.keys("Enter")
        t.wait_gone(f"Save {ext}-File as")

    def error_box(self, t, *texts, timeout=30):
        s = t.wait_for("Error", timeout=timeout)
        for text in texts:
            self.assertIn(text, s)
        t.keys("Enter")
        t.wait_gone("Error")
        return s
