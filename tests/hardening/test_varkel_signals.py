"""The main program ended by a signal, idle or in the middle of a job: the
terminal comes back from the alternate screen with mouse reporting off and
the cursor shown, the program ends by that signal, and the job's working
file goes with it."""

import os
import signal
import unittest

import varkeltest
from commandcase import CommandCase, voc_bytes
from varkelapp import BANNER, DISABLED, MENU_BAR

# Long enough a conversion that the signal finds it under way.
JOB_SAMPLES = 50_000_000

MODES_GIVEN_BACK = {"alternate_on": "0", "mouse_any_flag": "0", "mouse_button_flag": "0",
                    "mouse_standard_flag": "0", "mouse_sgr_flag": "0", "cursor_flag": "1"}


def descendant_named(pid, name):
    """The first process called `name` below pid."""
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        children = [int(c) for c in f.read().split()]
    for child in children:
        with open(f"/proc/{child}/comm") as f:
            if f.read().strip() == name:
                return child
        found = descendant_named(child, name)
        if found:
            return found
    return None


def ended(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            return "zombie" in f.read()
    except (FileNotFoundError, ProcessLookupError):  # reaped, or being reaped
        return True


class EndSignals(CommandCase):
    def varkel_pid(self, t):
        pid = descendant_named(int(t.display("#{pane_pid}")), "varkel")
        self.assertIsNotNone(pid)
        return pid

    def working_files(self):
        return sorted(n for n in os.listdir(self.dir) if ".varkel-" in n)

    def end_by(self, t, pid, sig):
        before = t.modes()
        self.assertEqual(before["alternate_on"], "1")
        self.assertEqual(before["mouse_any_flag"], "1")
        os.kill(pid, sig)
        varkeltest.wait_until(lambda: ended(pid), timeout=10, what="varkel to end")
        modes = t.modes()
        self.assertEqual({k: modes[k] for k in MODES_GIVEN_BACK}, MODES_GIVEN_BACK)
        # The shell of the pane says how the program ended.
        t.wait_for(f"ended {128 + sig}")

    def start_shelled(self):
        """varkel under a shell that reports its exit status."""
        self.write_config()
        self.tmux = varkeltest.Tmux(["/bin/sh", "-c", f"{self.binary}; echo ended $?"],
                                    cwd=self.dir, env=self.env)
        t = self.tmux
        self.pass_timed(t, BANNER)
        self.pass_timed(t, DISABLED)
        t.wait_for(MENU_BAR)
        return t

    def test_idle(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                t = self.start_shelled()
                self.end_by(t, self.varkel_pid(t), sig)
                t.close()

    def test_during_a_job(self):
        self.write("big.voc", voc_bytes(JOB_SAMPLES))
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                t = self.start_shelled()
                pid = self.varkel_pid(t)
                self.choose(t, "F2", "VOC-File", "big.voc")
                varkeltest.wait_until(lambda: self.working_files(), timeout=30,
                                      what="the job's working file")
                self.end_by(t, pid, sig)
                left = self.working_files()
                for name in left:
                    os.remove(self.path(name))
                self.assertEqual(left, [])
                self.assertEqual(self.leftovers(), [])
                t.close()


if __name__ == "__main__":
    unittest.main()
