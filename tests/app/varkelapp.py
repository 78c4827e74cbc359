"""Starting the main program in tmux for the end-to-end tests."""

import os
import shutil
import time
import struct

import varkeltest

BANNER = "Varkel Voicefile Utility"
DISABLED = "Internal playing of ZVD-files is disabled !"
MENU_BAR = "About"


def config_bytes(port=4, irq=4, fmt=0, device=0, saver=0, hifilter=4,
                 clock=33, volume=10):
    return struct.pack("<8H", port, irq, fmt, device, saver, hifilter,
                       clock, volume)


class VarkelCase(varkeltest.TempDirCase):
    """A temporary HOME and folder, and varkel running in tmux there."""

    def setUp(self):
        super().setUp()
        self.binary = varkeltest.program("varkel")
        self.cfg_dir = os.path.join(self.home, ".config", "varkel")
        self.cfg_path = os.path.join(self.cfg_dir, "Varkel.Cfg")
        self.env["SHELL"] = "/bin/sh"
        self.env["TERM"] = "xterm-256color"
        # No test talks to the machine's own serial ports: a configured port
        # is a missing device unless a test gives it a simulated modem.
        for n in range(1, 5):
            self.env[f"VARKEL_COM{n}"] = self.path(f"no-com{n}")
        self.clock = varkeltest.ProgramClock(os.path.join(self.home, "clock"))
        self.addCleanup(self.clock.close)
        self.env["VARKEL_TEST_CLOCK"] = self.clock.path
        self.tmux = None

    def tearDown(self):
        if self.tmux:
            self.tmux.close()
        super().tearDown()

    def write_config(self, data=None):
        os.makedirs(self.cfg_dir, exist_ok=True)
        with open(self.cfg_path, "wb") as f:
            f.write(config_bytes() if data is None else data)

    def read_config(self):
        with open(self.cfg_path, "rb") as f:
            return f.read()

    def config_fields(self):
        return struct.unpack("<8H", self.read_config())

    def launch(self, binary=None, width=80, height=25, prefix=()):
        argv = [*prefix, binary or self.binary]
        self.tmux = varkeltest.Tmux(argv, cwd=self.dir, env=self.env,
                                    width=width, height=height)
        return self.tmux

    def start(self, **kwargs):
        """Starts with an existing configuration and waits for the desktop:
        the banner and, without a modem, the disabled-playing window."""
        if not os.path.exists(self.cfg_path):
            self.write_config()
        t = self.launch(**kwargs)
        self.pass_timed(t, BANNER)
        self.pass_timed(t, DISABLED)
        t.wait_for(MENU_BAR)
        return t

    def pass_timed(self, t, needle, timeout=15):
        """Waits for a window that the program shows for a fixed time (the
        banner, a notice), then moves the program's clock on until it is
        gone. An advance made before the program began its wait is lost to
        it, so the clock moves again until the window goes."""
        t.wait_for(needle, timeout=timeout)
        deadline = time.monotonic() + timeout
        while True:
            self.clock.advance(3.0)  # the longest of those windows
            try:
                return t.wait_gone(needle, timeout=0.25)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def clocks_while(self, t, shown, least=2, timeout=10):
        """The clock texts of the status line while `shown` is on the screen
        (the wall clock's: real time is what it shows), once it has shown
        `least` of them or `shown` is gone."""
        t.wait_for(shown, timeout=30)
        seen = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            s = t.screen()
            if shown not in s:
                break
            clock = s.rstrip("\n").split("\n")[-1][-8:]
            if clock not in seen:
                seen.append(clock)
            if len(seen) >= least:
                break
            time.sleep(0.02)
        return seen

    def private_binary(self):
        """A copy of varkel in a folder of its own: no data folder and no
        helpers beside it."""
        bindir = self.path("private", "bin")
        os.makedirs(bindir)
        copy = os.path.join(bindir, "varkel")
        shutil.copy2(self.binary, copy)
        return copy


def parse_cells(captured):
    """Turns `capture-pane -e` output into rows of (character, colours)
    cells, colours being (foreground, background, bold) as tmux reports
    them."""
    import re
    rows = []
    for line in captured.split("\n"):
        state = {"fg": None, "bg": None, "bold": False}
        cells = []
        for m in re.finditer(r"\x1b\[([0-9;]*)m|([^\x1b])", line):
            if m.group(2) is not None:
                cells.append((m.group(2), (state["fg"], state["bg"], state["bold"])))
                continue
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    state = {"fg": None, "bg": None, "bold": False}
                elif p == 1:
                    state["bold"] = True
                elif p == 22:
                    state["bold"] = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    state["fg"] = p
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    state["bg"] = p
                elif p == 39:
                    state["fg"] = None
                elif p == 49:
                    state["bg"] = None
                elif p in (38, 48) and i + 1 < len(params):
                    n = 3 if params[i + 1] == 5 else 5
                    value = tuple(params[i:i + n])
                    state["fg" if p == 38 else "bg"] = value
                    i += n - 1
                i += 1
        rows.append(cells)
    return rows


def colours_of(cells_rows, needle, offset=0):
    """The colours of the character at offset in needle on the screen."""
    for cells in cells_rows:
        text = "".join(c for c, _ in cells)
        i = text.find(needle)
        if i >= 0:
            return cells[i + offset][1]
    raise AssertionError(f"{needle!r} not on the screen")


def click(tmux, x, y):
    """A left click at column x, row y (0-based), as the terminal reports it
    in the mouse mode curses asks for (X10 encoding)."""
    def report(button):
        return "\x1b[M" + chr(32 + button) + chr(33 + x) + chr(33 + y)
    tmux.text(report(0))
    time.sleep(0.05)
    tmux.text(report(3))


# The glyphs of a terminal's line-drawing set by the letters that stand for
# them (terminfo's acsc), as tmux keeps them: the letter, marked by shift-out.
LINE_DRAWING = {"a": "▒", "h": "░", "0": "█", "q": "─", "x": "│", "l": "┌",
                "k": "┐", "m": "└", "j": "┘", "t": "├", "u": "┤", "w": "┬",
                "v": "┴", "n": "┼"}


def glyph_rows(captured):
    """The rows of `capture-pane -e` output as the terminal shows them:
    colours dropped, the line-drawing letters between shift-out and shift-in
    turned into their glyphs. A program in a locale other than UTF-8 writes
    only ASCII, so a glyph outside ASCII in these rows is the terminal's own."""
    import re
    rows = []
    for line in captured.split("\n"):
        shifted = False
        row = []
        for m in re.finditer(r"\x1b\[[0-9;]*m|\x1b\([0B]|([\x0e\x0f])|(.)", line):
            if m.group(1):
                shifted = m.group(1) == "\x0e"
            elif m.group(2) is not None:
                c = m.group(2)
                row.append(LINE_DRAWING.get(c, "?") if shifted else c)
        rows.append("".join(row))
    return rows
