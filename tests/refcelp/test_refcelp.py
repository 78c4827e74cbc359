"""The real celpout and celpin, run as processes through their standard-input
dialogues on small files, against the plain model in celpmodel.py: every
output byte and every console byte.

Run one class alone with:  test_refcelp.py DecoderCase
"""

import math
import os
import random
import shutil
import struct
import subprocess
import unittest

import varkeltest as vt
import celpmodel as m

Subframe = m.Subframe

# --- file builders -------------------------------------------------------------


def block(kind, body, length=None):
    length = len(body) if length is None else length
    return bytes([kind]) + struct.pack("<I", length)[:3] + body


def sound(samples, tc=152, pack=0):
    return block(1, bytes([tc, pack]) + bytes(samples))


def more(samples):
    return block(2, bytes(samples))


def voc(*blocks, end=True):
    return m.VOC_HEADER + b"".join(blocks) + (b"\x00" if end else b"")


def zvd(*frames, tail=b""):
    return m.ZVD_HEADER + b"".join(frames) + tail


def random_frames(seed, count, marker=None):
    r = random.Random(seed)
    out = []
    for _ in range(count):
        f = bytearray(r.randrange(256) for _ in range(m.FRAME_BYTES))
        if marker is not None:
            f[0] = (f[0] & 0x3F) | (marker << 6)
        out.append(bytes(f))
    return out


def tame_frames(seed, count):
    """Frames like an encoder's: small coefficients, moderate gains."""
    r = random.Random(seed)
    out = []
    for _ in range(count):
        q = [r.randrange(-20, 21) for _ in range(m.ORDER)]
        sfs = [Subframe(r.randrange(2048), r.randrange(40), r.randrange(128),
                        r.randrange(10, 40)) for _ in range(4)]
        out.append(m.pack_frame(q, sfs))
    return out


# --- sample generators -----------------------------------------------------------


def silence(n):
    return [128] * n


def sine(n, freq=300.0, amp=90.0):
    return [int(round(128 + amp * math.sin(2 * math.pi * freq * i / 9600))) for i in range(n)]


def noise(n, seed=1):
    r = random.Random(seed)
    return [r.randrange(256) for _ in range(n)]


def near_silence(n, seed=2):
    """127 and 128 only: the quiet passages where many lags score alike."""
    r = random.Random(seed)
    return [127 + r.randrange(2) for _ in range(n)]


def full_scale(n):
    return [255 if (i // 5) % 2 else 0 for i in range(n)]


def frames_of(count):
    """The number of samples that gives exactly `count` frames."""
    return 481 + 192 * (count - 1)


# --- running the programs ------------------------------------------------------------


class ProgramCase(vt.TempDirCase):

    def celpout(self, data, name="in.zvd", out="out.voc"):
        self.write(name, data)
        p = vt.run([vt.program("celpout")], cwd=self.dir, stdin=f"{name}\n{out}\n".encode())
        return p, self.read(out)

    def celpin(self, data, name="in.voc", out="out.zvd"):
        self.write(name, data)
        p = vt.run([vt.program("celpin")], cwd=self.dir, stdin=f"{name}\n{out}\n".encode())
        return p, self.read(out)

    def assertDecodes(self, data, msg=""):
        p, got = self.celpout(data)
        self.assertEqual(p.returncode, 0, msg)
        self.assertEqual(p.stdout, m.celpout_console(data), msg)
        self.assertEqual(p.stderr, b"", msg)
        want = m.decode(data)
        if got != want:
            self.fail(f"{msg}: {decode_difference(got, want)}")

    def assertRefuses(self, data, msg=""):
        """Refused with the reason on standard error and exit code 3; an
        earlier output file is kept."""
        self.assertTrue(m.voc_refused(data), msg)
        self.write("out.zvd", b"earlier")
        p, got = self.celpin(data)
        self.assertEqual(p.returncode, 3, msg)
        self.assertIn(b"in.voc", p.stderr, msg)
        self.assertEqual(got, b"earlier", msg)

    def assertEncodes(self, data, msg=""):
        p, got = self.celpin(data)
        self.assertEqual(p.returncode, 0, msg)
        self.assertEqual(p.stdout, m.celpin_console(data), msg)
        self.assertEqual(p.stderr, b"", msg)
        enc = m.encode_samples(m.voc_samples(data))
        want = m.ZVD_HEADER + b"".join(enc.frames)
        if got != want:
            self.fail(f"{msg}: {encode_difference(got, want, enc)}")
        return got


def decode_difference(got, want):
    if len(got) != len(want):
        return f"length {len(got)}, model {len(want)}"
    i = next(i for i in range(len(got)) if got[i] != want[i])
    return (f"first difference at byte {i}: {got[i]} against the model's {want[i]};"
            f" {sum(a != b for a, b in zip(got, want))} bytes differ")


def encode_difference(got, want, enc):
    if got[:16] != want[:16]:
        return f"header {got[:16]!r}"
    if len(got) != len(want):
        return f"{(len(got) - 16) / 24} frames, model {len(enc.frames)}"
    for f in range(len(enc.frames)):
        a = got[16 + 24 * f:16 + 24 * (f + 1)]
        if a != enc.frames[f]:
            _, q, sfs = m.unpack_frame(a)
            wq, wsfs = enc.trace[f]
            return f"frame {f} differs: got {q} {sfs}, model {wq} {wsfs}"
    return "?"


# --- the decoder -------------------------------------------------------------------

ZERO_FRAME = bytes([0x40]) + bytes(23)


def chosen(q, *sfs):
    """A frame from its fields; one subframe stands for all four."""
    sfs = list(sfs) * (4 // len(sfs))
    return m.pack_frame(q, sfs)


LOUD = chosen([0] * 10, Subframe(2047, 63, 0, 63))


class DecoderCase(ProgramCase):

    def test_sizes_and_blocks(self):
        cases = [
            ("header only", zvd(), 27),
            ("one frame", zvd(*tame_frames(1, 1)), 26 + 6 + 28800 + 1),
            ("ends 10 bytes into a frame", zvd(*tame_frames(1, 1), tail=bytes(range(10))),
             26 + 6 + 28800 + 1),
            ("ends 23 bytes into a frame", zvd(*tame_frames(2, 3), tail=b"\x55" * 23),
             26 + 6 + 28800 + 1),
            ("150 frames fill one block", zvd(*tame_frames(3, 150)), 26 + 6 + 28800 + 1),
            ("151 frames open a second", zvd(*tame_frames(4, 151)),
             26 + 6 + 28800 + 4 + 28800 + 1),
        ]
        for name, data, size in cases:
            with self.subTest(name):
                self.assertEqual(len(m.decode(data)), size)
                self.assertDecodes(data, name)

    def test_partial_frame_is_dropped(self):
        frames = tame_frames(5, 4)
        _, whole = self.celpout(zvd(*frames))
        for cut in (1, 10, 23):
            with self.subTest(cut=cut):
                _, got = self.celpout(zvd(*frames, tail=tame_frames(6, 1)[0][:cut]))
                self.assertEqual(got, whole)

    def test_chosen_frames(self):
        plain = Subframe(2047, 40, 60, 30)
        cases = [
            ("all fields zero but the marker", [ZERO_FRAME] * 3),
            ("codebook index 2047 and 0", [chosen([0] * 10, plain),
                                           chosen([0] * 10, Subframe(0, 40, 60, 30))]),
            ("lag 147 and lag 20 over a built history",
             [chosen([5] * 10, Subframe(1234, 50, 60, 13)),
              chosen([5] * 10, Subframe(99, 20, 127, 60)),
              chosen([5] * 10, Subframe(1500, 20, 0, 60))]),
            ("coefficient fields of -1.0", [chosen([-64] * 10, plain)] * 3),
            ("coefficient fields of 63/64", [chosen([63] * 10, plain)] * 3),
            ("alternating extreme coefficients",
             [chosen([-64, 63] * 5, plain), chosen([63, -64] * 5, plain)] * 2),
            ("all four gains at their extremes",
             [chosen([0] * 10, Subframe(2047, 63, 10, 63), Subframe(0, 0, 100, 0))] * 3),
            ("frame markers 00, 10 and 11 are not checked",
             [m.pack_frame([3] * 10, [plain] * 4, marker=k) for k in (0, 2, 3)]),
            ("clipping at both ends", [chosen([-40, 30, 0, 0, 0, 0, 0, 0, 0, 0],
                                              Subframe(2047, 63, 30, 55))] * 6),
            ("every entry of both gain tables",
             [m.pack_frame([4, -3] * 5, [Subframe(100 * i % 2048, 63 - i, 3 * i % 128, i)
                                         for i in range(f, f + 4)]) for f in range(0, 64, 4)]),
            ("the four subframes each their own",
             [chosen([1, -2, 3, -4, 5, -6, 7, -8, 9, -10],
                     Subframe(1, 2, 3, 4), Subframe(2040, 30, 127, 50),
                     Subframe(1000, 63, 64, 20), Subframe(7, 10, 0, 13))] * 3),
        ]
        for name, frames in cases:
            with self.subTest(name):
                self.assertDecodes(zvd(*frames), name)
        clipped = m.decode_samples(zvd(*dict(cases)["clipping at both ends"]))
        self.assertTrue({0, 255} <= set(clipped), "the fixture reaches both limits")

    def test_zero_frame_fields(self):
        marker, q, sfs = m.unpack_frame(ZERO_FRAME)
        self.assertEqual((marker, q, sfs), (1, [0] * 10, [Subframe(0, 0, 0, 0)] * 4))
        self.assertEqual(m.unpack_frame(bytes([0x60]) + bytes(23))[1][0], -64)
        self.assertEqual(m.unpack_frame(bytes([0x5F, 0x80]) + bytes(22))[1][0], 63)

    def test_runaway_to_infinity_and_nan(self):
        # Pitch gain 1.99 at lag 20 doubles the excitation every subframe,
        # past the double range after 1024 of them; then 0 x inf gives NaN,
        # and the limiter meets it.
        data = zvd(*[LOUD] * 270)
        samples = m.decode_samples(data)
        self.assertIn(128, samples[-192:])
        self.assertDecodes(data, "runaway")

    def test_random_frames(self):
        cases = [
            ("any bits", random_frames(10, 12)),
            ("any bits, marker 01", random_frames(11, 12, marker=1)),
            ("encoder-like", tame_frames(12, 20)),
            ("any bits, then a partial frame", random_frames(13, 9) + [b"\x01\x02\x03"]),
        ]
        for name, frames in cases:
            with self.subTest(name):
                self.assertDecodes(zvd(*frames), name)

    def test_header_bytes_past_the_compression_are_echoed_not_checked(self):
        frames = tame_frames(20, 2)
        for head in (m.ZVD_HEADER,
                     b"ZyXEL\x02" + bytes(range(1, 5)) + b"\x00" + b"\xff\x1a\r\n ",):
            with self.subTest(head=head):
                data = head + b"".join(frames)
                self.assertDecodes(data, repr(head))
                self.assertEqual(self.celpout(data)[1], self.celpout(zvd(*frames))[1])

    def test_what_is_no_celp_zvd_is_refused(self):
        frames = b"".join(tame_frames(20, 2))
        for head in (b"", b"ZyX",
                     b"ZyXEL\x02" + bytes(4) + b"\x01" + bytes(5),
                     b"ZyXEL\x01" + bytes(10),
                     bytes(range(0, 256, 16)),
                     b"\xff\x00\x1a\r\n\t ZyXEL 12345"[:16]):
            with self.subTest(head=head):
                self.write("out.voc", b"earlier")
                p, got = self.celpout(head + frames if len(head) == 16 else head)
                self.assertEqual(p.returncode, 3)
                self.assertIn(b"in.zvd", p.stderr)
                self.assertEqual(got, b"earlier")


# --- the encoder -------------------------------------------------------------------


class EncoderCase(ProgramCase):

    def test_frame_counts(self):
        for n in (0, 1, 480, 481, 672, 673, 674, 865):
            with self.subTest(samples=n):
                got = self.assertEncodes(voc(sound(sine(n))))
                self.assertEqual(len(got), 16 + 24 * m.frames_for(n))

    def test_signals(self):
        cases = [
            ("silence", silence(frames_of(4))),
            ("sine", sine(frames_of(6))),
            ("sine at 2 kHz", sine(frames_of(4), freq=2000.0, amp=120)),
            ("noise", noise(frames_of(5))),
            ("127 and 128 only", near_silence(frames_of(6))),
            ("full scale", full_scale(frames_of(4))),
            ("silence, then a sine", silence(700) + sine(frames_of(4))),
            ("a sine, then silence", sine(frames_of(3)) + silence(frames_of(5) - frames_of(3))),
        ]
        for name, samples in cases:
            with self.subTest(name):
                got = self.assertEncodes(voc(sound(samples)), name)
                for f in range(16, len(got), 24):
                    self.assertEqual(got[f] >> 6, 1, f"{name}: frame marker at {f}")

    def test_time_constants(self):
        samples = sine(frames_of(3))
        for tc in (147, 152, 157):
            with self.subTest(tc=tc):
                got = self.assertEncodes(voc(sound(samples, tc=tc)))
                self.assertEqual(len(got), 16 + 24 * 3)
        for tc in (146, 158):
            with self.subTest(tc=tc):
                self.assertRefuses(voc(sound(samples, tc=tc)))

    def test_blocks(self):
        # Splits that fall mid-frame, mid-subframe and on the frame clock.
        s = noise(frames_of(5), seed=7)
        a, b, c = s[:500], s[500:673], s[673:]
        whole = voc(sound(s))
        cases = [
            ("sound and continuations", voc(sound(a), more(b), more(c))),
            ("a second sound block", voc(sound(a, tc=150), sound(b + c, tc=155))),
            ("marker, text and repeats between",
             voc(sound(a),
                 block(4, struct.pack("<H", 7)), more(b),
                 block(5, b"Hello there\x00"), block(6, struct.pack("<H", 3)),
                 more(c), block(7, b""))),
            ("empty blocks", voc(sound([]), more(a), more([]), more(b + c))),
            ("sound blocks of length 0 and 1",
             voc(block(1, bytes([152, 0]), 0), sound(a), block(1, bytes([152, 0]), 1),
                 more(b + c))),
            ("no terminator", voc(sound(a), more(b + c), end=False)),
            ("one-sample blocks", voc(sound(a), *[more([x]) for x in b], more(c))),
        ]
        _, single = self.celpin(whole)
        for name, data in cases:
            with self.subTest(name):
                got = self.assertEncodes(data, name)
                self.assertEqual(got, single, f"{name}: the blocks are joined")
        # A pause stays: silence blocks give their samples of 128.
        paused = voc(block(3, struct.pack("<HB", 999, 152)), sound(a), more(b),
                     block(3, struct.pack("<HB", 30, 152)), more(c))
        _, single = self.celpin(voc(sound(bytes([128] * 999) + bytes(a) + bytes(b) + bytes([128] * 30) + bytes(c))))
        self.assertEqual(self.assertEncodes(paused, "pauses"), single)

    def test_stops(self):
        s = sine(frames_of(6))
        a, b = s[:frames_of(2) + 50], s[frames_of(2) + 50:]
        for name, data in [
            ("time constant 146 in a later block", voc(sound(a), sound(b, tc=146))),
            ("time constant 158 in a later block", voc(sound(a), sound(b, tc=158))),
            ("a packed later block", voc(sound(a), sound(b, pack=1))),
            ("the first block at 146", voc(sound(s, tc=146), more(s))),
        ]:
            with self.subTest(name):
                self.assertRefuses(data, name)
        cases = [
            ("block type 8", voc(sound(a), block(8, b"xyz"), more(b)), 2),
            ("block type 200", voc(sound(a), block(200, b""), more(b)), 2),
            ("a terminator", voc(sound(a), end=True) + more(b) + b"\x00", 2),
            ("a terminator first", voc(end=True) + sound(s), 0),
            ("the file ends inside a block", voc(sound(s), end=False)[:-100], 5),
            ("the file ends inside a continuation",
             voc(sound(a), more(b), end=False)[:-1], 5),
            ("the file ends in a length", voc(sound(a), end=False) + b"\x02\x10", 2),
            ("the file ends after a time constant",
             voc(sound(a), end=False) + b"\x01\x10\x00\x00\x98", 2),
            # its 256 samples of silence still count
            ("a silence block longer than the file",
             voc(sound(a), end=False) + block(3, b"\x00\x01\x98", 5000), 3),
        ]
        for name, data, frames in cases:
            with self.subTest(name):
                got = self.assertEncodes(data, name)
                self.assertEqual(len(got), 16 + 24 * frames, name)

    def test_header_is_echoed_and_its_signature_tested(self):
        body = sound(sine(frames_of(2))) + b"\x00"
        self.assertEncodes(m.VOC_HEADER + body)
        # Only the signature's first 17 bytes are tested.
        self.assertEncodes(m.VOC_HEADER[:17] + b"\xff" * 9 + body)
        for head in (b"Not a voice file at all!\x00\xff", bytes(range(26)), b"", b"Creative",
                     m.VOC_HEADER[:25]):
            with self.subTest(head=head):
                self.assertRefuses(head + (body if len(head) == 26 else b""), repr(head))


# --- zvdconv, which runs the same coder in-process ---------------------------------


class ZvdconvCase(ProgramCase):

    def test_encode_with_volumes(self):
        samples = sine(frames_of(4), freq=440.0, amp=120)
        data = voc(sound(samples[:600]), more(samples[600:]))
        self.write("in.voc", data)
        for volume in (0, 5, 10, 15):
            with self.subTest(volume=volume):
                p = vt.run([vt.program("zvdconv"), "--bits", "celp", "--volume", str(volume),
                            "in.voc", "out.zvd"], cwd=self.dir)
                self.assertEqual(p.returncode, 0, p.stderr)
                enc = m.encode_samples(m.voc_samples(data), volume)
                self.assertEqual(self.read("out.zvd"), m.ZVD_HEADER + b"".join(enc.frames))

    def test_decode(self):
        data = zvd(*tame_frames(40, 5), tail=b"\x41\x42")
        self.write("in.zvd", data)
        p = vt.run([vt.program("zvdconv"), "in.zvd", "out.voc"], cwd=self.dir)
        self.assertEqual(p.returncode, 0, p.stderr)
        got = self.read("out.voc")
        want = m.decode_samples(data)
        # The converters' own VOC shape: a 32-byte head, then the samples.
        self.assertEqual(got[32:32 + len(want)], want)


# --- real speech -------------------------------------------------------------------


def have(tool):
    return shutil.which(tool) is not None


@unittest.skipUnless(have("espeak-ng") and have("sox"), "needs espeak-ng and sox")
class SpeechCase(ProgramCase):

    def speech(self, text, seconds_in, frames):
        wav = self.path("say.wav")
        subprocess.run(["espeak-ng", "-w", wav, text], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        raw = self.path("say.raw")
        subprocess.run(["sox", "-V1", "-D", "-R", wav, "-r", "9600", "-c", "1", "-b", "8",
                        "-e", "unsigned-integer", "-t", "raw", raw,
                        "trim", str(seconds_in)], check=True, timeout=60)
        with open(raw, "rb") as f:
            data = f.read()[:frames_of(frames)]
        self.assertEqual(len(data), frames_of(frames), "espeak-ng said enough")
        return list(data)

    def test_speech(self):
        s = self.speech("Hello, this is the voice mail of Varkel.", 0.25, 12)
        got = self.assertEncodes(voc(sound(s)), "speech")
        self.assertDecodes(got, "speech, decoded")
        # Split over blocks at odd places, the same frames.
        split = voc(sound(s[:333]), more(s[333:1000]), block(4, b"\x10\x00"),
                    more(s[1000:]))
        self.assertEqual(self.assertEncodes(split, "speech in blocks"), got)

    def test_quiet_speech(self):
        # Whispered level: near-silence where the lag search meets ties.
        s = self.speech("Please call me back tomorrow.", 0.1, 10)
        quiet = [128 + (x - 128) // 16 for x in s]
        got = self.assertEncodes(voc(sound(quiet)), "quiet speech")
        self.assertDecodes(got, "quiet speech, decoded")


# --- the dialogues -----------------------------------------------------------------


class DialogueCase(ProgramCase):

    def dialogue(self, prog, text):
        return vt.run([vt.program(prog)], cwd=self.dir, stdin=text)

    def test_names_are_whole_lines(self):
        data = zvd(*tame_frames(30, 2))
        self.write("my old message.zvd", data)
        p = self.dialogue("celpout", b"  my old message.zvd  \n  out put.voc\t\r\n")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.read("out put.voc"), m.decode(data))

        v = voc(sound(sine(frames_of(2))))
        self.write("greeting one.voc", v)
        p = self.dialogue("celpin", b"greeting one.voc\r\n greeting one.zvd\n")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.read("greeting one.zvd"), m.encode(v))

    def test_long_names(self):
        name = "x" * 120 + ".zvd"
        data = zvd(*tame_frames(31, 1))
        self.write(name, data)
        p = self.dialogue("celpout", f"{name}\n{'y' * 120}.voc\n".encode())
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.read("y" * 120 + ".voc"), m.decode(data))

    def test_open_errors(self):
        self.write("a.zvd", zvd())
        self.write("a.voc", voc())
        os.mkdir(self.path("dir"))
        out_q = b"\nEnter CELP 9600bps data file name ?"
        out_q2 = b"\nEnter linear output file name ?"
        in_q = b"\nEnter SB input file name ?"
        in_q2 = b"\nEnter CELP 9600bps output file name ?"
        err = b"File open error !\n"
        # exit codes: 2 the source missing or unreadable, 4 the output not written
        cases = [
            ("celpout", b"missing.zvd\nx.voc\n", out_q + err, 2),
            ("celpout", b"", out_q + err, 2),
            ("celpout", b"dir\nx.voc\n", out_q + err, 2),
            ("celpout", b"a.zvd\nno/such/dir/x.voc\n", out_q + out_q2 + err, 4),
            ("celpout", b"a.zvd\n", out_q + out_q2 + err, 4),
            ("celpin", b"missing.voc\nx.zvd\n", in_q + err, 2),
            ("celpin", b"a.voc\nno/such/dir/x.zvd\n", in_q + in_q2 + err, 4),
            ("celpin", b"a.voc\ndir\n", in_q + in_q2 + err, 4),
        ]
        for prog, text, want, code in cases:
            with self.subTest(prog=prog, text=text):
                p = self.dialogue(prog, text)
                self.assertEqual(p.returncode, code)
                self.assertEqual(p.stdout, want)
                self.assertTrue(p.stderr, "the system's reason on stderr")
                self.assertFalse(os.path.exists(self.path("x.voc")))
                self.assertFalse(os.path.exists(self.path("x.zvd")))
        self.assertEqual(self.read("a.zvd"), zvd())
        self.assertEqual(self.read("a.voc"), voc())

    def test_output_over_the_input_is_refused(self):
        data = zvd(*tame_frames(32, 2))
        self.write("msg.zvd", data)
        os.symlink("msg.zvd", self.path("link.voc"))
        os.link(self.path("msg.zvd"), self.path("hard.voc"))
        for other in ("msg.zvd", "MSG.ZVD", "./msg.zvd", "link.voc", "hard.voc"):
            with self.subTest(other=other):
                p = self.dialogue("celpout", f"msg.zvd\n{other}\n".encode())
                self.assertEqual(p.returncode, 1)
                self.assertTrue(p.stdout.endswith(b"File open error !\n"))
                self.assertEqual(self.read("msg.zvd"), data)

    def test_write_failure(self):
        # A file-size limit makes the writes fail part-way, as a full disk does.
        import resource
        import signal

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        cases = [
            ("celpout", "in.zvd", zvd(*tame_frames(33, 1)), "out.voc"),
            ("celpin", "in.voc", voc(sound(sine(frames_of(6)))), "out.zvd"),
        ]
        for prog, src, data, out in cases:
            with self.subTest(prog):
                self.write(src, data)
                p = subprocess.run([vt.program(prog)], cwd=self.dir, input=f"{src}\n{out}\n".encode(),
                                   capture_output=True, timeout=60, preexec_fn=limit)
                self.assertEqual(p.returncode, 4)
                self.assertIn(out.encode(), p.stderr)
                self.assertFalse(os.path.exists(self.path(out)), "the partial output is removed")
                self.assertEqual(self.read(src), data)

    def test_output_replaces_a_file(self):
        self.write("out.voc", b"old contents, longer than the new file" * 1000)
        data = zvd()
        p, got = self.celpout(data)
        self.assertEqual(got, m.decode(data))


if __name__ == "__main__":
    unittest.main()
