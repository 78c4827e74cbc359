#!/usr/bin/env python3
"""Measures the main program from outside, in tmux:

- the time from the moment the start banner is removed to the moment the
  menu bar answers a key (the banner's own 3 s and the 2 s of the
  "disabled" window are fixed waits and not counted), against the target
  of 50 ms;
- the CPU the idle program uses over 10 s while its clock ticks, against
  the target of 1 % of a core.

Each figure is printed with its ratio to the target (below 1.0 is within).
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("VARKEL_BIN") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "bin")
VARKEL = os.path.join(BIN, "varkel")


class Tmux:
    def __init__(self, argv, cwd, env):
        self.socket = f"varkel-bench-{os.getpid()}"
        self.env = env
        self.run("new-session", "-d", "-x", "80", "-y", "25", "-s", "b",
                 "-c", cwd, " ".join(argv))

    def run(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)

    def screen(self):
        return self.run("capture-pane", "-t", "b", "-p").stdout

    def pid(self):
        return int(self.run("display-message", "-t", "b", "-p", "#{pane_pid}").stdout)

    def wait(self, pred, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            s = self.screen()
            if pred(s):
                return time.monotonic()
            time.sleep(0.002)
        raise SystemExit("timed out; screen:\n" + self.screen())

    def close(self):
        self.run("kill-server")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    if not os.path.exists(VARKEL):
        print("bench_varkel: varkel is not built; skipped")
        return 0
    work = tempfile.mkdtemp(prefix="varkel-bench-")
    home = os.path.join(work, ".home")
    os.makedirs(os.path.join(home, ".config", "varkel"))
    with open(os.path.join(home, ".config", "varkel", "Varkel.Cfg"), "wb") as f:
        f.write(struct.pack("<8H", 4, 4, 0, 0, 0, 4, 33, 10))
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    t = Tmux(["exec", VARKEL], work, env)
    try:
        t.wait(lambda s: "Varkel Voicefile Utility" in s, 15)
        t.wait(lambda s: "Varkel Voicefile Utility" not in s, 15)
        banner_gone = time.monotonic()
        shown = t.wait(lambda s: "playing of ZVD-files is disabled" in s, 5)
        gone = t.wait(lambda s: "playing of ZVD-files is disabled" not in s, 5)
        t.run("send-keys", "-t", "b", "M-a")
        usable = t.wait(lambda s: "Online Doc" in s, 5)
        t.run("send-keys", "-t", "b", "Escape")
        to_window_ms = (shown - banner_gone) * 1000
        to_menu_ms = (usable - gone) * 1000
        print(f"banner removed -> next window shown : {to_window_ms:7.1f} ms "
              f"(ratio to 50 ms target {to_window_ms / 50:.2f})")
        print(f"window removed -> menu answers key  : {to_menu_ms:7.1f} ms "
              f"(ratio to 50 ms target {to_menu_ms / 50:.2f})")
        print("  (both include the tmux round trips of this measurement)")

        pid = t.pid()
        time.sleep(1.0)
        c0, w0 = cpu_seconds(pid), time.monotonic()
        time.sleep(10.0)
        c1, w1 = cpu_seconds(pid), time.monotonic()
        percent = (c1 - c0) / (w1 - w0) * 100
        print(f"idle CPU over {w1 - w0:.0f} s                : {percent:7.2f} % "
              f"(ratio to 1 % target {percent / 1.0:.2f})")
    finally:
        t.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
