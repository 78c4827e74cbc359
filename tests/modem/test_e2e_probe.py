"""The modem probe of the main program against the simulated modem, in tmux."""

import os
import unittest

import varkeltest
from varkelapp import BANNER, DISABLED, MENU_BAR, VarkelCase, config_bytes

PROBE = ["AT&F", "ATE0", "ATI", "ATI1", "AT+FCLASS=?"]
RETRY = "ZyXEL Modem not found"


class Probe(VarkelCase):

    def modem(self, *options):
        sim = varkeltest.SimModem(self.path("modem"), options)
        self.addCleanup(sim.close)
        self.env["VARKEL_COM1"] = sim.device
        return sim

    def start_on_com1(self):
        self.write_config(config_bytes(port=0, irq=1))
        t = self.launch()
        self.pass_timed(t, BANNER)
        return t

    def credits(self, t):
        t.keys("M-a")
        t.wait_for("Credits")
        t.keys("c")
        s = t.wait_for("ZyXEL Corporation")
        t.keys("Enter")
        t.wait_gone("ZyXEL Corporation")
        return s

    def test_voice_modem_is_found_and_named_in_the_credits(self):
        sim = self.modem()
        t = self.start_on_com1()
        s = t.wait_for(MENU_BAR)
        self.assertNotIn(RETRY, s)
        self.assertNotIn(DISABLED, s)
        sim.wait_for_commands(PROBE)
        self.assertIn("Firmware V 6.15", self.credits(t))

        # The setup probes again, whether it ends with OK or Cancel.
        t.keys("F9")
        t.wait_for("Varkel Setup")
        t.keys("Escape")
        sim.wait_for_commands(PROBE * 2)
        t.wait_gone("Re-Initializing...", timeout=10)
        self.assertNotIn(RETRY, t.screen())

    def test_modem_echoing_at_first_is_found_at_once(self):
        sim = self.modem("--echo")
        t = self.start_on_com1()
        s = t.wait_for(MENU_BAR)
        self.assertNotIn(RETRY, s)
        self.assertNotIn(DISABLED, s)
        sim.wait_for_commands(PROBE)

    def test_other_models_are_found_without_voice(self):
        for options, ident1 in ((["--ident", "2864"], None),
                                (["--classes", "0,1,2"], "Firmware V 6.15")):
            with self.subTest(options=options):
                sim = self.modem(*options)
                t = self.start_on_com1()
                s = t.wait_for(MENU_BAR)
                self.assertNotIn(RETRY, s)
                self.assertNotIn(DISABLED, s)
                credits = self.credits(t)
                if ident1:
                    self.assertIn(ident1, credits)
                else:
                    self.assertNotIn("Firmware", credits)
                self.assertIn("ATI", sim.commands())
                self.tmux.close()
                self.tmux = None
                sim.close()

    def test_silent_modem_leads_to_the_retry_prompt(self):
        sim = self.modem("--silent")
        t = self.start_on_com1()
        t.wait_for(RETRY, timeout=15)
        t.keys("Escape")  # No
        t.wait_for(DISABLED, timeout=10)
        sim.wait_for_commands(["AT&F", "ATE0"])
        self.assertEqual(sim.received()[:2], b"\x10\x03")

    def test_missing_device_is_named(self):
        self.env["VARKEL_COM1"] = self.path("no-such-tty")
        t = self.start_on_com1()
        t.wait_for(RETRY, timeout=15)
        t.keys("Enter")  # Yes: the retry names what is wrong
        t.wait_for("no such device", timeout=10)
        t.keys("Enter")
        t.wait_for(RETRY, timeout=10)
        t.keys("Escape")
        t.wait_for(DISABLED, timeout=10)

    def test_port_none_sends_nothing(self):
        sim = self.modem()
        t = self.start()
        self.assertEqual(sim.received(), b"")
        self.assertNotIn(RETRY, t.screen())


if __name__ == "__main__":
    unittest.main()
