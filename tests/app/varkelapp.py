"""Starting the main program in tmux for the end-to-end tests."""

import os
import shutil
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

    def launch(self, binary=None, width=80, height=25):
        argv = [binary or self.binary]
        self.tmux = varkeltest.Tmux(argv, cwd=self.dir, env=self.env,
                                    width=width, height=height)
        return self.tmux

    def start(self, **kwargs):
        """Starts with an existing configuration and waits for the desktop:
        the banner and, without a modem, the disabled-playing window."""
        if not os.path.exists(self.cfg_path):
            self.write_config()
        t = self.launch(**kwargs)
        t.wait_for(BANNER, timeout=15)
        t.wait_for(DISABLED, timeout=15)
        t.wait_gone(DISABLED, timeout=15)
        t.wait_for(MENU_BAR)
        return t

    def private_binary(self):
        """A copy of varkel in a folder of its own: no data folder and no
        helpers beside it."""
        bindir = self.path("private", "bin")
        os.makedirs(bindir)
        copy = os.path.join(bindir, "varkel")
        shutil.copy2(self.binary, copy)
        return copy
