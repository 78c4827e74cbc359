"""zvdanswer as a process against the simulated modem, both on a clock
file: the rings come when the test moves the clock on, so that a call
costs no real seconds of waiting for them."""

import json
import os
import resource
import signal
import subprocess
import time
import unittest

import varkeltest
from modemdata import voice_data, zvd

CLOSING = ["ATH+VSL=0", "AT+FCLASS=0", "AT&F"]



class Zvdanswer(varkeltest.TempDirCase):

    def setUp(self):
        super().setUp()
        self.zvdanswer = varkeltest.program("zvdanswer")
        self.clock = varkeltest.ProgramClock(os.path.join(self.home, "clock"))
        self.addCleanup(self.clock.close)
        self.env["VARKEL_TEST_CLOCK"] = self.clock.path
        self.env["TZ"] = "UTC"
        self.folder = self.path("messages")
        os.mkdir(self.folder)
        self.greeting = voice_data(3000, 1)
        with open(os.path.join(self.folder, "GREETING.ZVD"), "wb") as f:
            f.write(zvd(2, self.greeting))

    def modem(self, options, link=None, record="modem"):
        sim = varkeltest.SimModem(self.path(record), [*(["--link", link] if link else []), "--clock", self.clock.path,
                                                       *options])
        self.addCleanup(sim.close)
        return sim

    def call(self, message=b"", options=()):
        """Options of one call that leaves a message."""
        self.write("said.bin", message)
        # It rings long after the start: never into the probe.
        return ["--call", "600000:0", "--message", self.path("said.bin"), *options]

    def start(self, args):
        proc = subprocess.Popen([self.zvdanswer, "--folder", self.folder, *args], cwd=self.dir, env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def ring_until(self, sim, what, proc=None, timeout=30):
        """Moves the clock on a second at a time (less than any bound of
        the dialogue) until the modem's record of its calls says `what`."""
        deadline = time.monotonic() + timeout
        # The rings begin once zvdanswer waits for them: not into the probe.
        while "ATS39.6=1" not in sim.commands() and not sim.calls():
            if time.monotonic() > deadline or (proc is not None and proc.poll() is not None):
                raise AssertionError(f"no set-up; commands {sim.commands()}")
            if proc is not None and b"trying again" in self.stderr_so_far(proc):
                self.clock.advance(1)
            time.sleep(0.05)
        self.clock.advance(594)  # up to the first ring
        while not any(what in c for c in sim.calls()):
            if time.monotonic() > deadline:
                raise AssertionError(f"no call {what!r}; calls {sim.calls()}, commands {sim.commands()}")
            if proc is not None and proc.poll() is not None:
                # It may have ended with the call, after the look above.
                if any(what in c for c in sim.calls()):
                    break
                raise AssertionError(f"zvdanswer ended: {self.stderr_so_far(proc).decode()}")
            self.clock.advance(1)
            time.sleep(0.05)

    def index(self):
        with open(os.path.join(self.folder, "messages.jsonl"), "rb") as f:
            return [json.loads(line) for line in f.read().splitlines()]

    def messages(self):
        return sorted(n for n in os.listdir(self.folder) if n.startswith("MSG-"))

    def test_one_call_answered_greeted_recorded_indexed_and_told(self):
        said = voice_data(4800, 2)
        nasty = '"$(touch pwned)"; `touch pwned2` \\ \'x\''
        sim = self.modem(self.call(said, ["--message-event", "4800:q", "--caller", "NMBR = " + nasty]))
        hook = "printf '%s\\n' \"$1\" \"$VARKEL_CALLER\" \"$VARKEL_SECONDS\" > hook.txt"
        proc = self.start(["--port", sim.device, "--once", "--on-message", hook])
        self.ring_until(sim, "answered after 4 rings", proc)
        proc.wait(timeout=60)
        err = self.stderr_so_far(proc)
        self.assertEqual(proc.returncode, 0, err)

        varkeltest.wait_until(lambda: sim.commands()[-3:] == CLOSING, what="the hang-up")
        commands = sim.commands()
        answer = commands.index("AT+VLS=2")
        self.assertEqual(commands[:answer][-4:], ["AT E0", "AT+FCLASS=8", "ATS39.6=1", "AT+VSD=15,70"])
        self.assertEqual(commands[answer:], ["AT+VLS=2", "AT+VSM=3", "AT+VTX", "AT+VTS=[933,0,10]", "AT+VSM=2",
                                             "AT+VSD=15,70", "AT+VRX", *CLOSING])
        self.assertEqual(sim.voice(), self.greeting)
        [name] = self.messages()
        self.assertRegex(name, r"^MSG-\d{8}-\d{6}\.ZVD$")
        with open(os.path.join(self.folder, name), "rb") as f:
            self.assertEqual(f.read(), zvd(1, said))
        [entry] = self.index()
        self.assertEqual({k: v for k, v in entry.items() if k != "time"},
                         {"file": name, "seconds": 2.0, "compression": "2-Bit-ADPCM", "caller": nasty,
                          "ended_by": "quiet", "heard": False})
        self.assertRegex(entry["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00$")
        path = os.path.join(self.folder, name)
        with open(self.path("hook.txt"), "rb") as f:
            self.assertEqual(f.read().decode(), f"{path}\n{nasty}\n2.0\n")
        self.assertFalse(os.path.exists(self.path("pwned")) or os.path.exists(self.path("pwned2")),
                         "the caller's text is never run")
        log = err.decode()
        self.assertIn(f"message {name} kept: 2.0 s, ended by quiet\n", log)
        self.assertIn(f"on-message for {name} ended with exit status 0\n", log)
        self.assertNotRegex(log, r"^\d{4}-", "no time stamps off a terminal")
        self.assertEqual(os.listdir(self.locks), [], "the lock is gone")

    def test_once_ends_with_what_became_of_the_call(self):
        cases = (
            ("the caller hangs up during the greeting", ["--play-tone", "0:100:b"], 6),
            ("a fax calls", ["--play-tone", "0:100:c"], 6),
            ("a message too short", ["--message-event", "1200:b"], 6),
        )
        for n, (name, options, code) in enumerate(cases):
            with self.subTest(name):
                sim = self.modem(self.call(voice_data(1200, 3), options), record=f"modem{n}")
                proc = self.start(["--port", sim.device, "--once"])
                self.ring_until(sim, "answered", proc)
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, code, self.stderr_so_far(proc))
                self._err = b""
                self.assertEqual(self.messages(), [])
                varkeltest.wait_until(lambda: sim.commands()[-3:] == CLOSING, what="the hang-up")
                sim.close()
        r = varkeltest.run([self.zvdanswer, "--port", self.path("no-modem"), "--once"], env=self.env)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn(b"no-modem: no such device", r.stderr)

    def test_the_lock_keeps_others_off_the_modem(self):
        sim = self.modem([])
        self.env["VARKEL_COM1"] = sim.device
        proc = self.start(["--port", "COM1", "--remote-code", "4711"])
        varkeltest.wait_until(lambda: "ATS39.6=1" in sim.commands(), what="the set-up")
        with open(f"/proc/{proc.pid}/cmdline", "rb") as f:
            self.assertNotIn(b"4711", f.read(), "the code is not left for others to read")
        r = varkeltest.run([varkeltest.program("zvdrec"), "--port", "COM1", self.path("X.ZVD")], env=self.env)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertEqual(r.stderr, b"zvdrec: the modem on COM1 is in use by zvdanswer (pid %d)\n" % proc.pid)
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(os.listdir(self.locks), [])

    def test_sigterm_during_a_message_keeps_it(self):
        said = voice_data(24000, 4)  # ten seconds; the stop comes before its end
        sim = self.modem(self.call(said))
        proc = self.start(["--port", sim.device])
        self.ring_until(sim, "answered", proc)
        varkeltest.wait_until(lambda: "AT+VRX" in sim.commands(), what="the message")
        for _ in range(4):  # four seconds of it, more than --min-seconds
            self.clock.advance(1)
            time.sleep(0.1)
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=30)
        err = self.stderr_so_far(proc)
        self.assertEqual(proc.returncode, 0, err)
        [name] = self.messages()
        with open(os.path.join(self.folder, name), "rb") as f:
            data = f.read()[16:]
        self.assertTrue(said.startswith(data) and len(data) > 0, "what came is kept")
        self.assertEqual(self.index()[0]["ended_by"], "stop")
        varkeltest.wait_until(lambda: sim.commands()[-3:] == CLOSING, what="the hang-up")
        self.assertTrue(err.decode().endswith("stopped\n"), err)
        self.assertEqual(os.listdir(self.locks), [])

    def test_a_full_disk_keeps_what_came(self):
        said = voice_data(60000, 6)
        sim = self.modem(self.call(said))

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

        proc = subprocess.Popen([self.zvdanswer, "--folder", self.folder, "--port", sim.device, "--once"],
                                cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=small_files)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.ring_until(sim, "answered", proc)
        varkeltest.wait_until(lambda: "AT+VRX" in sim.commands(), what="the message")
        while proc.poll() is None:  # the message comes as fast as the clock goes
            self.clock.advance(1)
            time.sleep(0.05)
        self.assertEqual(proc.returncode, 0, self.stderr_so_far(proc))
        [name] = self.messages()
        with open(os.path.join(self.folder, name), "rb") as f:
            got = f.read()
        self.assertLessEqual(len(got), 20000)
        self.assertGreater(len(got), 16)
        self.assertEqual(got, zvd(1, said[:len(got) - 16]), "the part that came, whole")
        self.assertEqual(self.index()[0]["ended_by"], "disk")
        self.assertIn(b"File too large", self.stderr_so_far(proc))

    def test_a_modem_that_goes_away_is_looked_for_again(self):
        link = self.path("ttyMODEM")
        first = self.modem([], link=link)
        proc = self.start(["--port", link])
        varkeltest.wait_until(lambda: "ATS39.6=1" in first.commands(), what="the set-up")
        first.close()  # the adapter is pulled
        varkeltest.wait_until(lambda: b"trying again in 10 s" in self.stderr_so_far(proc), what="the retry")
        self.assertIn(b"hung up", self.stderr_so_far(proc))
        second = self.modem(self.call(voice_data(4800, 5), ["--message-event", "4800:q"]), link=link,
                            record="modem-second")
        # The rings while it was away are not heard: the count is its own.
        self.ring_until(second, "rings, ended", proc, timeout=60)
        self.assertIn(b"trying again in 10 s", self.stderr_so_far(proc))
        varkeltest.wait_until(lambda: len(self.messages()) == 1, what="the message")
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=30)
        self.assertEqual(proc.returncode, 0, self.stderr_so_far(proc))

    def stderr_so_far(self, proc):
        """What the program has logged so far (read without waiting)."""
        os.set_blocking(proc.stderr.fileno(), False)
        chunk = proc.stderr.read() or b""
        self._err = getattr(self, "_err", b"") + chunk
        return self._err

    def test_usage(self):
        cases = (
            ["--rings", "0"], ["--rings", "x"], ["--bits", "4"], ["--remote-code", "123"],
            ["--remote-code", "12345678901234567"], ["--remote-code", "12a4"], ["--max-seconds", "0"],
            ["--remote-code-file", "bad-code"],
            ["--min-seconds", "30", "--max-seconds", "10"], ["--frobnicate"], ["--port"], ["FILE"],
        )
        self.write("bad-code", b"12\n")
        for args in cases:
            with self.subTest(args=args):
                r = varkeltest.run([self.zvdanswer, *args], cwd=self.dir, env=self.env)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"Try 'zvdanswer --help'", r.stderr)
        r = varkeltest.run([self.zvdanswer, "--help"], env=self.env)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"Usage: zvdanswer [--port COMn|DEVICE]"))


if __name__ == "__main__":
    unittest.main()
