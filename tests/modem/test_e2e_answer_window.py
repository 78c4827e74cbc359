"""Answer calls from the main program's Play menu, in tmux: the window's
states, a call answered and its message kept in the folder varkel runs in
and listed by the file dialog; and the port lock that keeps varkel off a
modem another program holds."""

import json
import os
import time
import unittest

import varkeltest
from modemdata import voice_data, zvd
from varkelapp import BANNER, MENU_BAR, VarkelCase, config_bytes

CLOSING = ["ATH+VSL=0", "AT+FCLASS=0", "AT&F"]



class AnswerCalls(VarkelCase):

    def start_with_modem(self, options):
        """varkel on COM1 with the simulated modem on the programs' clock,
        past its banner."""
        sim = varkeltest.SimModem(self.path("modem"), options + ["--clock", self.clock.path])
        self.addCleanup(sim.close)
        self.env["VARKEL_COM1"] = sim.device
        self.write_config(config_bytes(port=0, irq=1))
        t = self.launch()
        self.pass_timed(t, BANNER)
        t.wait_for(MENU_BAR)
        return sim, t

    def test_a_call_answered_from_the_menu(self):
        said = voice_data(7200, 1)
        self.write("said.bin", said)
        self.write("GREETING.ZVD", zvd(1, voice_data(2000, 2)))
        # The call rings long after the start, once the window waits for it.
        sim, t = self.start_with_modem([
            "--call", "600000:0", "--caller", "NMBR = 5551234", "--message", self.path("said.bin"),
            "--message-event", "7200:q"])
        self.clock.advance(590)

        t.keys("M-p")
        screen = t.wait_for("Answer calls")
        self.assertLess(screen.index("Record ZVD on ZyXEL"), screen.index("Answer calls"))
        t.keys("a")
        screen = t.wait_for("Waiting for a call...", timeout=30)
        self.assertIn(" Answer calls ", screen)
        self.assertIn("Escape", screen)
        deadline = time.monotonic() + 60
        while not any("ended" in c for c in sim.calls()):
            self.assertLess(time.monotonic(), deadline, f"no call; the modem got {sim.commands()}")
            self.clock.advance(1)
            time.sleep(0.05)
        t.wait_for("Last kept: MSG-", timeout=30)
        t.wait_for("Waiting for a call...", timeout=30)  # and the next call is awaited
        names = [n for n in os.listdir(self.dir) if n.startswith("MSG-")]
        self.assertEqual(len(names), 1)
        self.assertEqual(self.read(names[0]), zvd(1, said))
        with open(self.path("messages.jsonl")) as f:
            [entry] = [json.loads(line) for line in f]
        self.assertEqual((entry["file"], entry["caller"], entry["ended_by"]), (names[0], "5551234", "quiet"))

        t.keys("Escape")
        t.wait_gone("Answer calls", timeout=30)
        varkeltest.wait_until(lambda: sim.commands()[-3:] == CLOSING, what="back in data mode")
        t.keys("F1")  # ZVD to VOC: its file dialog lists the message as any ZVD file
        t.wait_for("*.ZVD", timeout=15)
        t.wait_for(names[0][:14], timeout=15)  # as far as its column shows
        t.keys("Escape")

    def test_the_clock_keeps_time_while_waiting_for_a_call(self):
        _, t = self.start_with_modem([])
        t.keys("M-p")
        t.wait_for("Answer calls")
        t.keys("a")
        seen = self.clocks_while(t, "Waiting for a call...")
        self.assertGreaterEqual(len(seen), 2, f"the clock stood at {seen}")
        t.keys("Escape")
        t.wait_gone("Answer calls", timeout=30)

    def test_a_modem_another_program_holds_is_named(self):
        sim = varkeltest.SimModem(self.path("modem"), [])
        self.addCleanup(sim.close)
        self.env["VARKEL_COM1"] = sim.device
        pid = self.hold_port(sim.device)
        self.write_config(config_bytes(port=0, irq=1))
        t = self.launch()
        self.pass_timed(t, BANNER)
        t.wait_for(f"the modem on COM1 is in use by zvdanswer (pid {pid})", timeout=30)
        self.assertEqual(sim.commands(), [], "no probe")
        t.keys("Enter")
        t.wait_for("Retry initialisation", timeout=15)


if __name__ == "__main__":
    unittest.main()
