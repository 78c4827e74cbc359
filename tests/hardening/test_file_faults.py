"""Faults of the file system under every program that writes: a disk that
fills, a folder without write permission, a source that is missing, a
directory, a FIFO or a device. Each must fail with a clear message and a
failure status, remove its partial output and leave the source alone."""

import os
import resource
import signal
import subprocess
import unittest

import varkeltest
from writers import WRITERS

NOBODY = 65534


def _small_disk(limit):
    def limit_file_size():
        # A write past the limit then fails with EFBIG instead of a signal.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limit_file_size


class FileFaults(varkeltest.TempDirCase):
    sources = {}

    def source(self, w):
        """A valid source for w, written as src<ext>; made once per kind."""
        key = (w.program, w.src_ext, w.make_source)
        if key not in FileFaults.sources:
            FileFaults.sources[key] = w.make_source(self.dir)
        data = FileFaults.sources[key]
        self.write("src" + w.src_ext, data)
        return data

    def run_writer(self, w, src, dst, cwd=None, **kw):
        argv, stdin = w.command(src, dst)
        return subprocess.run(argv, input=stdin, cwd=cwd or self.dir, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, **kw)

    def expect_failure(self, w, r, reasons, folder=None, before=()):
        said = (r.stdout + r.stderr).decode(errors="replace").lower()
        reasons = reasons + ["fail to open"]  # wavmaker's words for any source or target it cannot open
        self.assertNotEqual(r.returncode, w.ok, said)
        self.assertTrue(any(reason in said for reason in reasons),
                        f"no reason among {reasons} in:\n{said}")
        folder = folder or self.dir
        left = sorted(set(os.listdir(folder)) - set(before))
        for name in left:  # so that one fault does not hide the next
            os.remove(os.path.join(folder, name))
        self.assertEqual(left, [], "partial output left behind")

    def test_disk_that_fills(self):
        for w in WRITERS:
            with self.subTest(w.name):
                data = self.source(w)
                before = os.listdir(self.dir)
                r = self.run_writer(w, "src" + w.src_ext, "dst" + w.dst_ext, preexec_fn=_small_disk(1024))
                self.expect_failure(w, r, ["disk full", "file too large", "no space"], before=before)
                self.assertEqual(self.read("src" + w.src_ext), data)
                # With room the same conversion succeeds: the fault was the disk.
                r = self.run_writer(w, "src" + w.src_ext, "dst" + w.dst_ext)
                self.assertEqual(r.returncode, w.ok, r)
                for name in set(os.listdir(self.dir)) - set(before):
                    os.remove(self.path(name))

    def test_folder_without_write_permission(self):
        os.chmod(self.dir, 0o755)
        out = self.path("locked")
        os.mkdir(out, 0o755)  # root's; the program runs as nobody
        for w in WRITERS:
            with self.subTest(w.name):
                data = self.source(w)
                os.chmod(self.path("src" + w.src_ext), 0o644)
                argv, stdin = w.command("src" + w.src_ext, os.path.join("locked", "dst" + w.dst_ext))
                r = subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + argv,
                                   input=stdin, cwd=self.dir, env=dict(self.env, HOME="/"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.expect_failure(w, r, ["permission denied"], folder=out, before=[])
                self.assertEqual(self.read("src" + w.src_ext), data)

    def test_sources_that_are_no_files(self):
        os.mkdir(self.path("folder.voc"))
        os.mkdir(self.path("folder.zvd"))
        os.mkdir(self.path("folder.wav"))
        for ext in (".voc", ".zvd", ".wav"):
            os.mkfifo(self.path("pipe" + ext))
            os.symlink("/dev/zero", self.path("zero" + ext))
        before = os.listdir(self.dir)
        cases = [
            ("missing", "gone", ["not found", "no such file"]),
            ("a directory", "folder", ["is a directory", "not found", "not a regular file"]),
            # Without a writer a FIFO would block the open for good.
            ("a FIFO", "pipe", ["not a regular file", "not found"]),
            # An endless device would keep a converter busy until the disk is full.
            ("a device", "zero", ["not a regular file", "not found"]),
        ]
        for w in WRITERS:
            for what, stem, reasons in cases:
                with self.subTest(w.name, source=what):
                    r = self.run_writer(w, stem + w.src_ext, "dst" + w.dst_ext)
                    self.expect_failure(w, r, reasons, before=before)


if __name__ == "__main__":
    unittest.main()
