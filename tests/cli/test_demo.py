"""The demo folder the build makes for `make run`: a spoken greeting as the
suite's voice files, each one valid, and kept as the user left it when the
build runs again."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import varkeltest

SOURCE = os.environ.get("VARKEL_SOURCE", "")
BUILD = os.environ.get("VARKEL_BUILD", "")
DEMO = os.path.join(BUILD, "demo")

EXPECTED = {
    "GREET2.ZVD": {"kind": "zvd", "Compression": 1},
    "GREET3.ZVD": {"kind": "zvd", "Compression": 2},
    "GREETCLP.ZVD": {"kind": "zvd", "Compression": 0},
    "GREETING.VOC": {"kind": "voc", "Pack": 0, "SampleRate": 1e6 / (256 - 152)},
    "GREETING.WAV": {"kind": "wav", "ByteRate": 11025},
}


class DemoFolder(varkeltest.TempDirCase):
    def setUp(self):
        super().setUp()
        if not os.path.isdir(os.path.join(BUILD, "greeting")):
            self.skipTest("the build made no demo files (espeak-ng missing)")

    def test_every_file_is_a_valid_voice_file_of_its_kind(self):
        zvdconv = varkeltest.program("zvdconv")
        names = sorted(EXPECTED)
        r = varkeltest.run([zvdconv, "--info", *names], cwd=DEMO)
        self.assertEqual(r.returncode, 0, r.stderr)
        infos = [json.loads(line) for line in r.stdout.decode().splitlines()]
        self.assertEqual([i["file"] for i in infos], names)
        for info in infos:
            with self.subTest(info["file"]):
                self.assertIs(info.get("valid", True), True)
                for key, value in EXPECTED[info["file"]].items():
                    self.assertEqual(info[key], value)
                seconds = info.get("Seconds", info.get("Duration", 0) / 100)
                self.assertGreater(seconds, 2, "a greeting, not a few samples")
        # Each ZVD decodes, and sox reads what the suite wrote for other programs.
        for name in names:
            with self.subTest(decode=name):
                if name.endswith(".ZVD"):
                    r = varkeltest.run([zvdconv, os.path.join(DEMO, name), self.path(name + ".voc")])
                    self.assertEqual(r.returncode, 0, r.stderr)
                else:
                    path = os.path.join(DEMO, name)
                    rate = subprocess.run(["sox", "--i", "-r", path], stdout=subprocess.PIPE,
                                          timeout=30).stdout
                    r = subprocess.run(["sox", path, "-t", "raw", "-b", "8", "-c", "1", "-"],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertGreater(len(r.stdout) / float(rate), 2)

    def test_a_rebuild_keeps_what_the_user_saved(self):
        stage, demo = self.path("stage"), self.path("demo")
        os.mkdir(stage)
        for name in EXPECTED:
            self.write(os.path.join("stage", name), b"made by the build")
        os.mkdir(demo)
        self.write("demo/GREET2.ZVD", b"changed by the user")
        self.write("demo/MINE.ZVD", b"saved by the user")
        add = os.path.join(SOURCE, "greeting", "add-missing.sh")
        r = varkeltest.run(["bash", add, stage, demo, *EXPECTED])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(demo)), sorted([*EXPECTED, "MINE.ZVD"]))
        self.assertEqual(self.read("demo/GREET2.ZVD"), b"changed by the user")
        self.assertEqual(self.read("demo/MINE.ZVD"), b"saved by the user")
        self.assertEqual(self.read("demo/GREET3.ZVD"), b"made by the build")


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=1)
