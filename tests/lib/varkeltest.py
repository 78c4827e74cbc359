"""Helpers shared by the end-to-end tests: temporary folders, running the
real programs as processes, and driving full-screen programs in tmux."""

import mmap
import os
import shlex
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

BIN = os.environ.get("VARKEL_BIN", "")
TEST_BIN = os.environ.get("VARKEL_TEST_BIN", "")


def program(name):
    """Path of a shipped program; CTest sets VARKEL_BIN to build/bin."""
    return _built(BIN, name)


def test_program(name):
    """Path of a test helper (modemsim, uidemo, ...); CTest sets
    VARKEL_TEST_BIN to build/tests/bin."""
    return _built(TEST_BIN, name)


def _built(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        raise AssertionError(f"{name} is not built (looked in {folder!r})")
    return path


def run(args, cwd=None, env=None, stdin=None, timeout=60):
    """Runs a program and returns the CompletedProcess with bytes output."""
    return subprocess.run(args, cwd=cwd, env=env, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout)


class TempDirCase(unittest.TestCase):
    """A test case with a fresh folder and HOME of its own."""

    def unnamed_working_files(self, pid):
        """The files without a name in the folder that the process has open."""
        found = []
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    target = os.readlink(f"/proc/{pid}/fd/{fd}")
                except OSError:
                    continue
                if target.startswith(os.path.realpath(self.dir) + "/") and target.endswith(" (deleted)"):
                    found.append(target)
        except OSError:
            pass
        return found

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varkel-test-")
        self.home = os.path.join(self.dir, ".home")
        os.mkdir(self.home)
        # The serial ports' lock files, away from the system's lock folder.
        self.locks = os.path.join(self.home, ".locks")
        os.mkdir(self.locks)
        self.env = dict(os.environ, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        VARKEL_LOCK_DIR=self.locks,
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def hold_port(self, device, name="zvdanswer"):
        """Another program, called `name`, holds the device's lock as the
        serial programs of Linux hold it. Returns its pid."""
        program = os.path.join(self.home, name)
        shutil.copy("/bin/sleep", program)
        holder = subprocess.Popen([program, "600"])
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        real = os.path.realpath(device)
        lock = real[5:].replace("/", "_") if real.startswith("/dev/") else os.path.basename(real)
        with open(os.path.join(self.locks, "LCK.." + lock), "w") as f:
            f.write("%10d\n" % holder.pid)
        return holder.pid

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name, timeout=15.0):
        """The file's bytes. A program's result may still be on its way (the
        save prompt is gone from the screen before the move has flushed and
        renamed it), so a missing file is waited for before it fails."""
        wait_until(lambda: os.path.exists(self.path(name)), timeout, f"{name} to appear")
        with open(self.path(name), "rb") as f:
            return f.read()


class Tmux:
    """One detached tmux server and session running a program.

    Each instance has its own socket, so tests can run in parallel."""

    def __init__(self, argv, cwd, env=None, width=80, height=25):
        self.socket = f"varkel-{os.getpid()}-{id(self)}"
        self.env = env or os.environ
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height),
                   "-s", "t", "-c", cwd,
                   " ".join(shlex.quote(a) for a in argv) + "; sleep 600")
        self._tmux("set-option", "-t", "t", "remain-on-exit", "on")

    def _tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=check, text=True)

    def keys(self, *keys):
        """Sends tmux key names (e.g. "F10", "Escape", "M-x", "Enter")."""
        self._tmux("send-keys", "-t", "t", *keys)

    def text(self, s):
        self._tmux("send-keys", "-t", "t", "-l", s)

    def screen(self):
        return self._tmux("capture-pane", "-t", "t", "-p").stdout

    def screen_with_attrs(self):
        return self._tmux("capture-pane", "-t", "t", "-p", "-e").stdout

    def wait_settled(self, shown, failure, timeout=10.0):
        """Waits until shown(screen) holds and the screen has settled;
        returns the screen. A capture can fall in the middle of a redraw (a
        box whose title is out but not yet its text), so the screen returned
        is one that two captures in a row agree on."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            s = self.screen()
            if shown(s):
                if s == last or time.monotonic() > deadline:
                    return s
                last = s
                time.sleep(0.03)
                continue
            last = None
            if time.monotonic() > deadline:
                raise AssertionError(f"{failure}; screen:\n{s}")
            time.sleep(0.05)

    def wait_for(self, needle, timeout=10.0):
        """Waits until the screen shows needle and has settled."""
        return self.wait_settled(lambda s: needle in s, f"timed out waiting for {needle!r}", timeout)

    def wait_gone(self, needle, timeout=10.0):
        """Waits until the screen no longer shows needle and has settled."""
        return self.wait_settled(lambda s: needle not in s, f"{needle!r} still shown", timeout)

    def display(self, fmt):
        """Expands a tmux format for the pane, e.g. "#{cursor_x}"."""
        return self._tmux("display-message", "-p", "-t", "t", fmt).stdout.rstrip("\n")

    def modes(self):
        """What the program in the pane has set on its terminal: alternate
        screen, cursor, mouse reporting, keypad, wrapping; and the cursor's
        place."""
        names = ["alternate_on", "cursor_flag", "cursor_x", "cursor_y",
                 "insert_flag", "keypad_cursor_flag", "keypad_flag",
                 "mouse_any_flag", "mouse_button_flag", "mouse_standard_flag",
                 "mouse_sgr_flag", "mouse_utf8_flag", "origin_flag", "wrap_flag"]
        values = self.display(" ".join("#{%s}" % n for n in names)).split(" ")
        return dict(zip(names, values))

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))

    def hex_keys(self, data):
        """Sends raw bytes to the program, as a terminal would for input
        that has no key name (mouse reports, say)."""
        self._tmux("send-keys", "-t", "t", "-H", *("%02x" % b for b in data))

    def close(self):
        self._tmux("kill-server", check=False)


class ProgramClock:
    """A clock file for the programs' VARKEL_TEST_CLOCK: a program's time is
    its monotonic clock plus the milliseconds written here, so that a test
    moves it past a timed window or an idle deadline instead of sitting it
    out. Only ever forward; the programs never read it backwards."""

    def __init__(self, path):
        self.path = path
        self.offset_ms = 0
        with open(path, "wb") as f:
            f.write(struct.pack("<q", 0))
        self._file = open(path, "r+b")
        self._map = mmap.mmap(self._file.fileno(), 8)

    def advance(self, seconds):
        self.offset_ms += int(seconds * 1000)
        self._map[0:8] = struct.pack("<q", self.offset_ms)

    def running(self, speed=5.0):
        """A context in which the clock runs `speed` times as fast as real
        time, for a program and the simulated modem that follow it: a
        recording of seconds of data takes a fraction of that, and each
        side's bounds stay in step with the other's."""
        clock = self

        class Running:
            def __enter__(self):
                self.stop = threading.Event()
                self.thread = threading.Thread(target=self.run, daemon=True)
                self.thread.start()
                return clock

            def run(self):
                while not self.stop.wait(0.01):
                    clock.advance(0.01 * (speed - 1.0))

            def __exit__(self, *exc):
                self.stop.set()
                self.thread.join()

        return Running()

    def close(self):
        self._map.close()
        self._file.close()


def wait_until(condition, timeout=10.0, what="condition"):
    """Polls condition() until it is true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class SimModem:
    """The simulated voice modem (the test program `modemsim`) on a
    pseudo-terminal of its own; `device` is the line to give a program as
    VARKEL_COM1..VARKEL_COM4. Options are modemsim's, e.g. ["--silent"]."""

    def __init__(self, record_dir, options=(), timeout=10.0, env=None):
        self.record = record_dir
        self.proc = subprocess.Popen([test_program("modemsim"), "--record", record_dir, *options],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        deadline = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            chunk = self.proc.stdout.read1(256) if hasattr(self.proc.stdout, "read1") else self.proc.stdout.read(1)
            if not chunk:
                break
            line += chunk
        if not line.endswith(b"\n"):
            self.close()
            raise AssertionError("modemsim did not start")
        self.device = line.decode().strip()

    def _file(self, name):
        try:
            with open(os.path.join(self.record, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def commands(self):
        return self._file("commands.txt").decode("latin-1").splitlines()

    def voice(self):
        return self._file("voice.bin")

    def received(self):
        return self._file("received.bin")

    def calls(self):
        """What became of each call: "answered after 4 rings, ended", ..."""
        return self._file("calls.txt").decode().splitlines()

    def wait_for_commands(self, expected, timeout=15.0):
        """Waits until the commands received are `expected`, in order."""
        deadline = time.monotonic() + timeout
        while True:
            got = self.commands()
            if got == list(expected):
                return got
            if time.monotonic() > deadline:
                raise AssertionError(f"modem got {got}, not {list(expected)}")
            time.sleep(0.05)

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
