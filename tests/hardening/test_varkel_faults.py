"""Faults of the file system under the main program's conversion jobs: a
disk that fills, a folder it may not write, sources that are no files. Each
job reports the fault in a box, leaves no working file, keeps the source,
and the program goes on: the next conversion still works."""

import os
import sys
import unittest

from commandcase import CommandCase, voc_bytes

NOBODY = 65534

# Ignores SIGXFSZ (so a write past the limit fails with EFBIG), sets the
# file-size limit and becomes the program.
SMALL_DISK = ("import os, resource, signal, sys\n"
              "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
              "n = int(sys.argv[1])\n"
              "resource.setrlimit(resource.RLIMIT_FSIZE, (n, n))\n"
              "os.execv(sys.argv[2], sys.argv[2:])\n")


class VarkelFaults(CommandCase):
    def new_files(self, before):
        return sorted(set(os.listdir(self.dir)) - set(before))

    def still_converts(self, t):
        """The program is alive and a good conversion works after the fault."""
        self.choose(t, "F2", "VOC-File", "ok.voc")
        self.save(t, "ZVD")
        self.assertEqual(self.read("OK.ZVD"), self.convert("ok.voc", "ok.zvd"))
        os.remove(self.path("OK.ZVD"))

    def test_disk_that_fills_during_the_job(self):
        # 400 000 samples make about 100 KB of ZVD; the limit allows 20 KB.
        self.write("big.voc", voc_bytes(400_000))
        self.write_config()
        before = os.listdir(self.dir)
        t = self.start(prefix=(sys.executable, "-c", SMALL_DISK, "20000"))
        self.choose(t, "F2", "VOC-File", "big.voc")
        self.error_box(t, "NONAME.ZVD", "File too large", timeout=60)
        t.wait_for("About")
        self.assertEqual(self.new_files(before), [])
        self.assertEqual(self.read("big.voc"), voc_bytes(400_000))
        self.write("ok.voc", voc_bytes(3000))
        self.still_converts(t)

    def test_folder_without_write_permission(self):
        self.write("talk.voc", voc_bytes(30000))
        self.write_config()
        for p in (self.dir, self.home):
            os.chmod(p, 0o755)
        os.chmod(self.path("talk.voc"), 0o644)
        before = os.listdir(self.dir)
        # The configuration stays readable; the folder is root's.
        for root, dirs, files in os.walk(self.home):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
            for f in files:
                os.chmod(os.path.join(root, f), 0o644)
        t = self.start(prefix=("setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"))
        self.choose(t, "F2", "VOC-File", "talk.voc")
        self.error_box(t, "NONAME.ZVD", "Permission denied", timeout=30)
        s = t.wait_for("About")
        self.assertNotIn("Save ZVD-File as", s)
        self.assertEqual(self.new_files(before), [])

    def test_sources_that_are_no_files(self):
        # (A folder given as the name is entered by the file dialog.)
        os.mkfifo(self.path("pipe.voc"))
        os.symlink("/dev/zero", self.path("zero.zvd"))
        self.write("ok.voc", voc_bytes(3000))
        t = self.start()
        before = os.listdir(self.dir)
        cases = [
            ("F2", "VOC-File", "pipe.voc", "not a regular file"),
            ("F1", "ZVD-File", "zero.zvd", "not a regular file"),
        ]
        for key, title, source, reason in cases:
            with self.subTest(source=source):
                self.choose(t, key, title, source)
                s = t.wait_for("Error", timeout=30)
                self.assertIn(reason, s)
                t.keys("Enter")
                t.wait_for("About")
                self.assertEqual(self.new_files(before), [])
        self.still_converts(t)


if __name__ == "__main__":
    unittest.main()
