"""How every program of the suite writes its result: a file-size limit, an
ending signal, a target the user may not write, a target that is a link to
nothing yet and the longest name all leave the earlier target as it was and
no working file behind."""

import os
import resource
import shutil
import signal
import struct
import subprocess
import time
import unittest

import varkeltest
from voicefiles import noise, tone, wav, zvd
from writers import WRITERS

NOBODY = 65534
WRITE_FAILED = 4  # the exit status of a write failure, in every program
EARLIER = b"the user's earlier file"


def _limit_file_size(limit):
    def apply():
        # No SIG_IGN here: ignoring SIGXFSZ is the program's own business.
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def _long_voc(samples):
    """One sound block and as many continuation blocks as the length needs."""
    head = b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x10A, 0x1129)
    chunk = 0xFFFF00
    first = samples[:chunk]
    out = [head, bytes([1]) + struct.pack("<I", len(first) + 2)[:3] + bytes([152, 0]), first]
    for at in range(chunk, len(samples), chunk):
        part = samples[at:at + chunk]
        out += [bytes([2]) + struct.pack("<I", len(part))[:3], part]
    return b"".join(out) + b"\0"


def _long_source(w, small):
    """A source of w that takes the program long enough to be caught at work."""
    if w.src_ext == ".voc":
        n = 2 << 20 if "celp" in w.name or w.program == "celpin" else 40 << 20
        return _long_voc(tone(9615, freq=310, rate=9615) * (n // 9615))
    if w.src_ext == ".wav":
        return wav(tone(11025, freq=310, rate=11025) * 4000)
    if w.program == "celpout":
        frames = small[16:len(small) - (len(small) - 16) % 24]
        return small[:16] + frames * ((2 << 20) // max(1, len(frames)))
    # A megabyte of noise over and over: as long to convert, far quicker to make.
    return zvd(1, noise(1 << 20) * 20)


class OutputPolicy(varkeltest.TempDirCase):
    sources = {}

    def source(self, w, long=False):
        """Empties the folder, then writes a source for w as src<ext>."""
        for name in os.listdir(self.dir):
            if name != ".home":
                path = self.path(name)
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path)
                else:
                    os.remove(path)
        key = (w.program, w.src_ext, w.make_source, long)
        if key not in OutputPolicy.sources:
            small = w.make_source(self.dir)
            OutputPolicy.sources[key] = _long_source(w, small) if long else small
        self.write("src" + w.src_ext, OutputPolicy.sources[key])

    def start(self, w, dst, **kw):
        argv, stdin = w.command("src" + w.src_ext, dst, overwrite=True)
        return argv, stdin, dict(cwd=self.dir, env=self.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, **kw)

    def run_writer(self, w, dst, **kw):
        argv, stdin, options = self.start(w, dst, **kw)
        return subprocess.run(argv, input=stdin, timeout=120, **options)

    def assertOnly(self, names, folder=None):
        """The folder holds these names and nothing else: no working file."""
        left = sorted(set(os.listdir(folder or self.dir)) - {".home"})
        self.assertEqual(left, sorted(names))

    def test_a_file_size_limit_is_a_write_failure(self):
        for w in WRITERS:
            with self.subTest(w.name):
                self.source(w)
                dst = "dst" + w.dst_ext
                self.write(dst, EARLIER)
                r = self.run_writer(w, dst, preexec_fn=_limit_file_size(1024))
                said = (r.stdout + r.stderr).decode(errors="replace")
                self.assertEqual(r.returncode, WRITE_FAILED, said)
                self.assertIn("file too large", said.lower())
                self.assertEqual(self.read(dst), EARLIER)
                self.assertOnly(["src" + w.src_ext, dst])

    def test_an_ending_signal_leaves_the_earlier_target(self):
        signals = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
        for i, w in enumerate(WRITERS):
            sig = signals[i % len(signals)]
            with self.subTest(w.name, signal=sig.name):
                self.source(w, long=True)
                dst = "dst" + w.dst_ext
                self.write(dst, EARLIER)
                argv, stdin, options = self.start(w, dst, stdin=subprocess.PIPE)
                p = subprocess.Popen(argv, **options)
                self.addCleanup(p.kill)
                p.stdin.write(stdin)
                p.stdin.close()
                p.stdin = None

                def working():
                    # Named beside the target, or without a name at all.
                    return ([n for n in os.listdir(self.dir) if n.startswith("." + dst)]
                            or self.unnamed_working_files(p.pid))

                deadline = time.monotonic() + 60
                while not working() and p.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.001)
                p.send_signal(sig)
                out, err = p.communicate(timeout=60)
                if p.returncode == w.ok:
                    self.skipTest(f"{w.name} ended before the signal came")
                self.assertEqual(p.returncode, -sig, (out + err)[-500:])
                self.assertEqual(self.read(dst), EARLIER)
                self.assertOnly(["src" + w.src_ext, dst])

    def test_a_target_the_user_may_not_write_is_kept(self):
        os.chmod(self.dir, 0o777)  # the folder would let the result in
        for w in WRITERS:
            with self.subTest(w.name):
                self.source(w)
                os.chmod(self.path("src" + w.src_ext), 0o644)
                dst = "dst" + w.dst_ext
                self.write(dst, EARLIER)
                os.chmod(self.path(dst), 0o644)  # root's
                argv, stdin = w.command("src" + w.src_ext, dst, overwrite=True)
                r = subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + argv,
                                   input=stdin, cwd=self.dir, env=dict(self.env, HOME="/"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                said = (r.stdout + r.stderr).decode(errors="replace")
                self.assertNotEqual(r.returncode, w.ok, said)
                self.assertIn("Permission denied", said)
                self.assertEqual(self.read(dst), EARLIER)
                self.assertOnly(["src" + w.src_ext, dst])

    def test_a_replaced_target_keeps_its_permission_bits(self):
        for w in WRITERS:
            with self.subTest(w.name):
                self.source(w)
                dst = "dst" + w.dst_ext
                self.write(dst, EARLIER)
                os.chmod(self.path(dst), 0o640)
                r = self.run_writer(w, dst)
                self.assertEqual(r.returncode, w.ok, r)
                self.assertNotEqual(self.read(dst), EARLIER)
                self.assertEqual(os.stat(self.path(dst)).st_mode & 0o7777, 0o640)
                self.assertOnly(["src" + w.src_ext, dst])

    def test_a_link_to_no_file_yet_is_a_regular_target(self):
        for w in WRITERS:
            with self.subTest(w.name):
                self.source(w)
                os.mkdir(self.path("store"))
                dst = "dst" + w.dst_ext
                os.symlink(os.path.join("store", "real" + w.dst_ext), self.path(dst))
                r = self.run_writer(w, dst, preexec_fn=_limit_file_size(1024))
                self.assertEqual(r.returncode, WRITE_FAILED, r)
                self.assertOnly([], self.path("store"))
                r = self.run_writer(w, dst)
                self.assertEqual(r.returncode, w.ok, r)
                self.assertTrue(os.path.islink(self.path(dst)))
                self.assertGreater(len(self.read(os.path.join("store", "real" + w.dst_ext))), 0)
                self.assertOnly(["real" + w.dst_ext], self.path("store"))
                self.assertOnly(["src" + w.src_ext, dst, "store"])

    def test_the_longest_name_still_converts(self):
        limit = os.pathconf(self.dir, "PC_NAME_MAX")
        for w in WRITERS:
            with self.subTest(w.name):
                self.source(w)
                dst = "d" * (limit - len(w.dst_ext)) + w.dst_ext
                r = self.run_writer(w, dst)
                self.assertEqual(r.returncode, w.ok, r)
                made = [n for n in os.listdir(self.dir) if n.upper() == dst.upper()]  # some upper-case it
                self.assertEqual(len(made), 1)
                self.assertOnly(["src" + w.src_ext] + made)


if __name__ == "__main__":
    unittest.main()
