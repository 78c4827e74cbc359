"""The job window of a VOC file played on the sound card, in tmux: it stays
while the player runs and its bar fills with the time played. ALSA's
default device is a pipe that the test reads slowly, so the player is still
playing while the bar is looked at."""

import os
import re
import time
import unittest

from commandcase import CommandCase, voc_bytes
from varkelapp import glyph_rows

SCALE = "0%              50%             100%"
TITLE = "playing VOC on SB"
SECONDS = 45


class HeldPlayback(CommandCase):
    """ALSA's default device is a pipe that only the test reads."""

    def setUp(self):
        super().setUp()
        self.hold_device("device")

    def hold_device(self, name):
        """A new pipe as the device. Opened before varkel starts: the probe
        at start opens the device, and a pipe without a reader would hold
        it there."""
        self.fifo = self.path(name)
        os.mkfifo(self.fifo)
        self.reader = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, self.reader)
        self.got = bytearray()
        self.writer_seen = False
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(f'pcm.!default {{ type file; slave.pcm "null"; '
                    f'file "{self.fifo}"; format "raw" }}\n')

    def read_device(self, most):
        """Takes at most `most` bytes of what the player sent. "writing"
        while the pipe is empty but still open for writing, "ended" once
        nobody holds it any more, else "data"."""
        try:
            chunk = os.read(self.reader, most)
        except BlockingIOError:
            self.writer_seen = True
            return "writing"
        if not chunk:
            return "ended"
        self.writer_seen = True
        self.got += chunk
        return "data"

    def bar_cells(self, rows):
        """The 36 cells under the scale, or None without a job window."""
        for i, line in enumerate(rows[:-1]):
            col = line.find(SCALE)
            if col >= 0:
                cells = rows[i + 1][col:col + len(SCALE)]
                self.assertEqual(len(cells), len(SCALE), "\n".join(rows))
                return cells
        return None


class PlaybackBar(HeldPlayback):

    def bar(self, screen):
        cells = self.bar_cells(screen.split("\n"))
        if cells is not None:
            self.assertRegex(cells, r"^█*░*$", screen)
        return cells

    def wait_for_growth(self, t, beyond, timeout=60):
        """Reads the device slowly until the bar has more than `beyond`
        filled cells; the window must be there and the player running all
        the while."""
        deadline = time.monotonic() + timeout
        while True:
            s = t.screen()
            cells = self.bar(s)
            self.assertIsNotNone(cells, "the job window went while the player played:\n" + s)
            self.assertIn(TITLE, s)
            filled = cells.count("█")
            if filled > beyond:
                return filled
            # Before the player has opened the pipe, it reads as ended too.
            if self.read_device(64) == "ended" and self.writer_seen:
                self.fail("the player stopped early:\n" + s)
            if time.monotonic() > deadline:
                self.fail(f"the bar stays at {filled} cells:\n{s}")
            time.sleep(0.1)

    def test_the_bar_fills_while_the_player_plays(self):
        samples = voc_bytes(9615 * SECONDS)
        self.write("long.voc", samples)
        t = self.start()
        self.choose(t, "C-F1", "VOC-File", "long.voc")
        t.wait_for(TITLE, timeout=30)
        self.writer_seen = False  # the sound-card probe at start held it too

        first = self.wait_for_growth(t, 0)
        second = self.wait_for_growth(t, first)
        # Playback cannot be stopped from the bar: Escape changes nothing.
        t.keys("Escape")
        self.wait_for_growth(t, second)

        # Now read as fast as the pipe gives. A pipe found empty but still
        # held after a screen was taken means the player ran when it was.
        deadline = time.monotonic() + 120
        while True:
            s = t.screen()
            state = "data"
            while state == "data":
                state = self.read_device(65536)
            if state == "ended":
                break
            self.assertIsNotNone(self.bar(s), "the job window went before the player ended:\n" + s)
            if time.monotonic() > deadline:
                self.fail("the player never ended:\n" + s)
        self.assertEqual(bytes(self.got), samples[32:-1], "every sample reached the device")

        s = t.wait_gone(TITLE, timeout=30)
        self.assertNotIn(SCALE, s)
        self.assertNotIn("Error", s)
        self.assertIn("About", s)


class PlainTerminals(HeldPlayback):
    """Outside a UTF-8 locale a bar's filled and empty parts and a scroll
    bar's thumb still read apart: the terminal's own line-drawing set where
    it has the glyph, else ASCII stand-ins that differ from each other."""

    def wait_for_bar(self, t, full, least, timeout=30):
        """The bar once it begins with at least `least` cells of `full`."""
        deadline = time.monotonic() + timeout
        while True:
            rows = glyph_rows(t.screen_with_attrs())
            cells = self.bar_cells(rows)
            self.assertIsNotNone(cells, "\n".join(rows))
            filled = len(cells) - len(cells.lstrip(full))
            if filled >= least:
                return cells
            if time.monotonic() > deadline:
                self.fail("the bar did not move:\n" + "\n".join(rows))
            time.sleep(0.1)

    def test_bars_and_thumbs_in_each_locale_and_terminal(self):
        seconds = 100
        self.write("long.voc", voc_bytes(9615 * seconds))
        cases = [
            # locale, TERM, scroll arrows, bar filled, bar empty, track, thumb
            ("C.UTF-8", "xterm-256color", "◄►", "█", "░", "▒", "■"),
            # xterm's set has the checker board, but no block and no board
            ("C", "xterm-256color", "<>", "#", ".", "▒", "o"),
            ("C", "tmux-256color", "<>", "█", "░", "▒", "█"),
        ]
        for n, (lang, term, arrows, full, empty, track, thumb) in enumerate(cases):
            with self.subTest(lang=lang, term=term):
                self.hold_device(f"device{n}")
                t = self.start(prefix=("env", f"TERM={term}", f"LANG={lang}", f"LC_ALL={lang}"))
                t.keys("F1")
                t.wait_for("ZVD-File")
                rows = glyph_rows(t.screen_with_attrs())
                label = next(i for i, r in enumerate(rows) if "Volume [*]" in r)
                # Volume 10 of 0 to 15: the thumb in the eleventh of 16 cells.
                self.assertIn(arrows[0] + track * 10 + thumb + track * 5 + arrows[1],
                              rows[label + 1], "\n".join(rows))
                t.keys("Escape")
                t.wait_gone("ZVD-File")

                self.choose(t, "C-F1", "VOC-File", "long.voc")
                t.wait_for(TITLE, timeout=30)
                self.clock.advance(seconds / 2)
                cells = self.wait_for_bar(t, full, 16)
                self.assertRegex(cells, f"^{re.escape(full)}{{16,20}}{re.escape(empty)}+$")
                t.close()
                self.tmux = None


if __name__ == "__main__":
    unittest.main()
