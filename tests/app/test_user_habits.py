"""The main program in tmux as a Linux user meets it: a terminal that
shrinks, the menus' letters and the status-line keys, the button Enter
presses, and the boxes that report a system's error."""

import time
import unittest

from varkelapp import VarkelCase, click


def rows_of(screen):
    return screen.rstrip("\n").split("\n")


def row_of(screen, needle):
    return next(i for i, line in enumerate(rows_of(screen)) if needle in line)


class Resizing(VarkelCase):

    def test_a_dialog_comes_whole_onto_a_smaller_screen(self):
        t = self.start(width=132, height=43)
        t.keys("F1")
        t.wait_for("ZVD-File")
        t.resize(80, 24)
        deadline = time.monotonic() + 10
        # The status line ends with the clock in the last column.
        while [len(r) for r in rows_of(t.screen())][23:] != [80]:
            self.assertLess(time.monotonic(), deadline, t.screen())
            time.sleep(0.05)
        s = t.wait_for("ZVD-File")
        rows = rows_of(s)
        top, bottom = row_of(s, "ZVD-File"), row_of(s, "╚")
        left = rows[top].index("╔")
        # 49 columns by 21 rows, every edge on the screen.
        self.assertEqual(rows[top][left:left + 49].rstrip("▒")[-1], "╗", s)
        self.assertEqual(rows[bottom][left:left + 49], "╚" + "═" * 47 + "╝", s)
        self.assertEqual(bottom - top, 20, s)
        self.assertLess(bottom, 23, s)
        # The buttons work where they are now.
        row = row_of(s, "Cancel")
        click(t, rows[row].index("Cancel") + 2, row)
        t.wait_gone("ZVD-File")


if __name__ == "__main__":
    unittest.main()
