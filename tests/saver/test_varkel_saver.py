"""The main program starts the screen saver after its idle time and comes
back to its desktop on a key, which the saver keeps to itself.

The shortest delay the setup offers is one minute; the test moves the
program's clock past it instead of waiting."""

import time
import unittest

from varkelapp import MENU_BAR, VarkelCase, config_bytes
from varkeltest import wait_until

HALF_BLOCKS = ("\u2580", "\u2584", "\u2588")


def saver_shown(screen):
    return MENU_BAR not in screen and any(c in screen for c in HALF_BLOCKS)


def without_clock(screen):
    """The screen without the clock in the last nine columns of the bottom
    row, the one thing that changes by itself."""
    lines = screen.rstrip("\n").split("\n")
    return lines[:-1] + [lines[-1][:-9]]


class SaverFromTheMainProgram(VarkelCase):
    def test_starts_after_the_idle_time_and_returns_on_a_key(self):
        self.write_config(config_bytes(saver=1))  # one minute
        t = self.start()
        desktop = t.screen()
        # 1092 ticks (60 s) from the start, banner and notice included.
        self.clock.advance(61)
        wait_until(lambda: saver_shown(t.screen()), timeout=30, what="the screen saver")

        # Alt-X would end the main program if the saver let it through.
        t.keys("M-x")
        t.wait_for(MENU_BAR, timeout=10)
        time.sleep(1.0)
        back = t.screen()
        self.assertNotIn("Have a nice DOS", back)
        self.assertEqual(without_clock(back), without_clock(desktop))

        # The deadline starts again from the saver's end.
        time.sleep(3.0)
        self.assertIn(MENU_BAR, t.screen())
        t.keys("M-x")
        t.wait_for("Have a nice DOS", timeout=10)


if __name__ == "__main__":
    unittest.main()
