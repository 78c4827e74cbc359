"""drowse in a real terminal (tmux): it draws coloured cells, the first key
or mouse action ends it with exit code 0, that input is consumed, and the
terminal is left as it was found."""

import os
import pty
import re
import shlex
import signal
import subprocess
import unittest

from varkeltest import TempDirCase, Tmux, program, run, wait_until

# Reads, in cbreak mode, whatever input is still waiting after drowse: the
# rest of a key's bytes would be there if drowse had not consumed them.
LEFTOVER_PROBE = r"""
import os, select, sys, termios, tty
old = termios.tcgetattr(0)
tty.setcbreak(0, termios.TCSANOW)  # TCSAFLUSH would drop what we look for
try:
    data = b""
    if select.select([0], [], [], 0.5)[0]:
        data = os.read(0, 1000)
finally:
    termios.tcsetattr(0, termios.TCSANOW, old)
open(sys.argv[1], "wb").write(data)
"""

SGR = re.compile(r"\x1b\[([0-9;]*)m")

# A mouse moved with no button held, as the terminal reports it.
MOUSE_MOTION = b"\x1b[M" + bytes([32 + 35, 32 + 10, 32 + 5])


def colours(screen):
    """The colours named in the SGR sequences of a capture with attributes:
    ("rgb", r, g, b) and ("index", n) for foreground and background alike."""
    found = set()
    for params in SGR.findall(screen):
        p = [int(x) for x in params.split(";") if x != ""]
        i = 0
        while i < len(p):
            if p[i] in (38, 48) and i + 1 < len(p) and p[i + 1] == 2:
                found.add(("rgb",) + tuple(p[i + 2:i + 5]))
                i += 5
            elif p[i] in (38, 48) and i + 1 < len(p) and p[i + 1] == 5:
                found.add(("index", p[i + 2]))
                i += 3
            else:
                i += 1
    return found


class DrowseInTmux(TempDirCase):
    def start(self, width=80, height=25, colorterm=None):
        """Starts a shell that prints some text, then on our signal runs
        drowse, writes its exit code to rc and probes for leftover input."""
        drowse = program("drowse")
        self.write("probe.py", LEFTOVER_PROBE.encode())
        script = (
            "printf 'before \\033[1;33mmarker\\033[0m\\n  second line'; "
            "i=0; while [ ! -e go ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done; "
            f"sh -c 'echo $$ > pid; exec \"$0\"' {shlex.quote(drowse)}; echo $? > rc.tmp; "
            "python3 probe.py left; mv rc.tmp rc")
        env = dict(self.env)
        env.pop("COLORTERM", None)
        if colorterm is not None:
            env["COLORTERM"] = colorterm
        tmux = Tmux(["bash", "--norc", "--noprofile", "-c", script], self.dir, env,
                    width, height)
        self.addCleanup(tmux.close)
        tmux.wait_for("second line")
        return tmux

    def run_saver(self, tmux):
        """Lets drowse start; returns the screen and modes from before."""
        before = (tmux.screen_with_attrs(), tmux.modes())
        self.write("go", b"")
        wait_until(lambda: os.path.exists(self.path("pid")), what="drowse to start")
        wait_until(lambda: len(colours(tmux.screen_with_attrs())) >= 3, timeout=15,
                   what="coloured cells")
        return before

    def finish(self, tmux, before, code=0):
        wait_until(lambda: os.path.exists(self.path("rc")), timeout=15, what="drowse to end")
        self.assertEqual(self.read("rc").strip(), str(code).encode())
        self.assertEqual(self.read("left"), b"", "input reached the program after drowse")
        screen, modes = tmux.screen_with_attrs(), tmux.modes()
        self.assertEqual(modes, before[1])
        self.assertEqual(screen, before[0])

    def test_draws_the_palette_in_direct_colour(self):
        tmux = self.start(colorterm="truecolor")
        before = self.run_saver(tmux)
        # Background dot colour 2 of the palette, (12, 8, 14) on the DAC's
        # six bits, and at least one particle colour (3 to 15).
        particle = {("rgb", (6 * i & 63) * 4 | (6 * i & 63) >> 4,
                     (4 * i & 63) * 4 | (4 * i & 63) >> 4,
                     (7 * i & 63) * 4 | (7 * i & 63) >> 4) for i in range(3, 16)}
        seen = set()

        def enough():
            seen.update(colours(tmux.screen_with_attrs()))
            return ("rgb", 48, 32, 56) in seen and seen & particle
        wait_until(enough, timeout=15, what="dot and particle colours")
        self.assertFalse({c for c in seen if c[0] == "index"})
        self.assertRegex(tmux.screen(), "[\u2580\u2584\u2588]")
        tmux.keys("x")
        self.finish(tmux, before)

    def test_falls_back_to_256_colours(self):
        tmux = self.start()  # tmux-256color, no COLORTERM
        before = self.run_saver(tmux)
        seen = colours(tmux.screen_with_attrs())
        self.assertFalse({c for c in seen if c[0] == "rgb"})
        self.assertIn(("index", 236), seen)  # nearest to dot colour 2
        tmux.keys("Enter")
        self.finish(tmux, before)

    def test_plain_cells_outside_utf8(self):
        self.env.update(LANG="C", LC_ALL="C")
        tmux = self.start()
        before = self.run_saver(tmux)
        screen = tmux.screen()
        self.assertNotRegex(screen, "[\u2580\u2584\u2588]")
        self.assertIn(("index", 236), colours(tmux.screen_with_attrs()))
        tmux.keys("x")
        self.finish(tmux, before)

    def test_any_key_or_mouse_action_ends_it_and_is_consumed(self):
        cases = [
            ("function key", lambda t: t.keys("F1")),
            ("Escape", lambda t: t.keys("Escape")),
            ("Ctrl-C", lambda t: t.keys("C-c")),
            ("mouse moved", lambda t: t.hex_keys(MOUSE_MOTION)),
        ]
        for what, act in cases:
            with self.subTest(what):
                for name in ("go", "pid", "rc", "left"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                tmux = self.start(colorterm="truecolor")
                before = self.run_saver(tmux)
                # Mouse reports are on while it runs, so motion is seen.
                self.assertEqual(tmux.modes()["mouse_any_flag"], "1")
                self.assertEqual(tmux.modes()["cursor_flag"], "0")
                act(tmux)
                self.finish(tmux, before)
                tmux.close()

    def test_follows_a_resize(self):
        tmux = self.start(80, 25)
        before = self.run_saver(tmux)
        tmux.resize(120, 40)
        wait_until(lambda: colours(tmux.screen_with_attrs().split("\n")[39]),
                   what="the new bottom row drawn")
        tmux.keys("q")
        wait_until(lambda: os.path.exists(self.path("rc")), timeout=15, what="drowse to end")
        self.assertEqual(self.read("rc").strip(), b"0")
        self.assertIn("before", tmux.screen())
        self.assertEqual(tmux.modes()["alternate_on"], before[1]["alternate_on"])
        self.assertEqual(tmux.modes()["cursor_flag"], "1")

    def test_a_termination_signal_still_restores_the_terminal(self):
        tmux = self.start()
        before = self.run_saver(tmux)
        os.kill(int(self.read("pid")), signal.SIGTERM)
        self.finish(tmux, before, code=128 + signal.SIGTERM)


class DrowseWithoutATerminal(TempDirCase):
    def test_refuses_clearly(self):
        r = run([program("drowse")], cwd=self.dir, env=self.env, stdin=b"")
        self.assertEqual(r.returncode, 4)  # the output, a terminal, is not there
        self.assertIn(b"drowse: standard input and output must be a terminal", r.stderr)

    def test_unknown_terminal_type(self):
        master, slave = pty.openpty()
        try:
            env = dict(self.env, TERM="no-such-terminal")
            p = subprocess.run([program("drowse")], stdin=slave, stdout=slave,
                               stderr=subprocess.PIPE, env=env, cwd=self.dir, timeout=30)
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(p.returncode, 4)
        self.assertIn(b'cannot use the terminal type "no-such-terminal"', p.stderr)

    def test_help_and_arguments(self):
        r = run([program("drowse"), "--help"], cwd=self.dir, env=self.env)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage: drowse", r.stdout)
        r = run([program("drowse"), "now"], cwd=self.dir, env=self.env)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"drowse: takes no arguments", r.stderr)


if __name__ == "__main__":
    unittest.main()
