"""zvdrec as a process against the simulated modem, which sends at the
modem's rate on the programs' test clock (run fast): what the modem sent is
in the file, each way of ending gives its exit code, and what was received
stays when the modem hangs up or the disk fills; a recording of nothing
replaces nothing."""

import glob
import os
import random
import resource
import signal
import struct
import subprocess
import time
import unittest

import varkeltest
from modemdata import voice_data
from voicefiles import zvd_header

CLOSING = ["ATH+VSL=0", "AT+FCLASS=0", "AT&F"]


def config(port=0, fmt=0):
    return struct.pack("<8H", port, 1 if port < 4 else 4, fmt, 0, 0, 4, 33, 10)


class Zvdrec(varkeltest.TempDirCase):

    def setUp(self):
        super().setUp()
        self.zvdrec = varkeltest.program("zvdrec")
        for n in range(1, 5):
            self.env[f"VARKEL_COM{n}"] = self.path(f"no-com{n}")
        self.clock = varkeltest.ProgramClock(os.path.join(self.home, "clock"))
        self.addCleanup(self.clock.close)
        self.env["VARKEL_TEST_CLOCK"] = self.clock.path

    def modem(self, data=b"", options=()):
        """A simulated modem of its own, with a folder of its own for what it
        received: one that a test made before cannot answer for it."""
        self.modems = getattr(self, "modems", 0) + 1
        record = self.path("modem" if self.modems == 1 else f"modem{self.modems}")
        self.write("sent.bin", data)
        sim = varkeltest.SimModem(record, ["--record-data", self.path("sent.bin"),
                                           "--clock", self.clock.path, *options])
        self.addCleanup(sim.close)
        return sim

    def closed(self, sim):
        """The closing dialogue reached the modem (whose record of it is
        written a moment later)."""
        varkeltest.wait_until(lambda: sim.commands()[-3:] == CLOSING, timeout=10,
                              what=f"the closing dialogue; the modem got {sim.commands()}")

    def record(self, args, stdin=b"", timeout=60, **popen):
        with self.clock.running():
            return subprocess.run([self.zvdrec, *args], cwd=self.dir, env=self.env, input=stdin,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, **popen)

    def test_each_end_of_a_recording(self):
        data = voice_data(20000, 1)
        cases = (
            # options of the modem, of zvdrec, the data expected, the commands checked
            ("quiet ends it", ["--event", "20000:q"], [], data, "AT+VSD=15,70"),
            ("seconds in the data's own time", [], ["--seconds", "2", "--bits", "3"], data[:7200], "AT+VSM=3"),
            ("busy tone ends it though kept going", ["--event", "9000:b"], ["--keep-going"], None, "AT+VLS=2"),
            ("quiet does not when kept going", ["--event", "3000:q", "--end-etx"],
             ["--keep-going", "--silence", "0,0", "--device", "1"], data, "AT+VSD=0,0"),
            ("CELP", ["--event", "20000:s"], ["--bits", "celp", "--device", "8"], data, "AT+VSM=1"),
        )
        for name, sim_options, args, expected, command in cases:
            with self.subTest(name):
                sim = self.modem(data, sim_options)
                target = self.path("TAKE.ZVD")
                r = self.record(["--port", sim.device, *args, target])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr, b"", "quiet when not on a terminal")
                got = self.read("TAKE.ZVD")
                compression = {"3": 2, "celp": 0}.get(args[args.index("--bits") + 1] if "--bits" in args else "", 1)
                self.assertEqual(got[:16], zvd_header(compression))
                if expected is None:
                    self.assertGreaterEqual(len(got) - 16, 9000)
                    self.assertEqual(got[16:], data[:len(got) - 16])
                else:
                    self.assertEqual(got[16:], expected)
                self.closed(sim)
                self.assertIn(command, sim.commands())
                sim.close()

    def test_enter_ctrl_c_and_signals_end_it_and_keep_everything(self):
        data = voice_data(12000, 2)
        signals = {"ctrl-c": signal.SIGINT, "sigterm": signal.SIGTERM, "sighup": signal.SIGHUP}
        for how in ("enter", *signals):
            with self.subTest(how), self.clock.running():
                sim = self.modem(data)
                target = self.path(f"{how}.zvd")
                p = subprocess.Popen([self.zvdrec, "--port", sim.device, target], cwd=self.dir, env=self.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    # The data goes into the working file beside the target as it comes.
                    def arrived():
                        working = glob.glob(self.path(f".{how}.zvd.varkel-*"))
                        return working and os.path.getsize(working[0]) == 16 + len(data)
                    varkeltest.wait_until(arrived, timeout=30, what="the data in the working file")
                    if how == "enter":
                        p.stdin.write(b"\n")
                        p.stdin.flush()
                    else:
                        p.send_signal(signals[how])
                    out, err = p.communicate(timeout=30)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                self.assertEqual(p.returncode, 0, err)
                self.assertEqual(self.read(f"{how}.zvd"), zvd_header(1) + data)
                self.assertEqual(glob.glob(self.path(".*varkel-*")), [], "no working file left")
                self.closed(sim)
                sim.close()

    def test_hang_up_keeps_what_came_and_exits_5(self):
        data = voice_data(30000, 3)
        sim = self.modem(data, ["--record-hang-up-after", "8000"])
        r = self.record(["--port", sim.device, "HANG.ZVD"])
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertIn(b"the modem hung up during the recording", r.stderr)
        self.assertIn(b"what was received is kept in HANG.ZVD", r.stderr)
        got = self.read("HANG.ZVD")
        self.assertEqual(got[:16], zvd_header(1))
        self.assertLessEqual(len(got) - 16, 8000)
        self.assertGreater(len(got) - 16, 0)
        self.assertEqual(got[16:], data[:len(got) - 16])

    def test_port_and_compression_come_from_the_setup(self):
        data = voice_data(5000, 4)
        sim = self.modem(data, ["--event", "5000:q"])
        self.env["VARKEL_COM2"] = sim.device
        os.makedirs(os.path.join(self.home, ".config", "varkel"))
        with open(os.path.join(self.home, ".config", "varkel", "Varkel.Cfg"), "wb") as f:
            f.write(config(port=1, fmt=1))
        r = self.record(["SETUP.ZVD"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("SETUP.ZVD"), zvd_header(2) + data)
        self.closed(sim)
        self.assertIn("AT+VSM=3", sim.commands())

    def test_no_modem_and_no_port(self):
        cases = (
            (["--port", "COM3", "X.ZVD"], b"zvdrec: " + self.path("no-com3").encode() + b": no such device\n"),
            (["--port", self.path("plain-file"), "X.ZVD"], b": not a serial device\n"),
            (["X.ZVD"], b"no modem port in the setup"),
        )
        self.write("plain-file", b"")
        for args, message in cases:
            with self.subTest(args=args):
                r = self.record(args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(self.path("X.ZVD")))

    def test_file_that_cannot_be_written(self):
        sim = self.modem(voice_data(100, 5))
        r = self.record(["--port", sim.device, self.path("no", "such", "X.ZVD")])
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertIn(b"cannot be written: No such file or directory", r.stderr)
        self.assertEqual(sim.commands(), [], "the modem is not touched")

    def test_disk_full_during_the_recording_keeps_the_first_part(self):
        room = 20480
        disk = self.path("disk")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={room}", "tmpfs", disk],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE).returncode == 0
        if mounted:
            self.addCleanup(subprocess.run, ["umount", "-l", disk])

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (room, room))

        ways = [("a file-size limit", small_files, "FULL.ZVD", "File too large")]
        if mounted:
            ways.append(("a full small file system", None, os.path.join("disk", "FULL.ZVD"),
                         "No space left on device"))
        data = voice_data(30000, 6)
        for name, preexec, target, reason in ways:
            with self.subTest(name):
                sim = self.modem(data)
                r = self.record(["--port", sim.device, target], preexec_fn=preexec)
                self.assertEqual(r.returncode, 4, r.stderr)
                got = self.read(target)
                self.assertEqual(got[:16], zvd_header(1))
                kept = len(got) - 16
                self.assertLessEqual(len(got), room)
                self.assertGreater(kept, room - 16 - 4096, "everything up to the last whole write")
                self.assertEqual(got[16:], data[:kept])
                seconds = f"{kept / 2400:.1f}"
                self.assertEqual(r.stderr, f"zvdrec: {target} cannot be written: {reason}; the first {seconds} "
                                           f"seconds are kept in {target}\n".encode())
                folder = os.path.dirname(self.path(target))
                self.assertEqual([n for n in os.listdir(folder) if n.startswith(".") and n != ".home"], [],
                                 "no working file is left")
                self.closed(sim)
                sim.close()

    def test_a_port_another_program_holds(self):
        sim = self.modem(voice_data(100, 7))
        pid = self.hold_port(sim.device)
        self.env["VARKEL_COM2"] = sim.device
        r = self.record(["--port", "COM2", self.path("X.ZVD")])
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertEqual(r.stderr, b"zvdrec: the modem on COM2 is in use by zvdanswer (pid %d)\n" % pid)
        self.assertEqual(sim.commands(), [], "the modem is not touched")

    def test_nothing_received_replaces_nothing_and_exits_5(self):
        cases = (
            ("CONNECT and then nothing", [], b"nothing was recorded: the modem sent no data"),
            ("DLE ETX at once", ["--end-etx"], b"nothing was recorded: the modem ended the reception before any"),
            ("a busy tone first", ["--event", "0:b"], b"nothing was recorded: busy tone before any data came"),
        )
        for name, options, message in cases:
            with self.subTest(name):
                sim = self.modem(voice_data(2000, 7) if "--event" in options else b"", options)
                self.write("TAKE.ZVD", b"an earlier take")
                r = self.record(["--port", sim.device, "TAKE.ZVD"])
                self.assertEqual(r.returncode, 5, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(self.read("TAKE.ZVD"), b"an earlier take")
                self.assertEqual(glob.glob(self.path(".*varkel-*")), [], "no working file left")
                self.closed(sim)
                sim.close()

    def test_modem_that_ignores_the_stop_code(self):
        data = voice_data(2400 * 12, 8)
        sim = self.modem(data, ["--ignore-stop"])
        r = self.record(["--port", sim.device, "--seconds", "2", "TAKE.ZVD"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"zvdrec: the modem did not stop when asked\n")
        self.assertEqual(self.read("TAKE.ZVD"), zvd_header(1) + data[:4800], "nothing after the stop code")

    def test_the_kind_comes_from_the_extension(self):
        data = voice_data(3600, 9)
        for name, bits, compression in (("take.rmd", "2", 1), ("TAKE.RMD", "3", 2)):
            with self.subTest(name):
                sim = self.modem(data, ["--event", f"{len(data)}:q"])
                r = self.record(["--port", sim.device, "--bits", bits, name])
                self.assertEqual(r.returncode, 0, r.stderr)
                # The header zvdconv writes for the same data.
                self.write("same.zvd", zvd_header(compression) + data)
                c = varkeltest.run([varkeltest.program("zvdconv"), "same.zvd", "same.rmd"], cwd=self.dir,
                                   env=self.env)
                self.assertEqual(c.returncode, 0, c.stderr)
                self.assertEqual(self.read(name), self.read("same.rmd"))
                self.assertEqual(self.read(name)[:4], b"RMD1")
                self.closed(sim)
                sim.close()

        sim = self.modem(data)
        r = self.record(["--port", sim.device, "--bits", "celp", "TAKE.rmd"])
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"RMD has no CELP", r.stderr)
        self.assertEqual(sim.received(), b"", "the modem is not touched")
        self.assertFalse(os.path.exists(self.path("TAKE.rmd")))

        # Before the port: a missing device would give 2.
        for target in ("TAKE.wav", "TAKE", "take.zvd.bak"):
            with self.subTest(target):
                r = self.record(["--port", self.path("no-such-port"), target])
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"ends in .zvd or .rmd", r.stderr)
                self.assertFalse(os.path.exists(self.path(target)))

    def test_usage(self):
        cases = (
            [], ["--bits", "4", "X.ZVD"], ["--seconds", "0", "X.ZVD"], ["--seconds", "x", "X.ZVD"],
            ["--silence", "32,70", "X.ZVD"], ["--silence", "15", "X.ZVD"], ["--device", "0", "X.ZVD"],
            ["--port"], ["--frobnicate", "X.ZVD"], ["A.ZVD", "B.ZVD"], ["-"],
        )
        for args in cases:
            with self.subTest(args=args):
                r = self.record(args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"Try 'zvdrec --help'", r.stderr)
        r = self.record(["--help"])
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"Usage: zvdrec [--port COMn|DEVICE]"))
        r = self.record(["--version"])
        self.assertEqual((r.returncode, r.stdout), (0, b"zvdrec (Varkel) 2.50\n"))


if __name__ == "__main__":
    unittest.main()
