"""The job window of a VOC file played on the sound card, in tmux: it stays
while the player runs and its bar fills with the time played. ALSA's
default device is a pipe that the test reads slowly, so the player is still
playing while the bar is looked at."""

import os
import time
import unittest

from commandcase import CommandCase, voc_bytes

SCALE = "0%              50%             100%"
TITLE = "playing VOC on SB"
SECONDS = 45


class PlaybackBar(CommandCase):

    def setUp(self):
        super().setUp()
        self.fifo = self.path("device")
        os.mkfifo(self.fifo)
        # Open before varkel starts: the probe at start opens the device,
        # and a pipe without a reader would hold it there.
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

    def bar(self, screen):
        """The 36 cells under the scale, or None without a job window."""
        lines = screen.split("\n")
        for i, line in enumerate(lines[:-1]):
            col = line.find(SCALE)
            if col >= 0:
                cells = lines[i + 1][col:col + len(SCALE)]
                self.assertRegex(cells, r"^█*░*$", screen)
                self.assertEqual(len(cells), len(SCALE), screen)
                return cells
        return None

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


if __name__ == "__main__":
    unittest.main()
